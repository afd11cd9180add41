// Inserting pages from another file and editing bookmarks through the
// session, with undo; extracting pages and the page-count and bookmark
// queries.

#include <gtest/gtest.h>

#include "cos/writer.hpp"
#include "engine/page_source.hpp"
#include "engine/session.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

// A file whose text field "name" is listed in its first page's Annots, so
// that copying the page brings the field along.
cos::SharedBytes pdf_with_field_on_page(int pages) {
  auto opened = cos::Document::open(shared(make_pdf({.pages = pages, .text_field = std::string("you")})),
                                    cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  cos::Document doc = std::move(*opened);
  const auto page = organize::collect_pages(doc)->front().id;
  const cos::Dictionary catalog = *doc.resolve_dictionary(*doc.trailer.get("Root"));
  const cos::Dictionary acro = *doc.resolve_dictionary(*catalog.get("AcroForm"));
  cos::Dictionary page_dict = *doc.get_object(page.num)->as_dict();
  page_dict.insert("Annots", *acro.get("Fields"));
  doc.set_object(page.num, page.gen, cos::Object(std::move(page_dict)));
  return shared(*doc.save_full(cos::SaveOptions{}));
}

class ImportActions : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = shared(make_pdf({.pages = 2, .text_field = std::string("me")}));
    id = open_session(engine, bytes);
  }
  const cos::Document& doc() { return state_of(engine, id).editable->document; }
  uint64_t pages() { return *organize::page_count(doc()); }
  Session engine;
  cos::SharedBytes bytes;
  uint64_t id = 0;
};

TEST_F(ImportActions, InsertPagesRenamesClashingFieldsAndUndoes) {
  const cos::SharedBytes before = engine.find(id)->current_bytes();
  auto source = pdf_with_field_on_page(3);
  ASSERT_TRUE(engine.apply_action(id, Action::InsertPagesFrom{"other.file.pdf", std::nullopt, source, 1, false}));
  EXPECT_EQ(pages(), 5u);
  EXPECT_EQ(engine.find(id)->undo_label()->text(), "Insert pages from other.file.pdf \u2014 1 field renamed");
  ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(*engine.find(id)->current_bytes(), *before);
  ASSERT_TRUE(engine.redo(id));
  EXPECT_EQ(pages(), 5u);

  auto bad = engine.apply_action(id, Action::InsertPagesFrom{"x.pdf", std::vector<uint64_t>{3}, source, 0, false});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "page 4 does not exist");
  auto junk = engine.apply_action(id, Action::InsertPagesFrom{"junk.pdf", std::nullopt, shared("not a pdf"), 0, false});
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().kind(), EngineError::Kind::CouldNotUse);
  EXPECT_EQ(pages(), 5u);
}

TEST_F(ImportActions, BookmarkEditsAreStepsOfTheirOwn) {
  ASSERT_TRUE(engine.apply_action(id, Action::AddBookmark{"Second", {}, 0, 1, std::nullopt, std::nullopt}));
  ASSERT_TRUE(engine.apply_action(id, Action::AddBookmark{"First", {}, 0, 0, std::nullopt, std::nullopt}));
  ASSERT_TRUE(engine.apply_action(id, Action::RenameBookmark{{1}, "Two"}));
  ASSERT_TRUE(engine.apply_action(id, Action::SetBookmarkStyle{{1}, 1, 2}));
  ASSERT_TRUE(engine.apply_action(id, Action::SetBookmarkColour{{1}, Rgb{1, 0, 0}}));
  auto list = organize::outline::list_bookmarks(doc(), 0, 0, UINT64_MAX).items;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].title, "Two");
  EXPECT_TRUE(list[1].italic);
  EXPECT_FALSE(list[1].bold);
  EXPECT_EQ(engine.bookmark_pages(id), (std::vector<BookmarkPage>{{0, "First"}, {1, "Two"}}));
  auto missing = engine.apply_action(id, Action::DeleteBookmark{{5}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), EngineError::Kind::Bookmark);
  EXPECT_EQ(missing.error().message(), "there is no bookmark at [5]");
  ASSERT_TRUE(engine.apply_action(id, Action::MoveBookmark{{0}, {1}, 0}));
  ASSERT_TRUE(engine.apply_action(id, Action::SetBookmarkDestination{{0}, 0}));
  ASSERT_TRUE(engine.apply_action(id, Action::DeleteBookmark{{0}}));
  EXPECT_TRUE(organize::outline::list_bookmarks(doc(), 0, 0, UINT64_MAX).items.empty());
  EXPECT_TRUE(engine.bookmark_pages(99).empty());
  EXPECT_FALSE(action_available(ActionKind::BookmarksFromStructure));
}

TEST_F(ImportActions, ExtractAndCountPages) {
  auto out = engine.extract_pages(id, {1});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(count_pdf_pages(*out, std::nullopt), 1u);
  EXPECT_EQ(engine.extract_pages(id, {2}).error().message(), "page 3 does not exist");
  EXPECT_EQ(engine.extract_pages(42, {0}).error().kind(), EngineError::Kind::NoSuchDocument);
  EXPECT_EQ(count_pdf_pages(bytes, std::nullopt), 2u);
  EXPECT_FALSE(count_pdf_pages(shared("%PDF-1.4 junk"), std::nullopt));
  EXPECT_EQ(source_page_count("a.pdf", bytes), 2u);
  EXPECT_EQ(source_page_count("b.pdf", shared("junk")).error().kind(), EngineError::Kind::CouldNotUse);
}

}  // namespace
}  // namespace quillet::engine
