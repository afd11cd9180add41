// Saving a session: full and incremental bytes, adopting written bytes and
// the modified flag around them, signed documents, password field values
// kept out of saved bytes and recovery snapshots, and reverting.

#include <gtest/gtest.h>

#include "engine/session.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

class SaveTest : public WithTestPerformers {
 protected:
  uint64_t open(const PdfRecipe& recipe = {}) {
    bytes = shared(make_pdf(recipe));
    return open_session(engine, bytes);
  }
  const DocumentSession& s(uint64_t id) { return *engine.find(id); }
  SessionState& st(uint64_t id) { return state_of(engine, id); }
  Session engine;
  cos::SharedBytes bytes;
};

TEST_F(SaveTest, IncrementalAppendsAndAdoptingClearsTheModifiedFlag) {
  const uint64_t id = open();
  // Nothing changed: the file as it is.
  auto unchanged = engine.save_incremental(id);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(**unchanged, *bytes);

  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "Saved")));
  auto update = engine.save_incremental(id);
  ASSERT_TRUE(update);
  EXPECT_TRUE((*update)->starts_with(*bytes));
  EXPECT_GT((*update)->size(), bytes->size());
  ASSERT_TRUE(engine.verify_saved_bytes(id, *update));
  ASSERT_TRUE(engine.adopt_saved_bytes(id, *update, "/tmp/saved.pdf"));
  EXPECT_FALSE(s(id).modified());
  // The appended update is the session's file now, whole.
  EXPECT_EQ(s(id).current_bytes().get(), update->get());
  EXPECT_EQ(s(id).report().file_size, (*update)->size());
  EXPECT_EQ(s(id).display_name(), "/tmp/saved.pdf");
  EXPECT_EQ(s(id).report().title, "Saved");
  // The history stays, and its steps now count against the saved file:
  // undoing back to the saved state clears the flag, undoing past it sets it.
  EXPECT_TRUE(s(id).can_undo());
  EXPECT_EQ(st(id).editable->undo.size(), 1u);
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "After")));
  EXPECT_TRUE(s(id).modified());
  ASSERT_TRUE(engine.undo(id));
  EXPECT_FALSE(s(id).modified());
  ASSERT_TRUE(engine.undo(id));
  EXPECT_TRUE(s(id).modified());
  EXPECT_EQ(s(id).report().title, std::nullopt);

  // A full save adopted in the same way.
  ASSERT_TRUE(engine.redo(id));
  EXPECT_FALSE(s(id).modified());
  auto full = engine.save_full(id);
  ASSERT_TRUE(full);
  EXPECT_FALSE((*full)->starts_with(*bytes));
  ASSERT_TRUE(engine.verify_saved_bytes(id, *full));
  ASSERT_TRUE(engine.adopt_saved_bytes(id, *full, std::nullopt));
  EXPECT_FALSE(s(id).modified());
  EXPECT_EQ(s(id).current_bytes().get(), full->get());
  EXPECT_EQ(s(id).report().title, "Saved");
  ASSERT_TRUE(engine.undo(id));
  EXPECT_TRUE(s(id).modified());
}

TEST_F(SaveTest, VerifyingRefusesBytesThatLoseAPageOrDoNotOpen) {
  const uint64_t id = open({.pages = 3});
  EXPECT_EQ(engine.verify_saved_bytes(id, shared("not a pdf")).error().kind(), EngineError::Kind::ReopenFailed);
  auto fewer = engine.verify_saved_bytes(id, shared(make_pdf({.pages = 2})));
  ASSERT_FALSE(fewer);
  EXPECT_EQ(fewer.error().kind(), EngineError::Kind::ReopenFailed);
  EXPECT_TRUE(engine.verify_saved_bytes(id, shared(make_pdf({.pages = 3}))));
  EXPECT_EQ(engine.save_full(42).error(), EngineError::no_such_document());
}

