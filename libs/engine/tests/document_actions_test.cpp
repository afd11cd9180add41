// The document-wide actions through the apply path (information, page
// numbers, identification), and the title query that reads what they write.

#include <gtest/gtest.h>

#include "engine/session.hpp"
#include "organize/labels.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

class DocumentActions : public ::testing::Test {
 protected:
  void open(PdfRecipe recipe = {}) {
    bytes = shared(make_pdf(recipe));
    id = open_session(engine, bytes, std::nullopt, "report.pdf");
  }
  const DocumentSession& s() { return *engine.find(id); }
  const cos::Document& doc() { return state_of(engine, id).editable->document; }
  Result<void> apply(Action action) { return engine.apply_action(id, std::move(action)); }

  Session engine;
  cos::SharedBytes bytes;
  uint64_t id = 0;
};

TEST_F(DocumentActions, InfoFieldIsOneUndoableStep) {
  open({.pages = 2, .title = "Old"});
  ASSERT_TRUE(apply(Action::SetInfoField{"Title", "  New title "}));
  EXPECT_EQ(s().report().title, "New title");
  EXPECT_EQ(s().undo_label()->text(), "Change Title");
  ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(s().current_bytes().get(), bytes.get());
  EXPECT_EQ(s().report().title, "Old");
  auto refused = apply(Action::SetInfoField{"a b", "x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Organize);
  EXPECT_EQ(refused.error().message(), "a custom property name can't contain ' '");
}

TEST_F(DocumentActions, NumberPages) {
  open({.pages = 4});
  ASSERT_TRUE(apply(Action::NumberPages{1, 2, 2, "p-", 0}));
  auto ranges = organize::page_label_ranges(doc());
  ASSERT_TRUE(ranges);
  const std::vector<organize::PageLabelRange> expected = {
      {"", 0, 1, organize::PageLabelStyle::Decimal},
      {"p-", 1, 1, organize::PageLabelStyle::LowerRoman},
      {"", 3, 4, organize::PageLabelStyle::Decimal}};
  EXPECT_EQ(*ranges, expected);
  auto out_of_range = apply(Action::NumberPages{0, 4, 0, "", 1});
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().message(), "page 5 does not exist");
}

TEST_F(DocumentActions, IdentificationThatIsNotDeclared) {
  open();
  auto refused = apply(Action::RemoveStandardIdentification{1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the document doesn't declare PDF/X");
  EXPECT_FALSE(s().modified());
}

}  // namespace
}  // namespace quillet::engine
