// The apply path: permissions, the working copy, history, the refresh by
// kind of change, and rollback.

#include <gtest/gtest.h>

#include "engine/apply.hpp"
#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

class ApplyTest : public WithTestPerformers {
 protected:
  uint64_t open(const PdfRecipe& recipe = {}, std::optional<std::string> password = std::nullopt) {
    bytes = shared(make_pdf(recipe));
    return open_session(engine, bytes, std::move(password));
  }
  const DocumentSession& s(uint64_t id) { return *engine.find(id); }
  SessionState& st(uint64_t id) { return state_of(engine, id); }
  Session engine;
  cos::SharedBytes bytes;
};

// Everything a failed step must leave as it was.
struct Snapshot {
  size_t changes, undo, redo;
  uint64_t edits, generation;
  bool modified;
  cos::SharedBytes current;
  const render::Renderer* renderer;
  explicit Snapshot(const SessionState& s)
      : changes(s.editable->document.changes.size()),
        undo(s.editable->undo.size()),
        redo(s.editable->redo.size()),
        edits(s.edit_counter),
        generation(s.render_generation),
        modified(s.modified),
        current(s.current_bytes),
        renderer(s.renderer.get()) {}
  void expect_same(const SessionState& s) const {
    EXPECT_EQ(s.editable->document.changes.size(), changes);
    EXPECT_EQ(s.editable->undo.size(), undo);
    EXPECT_EQ(s.editable->redo.size(), redo);
    EXPECT_EQ(s.edit_counter, edits);
    EXPECT_EQ(s.render_generation, generation);
    EXPECT_EQ(s.modified, modified);
    // The very same bytes and renderer: nothing was rewritten or restarted.
    EXPECT_EQ(s.current_bytes.get(), current.get());
    EXPECT_EQ(s.renderer.get(), renderer);
  }
};

TEST_F(ApplyTest, DocumentInfoStepRefreshesOnlyTheInfo) {
  const uint64_t id = open({.title = "Old"});
  const render::Renderer* renderer = &s(id).renderer();
  const cos::SharedBytes render_bytes = st(id).render_bytes;
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "New")));
  EXPECT_EQ(s(id).report().title, "New");
  EXPECT_EQ(&s(id).renderer(), renderer);
  EXPECT_EQ(st(id).render_bytes.get(), render_bytes.get());
  EXPECT_NE(s(id).current_bytes().get(), bytes.get());
  // The written bytes append one update to the file.
  EXPECT_TRUE(s(id).current_bytes()->starts_with(*bytes));
  EXPECT_EQ(s(id).report().file_size, s(id).current_bytes()->size());
  EXPECT_TRUE(s(id).modified());
  EXPECT_EQ(st(id).edit_counter, 1u);
  EXPECT_EQ(s(id).render_generation(), 1u);
  ASSERT_EQ(st(id).editable->undo.size(), 1u);
  EXPECT_EQ(s(id).undo_label()->text(), "Change Title");
  EXPECT_EQ(st(id).editable->undo.back().kind, EditKind::DocumentInfo);
  // Clearing an entry makes it absent.
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "")));
  EXPECT_EQ(s(id).report().title, std::nullopt);
}

TEST_F(ApplyTest, CommentFormAndPageContentStepsRefreshTheirParts) {
  const uint64_t id = open({.text_field = "Ann"});
  const render::Renderer* renderer = &s(id).renderer();
  const size_t comments = s(id).report().comments.size();
  ASSERT_TRUE(engine.apply_action(id, comment_action(1, "look here")));
  EXPECT_EQ(s(id).report().comments.size(), comments + 1);
  EXPECT_EQ(s(id).report().comments.back().contents, "look here");
  EXPECT_EQ(s(id).report().comments.back().page, 1u);
  EXPECT_NE(&s(id).renderer(), renderer);
  EXPECT_FALSE(s(id).renderer().synchronous());

  ASSERT_TRUE(engine.apply_action(id, fill_action("name", "Bob")));
  ASSERT_EQ(s(id).report().form_fields.size(), 1u);
  EXPECT_EQ(s(id).report().form_fields[0].value, "Bob");
  EXPECT_EQ((*s(id).fields())[0].values, std::vector<std::string>{"Bob"});

  EXPECT_FALSE(st(id).stale_fonts);
  ASSERT_TRUE(engine.apply_action(id, edit_text_action(0, "added")));
  EXPECT_TRUE(st(id).stale_fonts);
  EXPECT_EQ(st(id).editable->undo.size(), 3u);
  engine.refresh_fonts(id);
  EXPECT_FALSE(st(id).stale_fonts);
}

