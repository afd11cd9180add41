// Undo and redo: labels, the modified flag, and rollback of a failed reopen.

#include <gtest/gtest.h>

#include "engine/session.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

class UndoTest : public WithTestPerformers {
 protected:
  void SetUp() override {
    WithTestPerformers::SetUp();
    bytes = shared(make_pdf({}));
    id = open_session(engine, bytes);
  }
  const DocumentSession& s() { return *engine.find(id); }
  SessionState& st() { return state_of(engine, id); }
  Session engine;
  cos::SharedBytes bytes;
  uint64_t id = 0;
};

TEST_F(UndoTest, LabelsTravelBetweenTheStacks) {
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "a")));
  ASSERT_TRUE(engine.apply_action(id, comment_action(0, "b")));
  ASSERT_TRUE(engine.apply_action(id, edit_text_action(1, "c")));
  EXPECT_EQ(s().undo_label()->text(), "Edit text");
  EXPECT_FALSE(s().redo_label());
  EXPECT_EQ(engine.undo(id)->text(), "Edit text");
  EXPECT_EQ(engine.undo(id)->text(), "Add rectangle");
  EXPECT_EQ(engine.redo(id)->text(), "Add rectangle");
  EXPECT_EQ(st().editable->undo.size(), 2u);
  EXPECT_EQ(st().editable->redo.size(), 1u);
  EXPECT_EQ(s().undo_label()->text(), "Add rectangle");
  EXPECT_EQ(s().redo_label()->text(), "Edit text");
  EXPECT_EQ(s().report().comments.size(), 1u);
  EXPECT_EQ(engine.undo(77).error(), EngineError::no_such_document());
}

TEST_F(UndoTest, ModifiedFlagFollowsTheDocumentState) {
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "a")));
  EXPECT_TRUE(s().modified());
  ASSERT_TRUE(engine.undo(id));
  EXPECT_FALSE(s().modified());
  EXPECT_EQ(s().current_bytes().get(), bytes.get());
  EXPECT_EQ(s().report().title, std::nullopt);
  ASSERT_TRUE(engine.redo(id));
  EXPECT_TRUE(s().modified());
  EXPECT_EQ(s().report().title, "a");
  EXPECT_EQ(s().render_generation(), 3u);
  EXPECT_EQ(st().edit_counter, 3u);

  // A document that never was written to its file stays modified.
  st().unsaved_origin = true;
  ASSERT_TRUE(engine.undo(id));
  EXPECT_TRUE(s().modified());
  EXPECT_EQ(engine.undo(id).error(), EngineError::nothing_to_undo());
}

TEST_F(UndoTest, FailedReopenPutsTheStepBack) {
  ASSERT_TRUE(engine.apply_action(id, info_action("Title", "a")));
  ASSERT_TRUE(engine.apply_action(id, edit_text_action(0, "b")));
  // The report now expects another page count, so the checked reopen of the
  // page-content step refuses the restored bytes.
  st().report.pages.push_back(st().report.pages.back());
  const size_t changes = st().editable->document.changes.size();
  auto failed = engine.undo(id);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), EngineError::Kind::ReopenFailed);
  EXPECT_EQ(st().editable->undo.size(), 2u);
  EXPECT_FALSE(s().can_redo());
  EXPECT_EQ(st().editable->document.changes.size(), changes);
  EXPECT_EQ(st().edit_counter, 2u);
  // The full reload re-read the page list, so the same step now undoes.
  EXPECT_EQ(s().page_count(), 2u);
  EXPECT_EQ(engine.undo(id)->text(), "Edit text");
}

}  // namespace
}  // namespace quillet::engine
