// The document-wide actions through the apply path (information, page
// numbers, initial view, attachments, identification), and the title and
// initial-view queries that read what they write.

#include <gtest/gtest.h>

#include "engine/session.hpp"
#include "organize/attachments.hpp"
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
  Result<void> show_title(bool on) {
    organize::InitialView view = s().initial_view();
    view.display_doc_title = on;
    return apply(Action::ChangeInitialView{view});
  }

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

TEST_F(DocumentActions, AttachAndDeleteFiles) {
  open();
  auto data = shared("0123456789");
  ASSERT_TRUE(apply(Action::AttachFile{"C:\\docs\\data.csv", data, std::nullopt, std::string("text/csv")}));
  ASSERT_TRUE(apply(Action::AttachFile{"data.csv", data, std::nullopt, std::nullopt}));
  auto files = organize::embedded_files(doc());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].key, "data.csv");
  EXPECT_EQ(files[1].key, "data.csv (2)");
  ASSERT_TRUE(apply(Action::DeleteAttachment{"data.csv"}));
  EXPECT_EQ(organize::embedded_files(doc()).size(), 1u);
  auto missing = apply(Action::DeleteAttachment{"DATA.CSV"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "there is no attachment named DATA.CSV");
}

TEST_F(DocumentActions, IdentificationThatIsNotDeclared) {
  open();
  auto refused = apply(Action::RemoveStandardIdentification{1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the document doesn't declare PDF/X");
  EXPECT_FALSE(s().modified());
}

TEST_F(DocumentActions, InitialViewRoundTrip) {
  open({.pages = 3});
  organize::InitialView view;
  view.page_layout = organize::PageLayout::TwoColumnLeft;
  view.page_mode = organize::PageMode::UseOutlines;
  view.open_page = 2;
  view.open_view = {organize::OpenView::Kind::Zoom, 150};
  view.lang = " de-CH ";
  ASSERT_TRUE(apply(Action::ChangeInitialView{view}));
  organize::InitialView read = s().initial_view();
  view.lang = "de-CH";
  EXPECT_EQ(read, view);
  EXPECT_EQ(s().undo_label()->text(), "Change initial view");
  view.open_page = 3;
  EXPECT_EQ(apply(Action::ChangeInitialView{view}).error().message(), "page 4 does not exist");
}

TEST_F(DocumentActions, DocumentTitle) {
  struct Case {
    const char* title;
    const char* shown;
  };
  const Case cases[] = {
      {"  Annual report ", "Annual report"}, {" UnTitled ", "report.pdf"},     {"data:abc", "report.pdf"},
      {"DATA:abc", "report.pdf"},           {"data: abc", "data: abc"},       {"about:blank", "report.pdf"},
      {"blob:x", "report.pdf"},             {"   ", "report.pdf"},
  };
  for (const Case& c : cases) {
    open({.pages = 1, .title = c.title});
    EXPECT_EQ(s().document_title(), "report.pdf");
    ASSERT_TRUE(show_title(true));
    EXPECT_EQ(s().document_title(), c.shown) << c.title;
  }
  ASSERT_TRUE(show_title(false));
  EXPECT_EQ(s().document_title(), "report.pdf");
}

}  // namespace
}  // namespace quillet::engine