TEST_F(ApplyTest, FailedStepsLeaveTheSessionAsItWas) {
  const uint64_t id = open({.text_field = "Ann"});
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "One")));
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "Two")));
  ASSERT_TRUE(engine.undo(id));
  const Snapshot before(st(id));

  // The performer's own error.
  auto refused = engine.apply_action(id, fill_action("missing", "x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError::forms("no such field"));
  before.expect_same(st(id));

  // A performer that crashes halfway.
  auto crashed = engine.apply_action(id, Action::SanitizeDocument{});
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(), "Sanitize document failed unexpectedly (boom); the document was not changed");
  before.expect_same(st(id));

  // A kind nobody performs yet.
  auto unavailable = engine.apply_action(id, Action::AutoTagText{});
  ASSERT_FALSE(unavailable);
  before.expect_same(st(id));

  // A page-content step whose bytes lose a page is rolled back after the
  // reopen, and the redo step survives.
  auto lost = engine.apply_action(id, edit_text_action(99, ""));
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().message(),
            "the edited document could not be reopened: the file is not a readable PDF: the edit changed the page "
            "count from 2 to 1");
  before.expect_same(st(id));
  EXPECT_EQ(s(id).report().pages.size(), 2u);
  auto redone = engine.redo(id);
  ASSERT_TRUE(redone);
  EXPECT_EQ(redone->text(), "Change Title");

  EXPECT_EQ(engine.apply_action(77, info_action("Title", "x")).error(), EngineError::no_such_document());
}

TEST_F(ApplyTest, UndoStackKeepsTheNewestHundredStepsAndNewStepsClearRedo) {
  const uint64_t id = open();
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(engine.apply_action(id, info_action("Subject", std::to_string(i))));
  EditableState& state = *st(id).editable;
  ASSERT_EQ(state.undo.size(), kMaxUndoEntries);
  // The first step (from the unchanged file) is no longer undoable: the
  // oldest entry holds the state after it.
  EXPECT_EQ(info_text(state.undo.front().document, "Subject"), "0");
  ASSERT_TRUE(engine.undo(id));
  ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(state.redo.size(), 2u);
  ASSERT_TRUE(engine.apply_action(id, info_action("Subject", "new")));
  EXPECT_TRUE(state.redo.empty());
  EXPECT_EQ(engine.redo(id).error(), EngineError::nothing_to_redo());
  EXPECT_EQ(state.undo.size(), 99u);

  // Full again: a step whose reopen fails keeps the oldest entry it had
  // dropped to make room.
  ASSERT_TRUE(engine.apply_action(id, info_action("Subject", "full")));
  ASSERT_EQ(state.undo.size(), kMaxUndoEntries);
  const std::optional<std::string> oldest = info_text(state.undo.front().document, "Subject");
  const Snapshot before(st(id));
  EXPECT_FALSE(engine.apply_action(id, edit_text_action(99, "")));
  before.expect_same(st(id));
  EXPECT_EQ(info_text(state.undo.front().document, "Subject"), oldest);
  EXPECT_EQ(info_text(state.document, "Subject"), "full");
}

