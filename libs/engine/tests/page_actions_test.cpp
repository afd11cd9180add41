// The page actions through the apply path: each one undoable step, refusals
// leaving the session as it was; a page tree that lists no pages rebuilt on
// open; the page boxes query.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/session.hpp"
#include "organize/pages.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

class PageActionsTest : public ::testing::Test {
 protected:
  uint64_t open(cos::SharedBytes file) { return open_session(engine, std::move(file)); }
  const DocumentSession& s(uint64_t id) { return *engine.find(id); }
  Session engine;
};

TEST_F(PageActionsTest, RotateIsOneStepThatUndoesToTheOriginalBytes) {
  const uint64_t id = open(shared(make_pdf({.pages = 3})));
  const cos::SharedBytes original = s(id).current_bytes();
  ASSERT_TRUE(engine.apply_action(id, Action::RotatePages{{1}, 90}));
  EXPECT_EQ(s(id).report().pages[1].rotation, 90);
  EXPECT_EQ(s(id).report().pages[0].rotation, 0);

  ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(*s(id).current_bytes(), *original);
  EXPECT_EQ(s(id).report().pages[1].rotation, 0);
  ASSERT_TRUE(engine.redo(id));
  EXPECT_EQ(s(id).report().pages[1].rotation, 90);
}

TEST_F(PageActionsTest, ArrangingChangesThePageList) {
  const uint64_t id = open(shared(make_pdf({.pages = 3})));
  ASSERT_TRUE(engine.apply_action(id, Action::InsertBlankPage{1, 200, 300}));
  ASSERT_EQ(s(id).report().pages.size(), 4u);
  EXPECT_FLOAT_EQ(s(id).report().pages[1].width, 200);
  ASSERT_TRUE(engine.apply_action(id, Action::MovePages{{1}, 99}));
  EXPECT_FLOAT_EQ(s(id).report().pages[3].height, 300);
  ASSERT_TRUE(engine.apply_action(id, Action::DeletePages{{3}}));
  EXPECT_EQ(s(id).report().pages.size(), 3u);
  ASSERT_TRUE(engine.apply_action(id, Action::ReversePages{{0, 2}}));

  Action::SetPageBoxes crop;
  crop.pages = {0};
  crop.box = organize::boxes::PageBox::CropBox;
  crop.change.value = organize::boxes::BoxChange::Rect{10, 10, 110, 210};
  ASSERT_TRUE(engine.apply_action(id, crop));
  EXPECT_FLOAT_EQ(s(id).report().pages[0].width, 100);
  const auto boxes = s(id).page_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].crop, (organize::Rect{10, 10, 110, 210}));
  EXPECT_EQ(boxes[0].media, (organize::Rect{0, 0, 612, 792}));
}

TEST_F(PageActionsTest, DuplicateAndReplaceCopyPagesIn) {
  const uint64_t id = open(shared(make_pdf({.pages = 2})));
  ASSERT_TRUE(engine.apply_action(id, Action::DuplicatePages{{0}, std::nullopt}));
  EXPECT_EQ(s(id).report().pages.size(), 3u);

  Action::ReplacePages replace;
  replace.pages = {2};
  replace.source_name = "other.pdf";
  replace.source = shared(make_pdf({.pages = 1}));
  replace.source_pages = {0};
  ASSERT_TRUE(engine.apply_action(id, replace));
  EXPECT_EQ(s(id).report().pages.size(), 3u);

  replace.source = shared("not a pdf");
  auto refused = engine.apply_action(id, replace);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::CouldNotUse);
}

TEST_F(PageActionsTest, RefusalsShowTheOrganisationMessageAndChangeNothing) {
  const uint64_t id = open(shared(make_pdf({.pages = 2})));
  const cos::SharedBytes before = s(id).current_bytes();
  const struct {
    Action action;
    const char* message;
  } cases[] = {
      {Action::RotatePages{{0}, 45}, "rotation must be a multiple of 90 degrees"},
      {Action::DeletePages{{0, 1}}, "a document must keep at least one page"},
      {Action::MovePages{{5}, 0}, "page 6 does not exist"},
      {Action::ChangePaperSize{{0}, 0, 792, false}, "paper width and height must be between 1 and 14400 PDF points"},
  };
  for (const auto& c : cases) {
    auto result = engine.apply_action(id, c.action);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error(), EngineError::organize(c.message));
    EXPECT_EQ(s(id).current_bytes().get(), before.get());
  }
}

TEST_F(PageActionsTest, PageTreeThatListsNoPagesIsRebuiltOnOpen) {
  // The catalog's Pages points to an object that does not exist (same
  // length, so the cross-reference table stays right).
  std::string bytes = make_pdf({.pages = 3});
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  const size_t at = bytes.find(catalog);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, catalog.size(), "<</Type /Catalog /Pages 99 0 R");
  const uint64_t id = open(shared(bytes));
  EXPECT_EQ(s(id).report().pages.size(), 3u);
  ASSERT_NE(engine.find(id), nullptr);
  const auto log = s(id).repair_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "the page tree is missing; its 3 pages were found by scanning the file"),
            log.end());
  EXPECT_EQ(s(id).page_boxes().size(), 3u);
  // The rebuilt tree is the one edits work on.
  ASSERT_TRUE(engine.apply_action(id, Action::DeletePages{{0}}));
  EXPECT_EQ(s(id).report().pages.size(), 2u);
}

}  // namespace
}  // namespace quillet::engine