TEST_F(SaveTest, SignedDocumentIsOnlySavedIncrementally) {
  const uint64_t id = open({.signed_field = true});
  EXPECT_EQ(engine.save_full(id).error(), EngineError::signed_document());
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "x")));
  auto update = engine.save_incremental(id);
  ASSERT_TRUE(update);
  EXPECT_TRUE((*update)->starts_with(*bytes));
  // The signature is checked again over the bytes now on disk.
  const size_t reports = st(id).signatures->size();
  ASSERT_TRUE(engine.adopt_saved_bytes(id, *update, std::nullopt));
  EXPECT_TRUE(st(id).has_signed_field());
  EXPECT_EQ(st(id).signatures->size(), reports);
}

TEST_F(SaveTest, PasswordFieldValuesNeverLeaveTheSession) {
  const uint64_t id = open({.password_field = "hunter2", .text_field = "Ann"});
  ASSERT_TRUE(engine.apply_action(id, fill_action("name", "Bob")));
  auto expect_clean = [](const cos::SharedBytes& out, const std::string& what) {
    auto doc = cos::Document::open(out, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
    ASSERT_TRUE(doc) << what;
    bool found_name = false;
    for (uint32_t num : doc->object_numbers()) {
      cos::ObjectRef object = doc->get_object(num);
      const cos::Dictionary* dict = object ? object->as_dict() : nullptr;
      if (!dict || !dict->get("T")) continue;
      const std::string name = cos::decode_text_string(dict->get("T")->as_string()->bytes);
      const cos::Object* value = dict->get("V");
      if (name == "secret") {
        EXPECT_TRUE(!value || cos::decode_text_string(value->as_string()->bytes).empty()) << what;
      } else if (name == "name") {
        found_name = true;
        ASSERT_TRUE(value) << what;
        EXPECT_EQ(cos::decode_text_string(value->as_string()->bytes), "Bob") << what;
      }
    }
    EXPECT_TRUE(found_name) << what;
  };
  auto full = engine.save_full(id);
  ASSERT_TRUE(full);
  expect_clean(*full, "full save");
  auto update = engine.save_incremental(id);
  ASSERT_TRUE(update);
  // The original revision holds the value it was opened with; the update
  // clears it.
  expect_clean(*update, "incremental save");

  auto snapshots = engine.recovery_snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].session_id, id);
  expect_clean(snapshots[0].bytes, "recovery snapshot");
  // Unchanged since the snapshot: none the next time.
  EXPECT_TRUE(engine.recovery_snapshots().empty());

  // The session keeps the value after adopting the written bytes.
  ASSERT_TRUE(engine.adopt_saved_bytes(id, *update, std::nullopt));
  EXPECT_EQ(info_text(st(id).editable->document, "Producer"), "fixture");
  bool kept = false;
  for (const FormField& field : *s(id).fields()) {
    if (field.full_name == "secret") kept = field.values == std::vector<std::string>{"hunter2"};
  }
  EXPECT_TRUE(kept);
}

TEST_F(SaveTest, RevertGoesBackToTheSavedFileAndEmptiesTheHistory) {
  const uint64_t id = open({.title = "Original"});
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "One")));
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "Two")));
  ASSERT_TRUE(engine.undo(id));
  ASSERT_TRUE(engine.revert(id));
  EXPECT_FALSE(s(id).modified());
  EXPECT_EQ(s(id).report().title, "Original");
  EXPECT_FALSE(s(id).can_undo());
  EXPECT_FALSE(s(id).can_redo());
  EXPECT_EQ(*s(id).current_bytes(), *bytes);

  // A protected document reverts to the unprotected file it came from.
  ASSERT_TRUE(engine.apply_action(id, protect_action("o", "p")));
  ASSERT_TRUE(engine.revert(id));
  EXPECT_FALSE(s(id).report().encrypted);
  EXPECT_FALSE(st(id).open_password);
}

}  // namespace
}  // namespace quillet::engine