TEST_F(ApplyTest, RestrictedDocumentRefusesChangesAndSecurityRemovalUntilUnlocked) {
  // Printing only; opened with the user password.
  const std::string locked = encrypt_pdf(make_pdf({}), "user", "owner", 4);
  const uint64_t id = open_session(engine, shared(locked), "user");
  auto info = engine.apply_action(id, info_action("Title", "x"));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), EngineError::not_permitted("changes to the document"));
  auto remove = engine.apply_action(id, Action::RemoveSecurity{});
  ASSERT_FALSE(remove);
  EXPECT_EQ(remove.error().message(),
            "the document's security settings don't allow changing security; open it with the owner password to "
            "make this change");
  auto protect = engine.apply_action(id, protect_action("a", "b"));
  ASSERT_FALSE(protect);
  EXPECT_EQ(protect.error().kind(), EngineError::Kind::NotPermitted);
  EXPECT_TRUE(st(id).editable->undo.empty());
  EXPECT_TRUE(s(id).report().encrypted);

  // The unlock path lifts the restrictions.
  EXPECT_EQ(engine.unlock(id, "wrong").error(), EngineError::wrong_password());
  ASSERT_TRUE(engine.unlock(id, "owner"));
  ASSERT_TRUE(engine.apply_action(id, Action::RemoveSecurity{}));
  EXPECT_FALSE(s(id).report().encrypted);
  EXPECT_EQ(s(id).current_bytes()->find("/Encrypt"), std::string::npos);
}

TEST_F(ApplyTest, ProtectionSetsThePasswordsOfTheSession) {
  const uint64_t id = open();
  ASSERT_TRUE(engine.apply_action(id, protect_action("open-me", "owner-pw")));
  const DocumentSession& session = s(id);
  const SessionState& state = st(id);
  EXPECT_TRUE(session.report().encrypted);
  ASSERT_TRUE(state.open_password);
  EXPECT_EQ(state.open_password->view(), "open-me");
  ASSERT_TRUE(state.render_options.password);
  EXPECT_EQ(state.render_options.password->view(), "open-me");
  ASSERT_TRUE(access_password(state.editable->passwords));
  EXPECT_EQ(access_password(state.editable->passwords)->view(), "owner-pw");
  // The new bytes need the password.
  Session other;
  auto without = other.open("x", std::nullopt, session.current_bytes(), std::nullopt);
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().kind(), InspectError::Kind::PasswordRequired);

  ASSERT_TRUE(engine.undo(id));
  EXPECT_FALSE(session.report().encrypted);
  EXPECT_FALSE(state.open_password);
  EXPECT_EQ(session.current_bytes().get(), bytes.get());
  EXPECT_FALSE(session.modified());
}

TEST_F(ApplyTest, SignedDocumentRefusesStepsThatRewriteIt) {
  const uint64_t id = open({.signed_field = true});
  auto protect = engine.apply_action(id, protect_action("a", "b"));
  ASSERT_FALSE(protect);
  EXPECT_EQ(protect.error(), EngineError::not_in_signed_document("Protect with password"));
  // Steps that append are fine.
  ASSERT_TRUE(engine.apply_action(id, comment_action(0, "ok")));
  EXPECT_TRUE(s(id).current_bytes()->starts_with(*bytes));
}

TEST_F(ApplyTest, ReadOnlySessionIsNotEditable) {
  const uint64_t id = open();
  st(id).editable.reset();
  st(id).read_only_reason = "syntax error at byte 9: x";
  EXPECT_FALSE(s(id).editable());
  EXPECT_FALSE(s(id).can_undo());
  EXPECT_EQ(engine.apply_action(id, info_action("Title", "x")).error().message(),
            "this document can't be edited: syntax error at byte 9: x");
  EXPECT_EQ(engine.undo(id).error(), EngineError::nothing_to_undo());
  EXPECT_EQ(engine.redo(id).error(), EngineError::nothing_to_redo());
}

TEST(ApplyTexts, RenamedFieldsAndRemovedXfaParts) {
  EXPECT_EQ(renamed_fields_note({{"a", "b"}}),
            "inserted pages renamed 1 form field to keep their names separate (a \u2192 b); scripts that refer to "
            "the old names were not rewritten");
  std::vector<std::pair<std::string, std::string>> seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back(fmt::format("f{}", i), fmt::format("g{}", i));
  EXPECT_EQ(renamed_fields_note(seven),
            "inserted pages renamed 7 form fields to keep their names separate (f0 \u2192 g0, f1 \u2192 g1, f2 \u2192 "
            "g2, f3 \u2192 g3, f4 \u2192 g4, and 2 more); scripts that refer to the old names were not rewritten");
  EXPECT_EQ(xfa_removed_notes({"the template"}), std::vector<std::string>{"XFA removed: the template"});
}

}  // namespace
}  // namespace quillet::engine
