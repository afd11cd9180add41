// Listing the outline and editing bookmarks.

#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "organize/outline.hpp"

namespace quillet::organize {
namespace {

using namespace testing;
using cos::Dictionary;
using outline::StyleChange;

std::vector<std::string> listing(const cos::Document& doc) {
  std::vector<std::string> out;
  for (const auto& item : outline::list_bookmarks(doc, 10, 0, UINT64_MAX).items) {
    std::string path;
    for (uint64_t i : item.path) path += std::to_string(i) + ".";
    out.push_back(path + item.title);
  }
  return out;
}

TEST(OutlineRead, CyclesListEveryItemOnceAndPagingWorks) {
  cos::Document doc = flat_document(3);
  auto items = add_outline(doc, {{"  a\t", 0}, {"b", 1}, {"c", 2}});
  set_entry(doc, items[2], "Next", ref(items[0]));   // a Next cycle
  set_entry(doc, items[1], "First", ref(items[1]));  // its own child
  set_entry(doc, items[0], "Title", Object::name("a"));
  EXPECT_EQ(listing(doc), (std::vector<std::string>{"0.a", "1.b", "2.c"}));
  auto page = outline::list_bookmarks(doc, 0, 1, 1);
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].title, "b");
  EXPECT_EQ(page.next_offset, 2u);
  EXPECT_FALSE(outline::list_bookmarks(doc, 0, 0, 3).next_offset);
  EXPECT_TRUE(outline::list_bookmarks(doc, 0, 5, 3).items.empty());
}

TEST(OutlineRead, ColourStyleAndDestinations) {
  cos::Document doc = flat_document(3);
  auto items = add_outline(doc, {{"x", -1}, {"y", 1}, {"z", -1}});
  set_entry(doc, items[0], "C", Object(numbers({2, -1, 0.5})));
  set_entry(doc, items[0], "F", Object::integer(3));
  set_entry(doc, items[0], "A",
            Object(dict({{"S", name("GoTo")}, {"D", str("named")}})));
  set_entry(doc, root_num(doc), "Dests",
            Object(dict({{"named", Object(cos::Array{Object(page_ids(doc)[2]), name("XYZ"), Object::integer(5),
                                                    Object::null()})}})));
  set_entry(doc, items[1], "C", Object(numbers({0, 0, 0})));
  set_entry(doc, items[1], "F", Object::real(2.5));
  set_entry(doc, items[2], "A", Object(dict({{"S", name("URI")}})));
  auto list = outline::list_bookmarks(doc, 0, 0, UINT64_MAX).items;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].colour, (std::array<float, 3>{1, 0, 0.5}));
  EXPECT_TRUE(list[0].bold && list[0].italic);
  EXPECT_EQ(list[0].page, 2u);
  ASSERT_TRUE(list[0].view);
  EXPECT_EQ(list[0].view->fit, "XYZ");
  EXPECT_EQ(list[0].view->params, (std::vector<std::optional<double>>{5.0, std::nullopt}));
  EXPECT_FALSE(list[1].colour);
  EXPECT_FALSE(list[1].bold || list[1].italic);
  EXPECT_FALSE(list[2].page);
}

TEST(OutlineEdit, AddCreatesTheRootAndClampsThePosition) {
  cos::Document doc = flat_document(5);
  auto path = outline::add_bookmark(doc, {}, 7, "Intro", 2, std::nullopt, 700.0);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (BookmarkPath{0}));
  const auto root = outline::outline_root(doc);
  ASSERT_TRUE(root);
  EXPECT_EQ(object_dict(doc, root->num).get_integer("Count"), 1);
  auto child = outline::add_bookmark(doc, {0}, 0, " kid ", 0, std::nullopt, std::nullopt);
  ASSERT_TRUE(child);
  EXPECT_EQ(*child, (BookmarkPath{0, 0}));
  EXPECT_EQ(listing(doc), (std::vector<std::string>{"0.Intro", "0.0.kid"}));
  EXPECT_EQ(object_dict(doc, root->num).get_integer("Count"), 2);  // the parent opened
  EXPECT_EQ(outline::add_bookmark(doc, {}, 0, "  ", 0, std::nullopt, std::nullopt).error().message(),
            "the title must not be empty");
  EXPECT_EQ(outline::add_bookmark(doc, {}, 0, "x", 5, std::nullopt, std::nullopt).error().message(),
            "page 6 does not exist");
  EXPECT_EQ(outline::add_bookmark(doc, {3}, 0, "x", 0, std::nullopt, std::nullopt).error().message(),
            "there is no bookmark at [3]");
}

TEST(OutlineEdit, MoveAdjustsTheParentPathAndRefusesItself) {
  cos::Document doc = flat_document(1);
  add_outline(doc, {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
  auto moved = outline::move_bookmark(doc, {1}, {3}, 0);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(*moved, (BookmarkPath{2, 0}));
  EXPECT_EQ(listing(doc), (std::vector<std::string>{"0.a", "1.c", "2.d", "2.0.b"}));
  EXPECT_EQ(outline::move_bookmark(doc, {2}, {2, 0}, 0).error().message(),
            "a bookmark cannot be moved inside itself");
}

TEST(OutlineEdit, DeleteRecountsAncestors) {
  cos::Document doc = flat_document(1);
  add_outline(doc, {{"a", 0}});
  ASSERT_TRUE(outline::add_bookmark(doc, {0}, 0, "child", 0, std::nullopt, std::nullopt));
  const auto root = *outline::outline_root(doc);
  EXPECT_EQ(object_dict(doc, root.num).get_integer("Count"), 2);
  ASSERT_TRUE(outline::delete_bookmark(doc, {0, 0}));
  const auto a = *outline::resolve_path(doc, {0});
  const Dictionary ad = object_dict(doc, a.first.num);
  EXPECT_FALSE(ad.contains("Count") || ad.contains("First") || ad.contains("Last"));
  EXPECT_EQ(object_dict(doc, root.num).get_integer("Count"), 1);
}

TEST(OutlineEdit, ColourStyleAndDestinationWriteOnlyChanges) {
  cos::Document doc = flat_document(2);
  auto items = add_outline(doc, {{"a", 0}});
  set_entry(doc, items[0], "A", Object(dict({{"S", name("URI")}})));
  EXPECT_EQ(outline::set_bookmark_colour(doc, {9}, std::array<double, 3>{1.2, 0, 0}).error().message(),
            "a bookmark's colour must be three numbers from 0 to 1");
  ASSERT_TRUE(outline::set_bookmark_colour(doc, {0}, std::array<double, 3>{1, 0.5, 0}));
  EXPECT_EQ(object_dict(doc, items[0]).get("C")->as_array()->size(), 3u);
  ASSERT_TRUE(outline::set_bookmark_colour(doc, {0}, std::array<double, 3>{0, 0, 0}));
  EXPECT_FALSE(object_dict(doc, items[0]).contains("C"));
  set_entry(doc, items[0], "F", Object::integer(1));
  ASSERT_TRUE(outline::set_bookmark_style(doc, {0}, StyleChange::Set, StyleChange::Leave));
  EXPECT_EQ(object_dict(doc, items[0]).get_integer("F"), 3);
  ASSERT_TRUE(outline::set_bookmark_destination(doc, {0}, 1));
  const Dictionary d = object_dict(doc, items[0]);
  EXPECT_FALSE(d.contains("A"));
  EXPECT_EQ((*d.get("Dest")->as_array())[0].as_reference(), page_ids(doc)[1]);
  // Repeating edits whose values are in place changes no object.
  const auto changes = doc.changes;
  ASSERT_TRUE(outline::rename_bookmark(doc, {0}, "a"));
  ASSERT_TRUE(outline::set_bookmark_style(doc, {0}, StyleChange::Leave, StyleChange::Leave));
  ASSERT_TRUE(outline::set_bookmark_destination(doc, {0}, 1));
  EXPECT_EQ(doc.changes.size(), changes.size());
  for (const auto& [num, slot] : changes) EXPECT_EQ(doc.changes.at(num).object, slot.object) << num;
  ASSERT_TRUE(outline::set_bookmark_style(doc, {0}, StyleChange::Clear, StyleChange::Clear));
  EXPECT_FALSE(object_dict(doc, items[0]).contains("F"));
}

TEST(OutlineEdit, BookmarksFromHeadingLevels) {
  cos::Document doc = flat_document(3);
  add_outline(doc, {{"old", 0}});
  std::vector<outline::StructureHeading> headings = {
      {"h1", 0, std::nullopt, 1}, {"h2a", 0, std::nullopt, 2}, {"h2b", 1, cos::ObjectId{7, 0}, 2},
      {"H1", 1, std::nullopt, 1}, {"h3", 2, std::nullopt, 3}};
  auto path = outline::bookmarks_from_structure(doc, "Untitled", headings);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (BookmarkPath{0}));
  EXPECT_EQ(listing(doc), (std::vector<std::string>{"0.Untitled", "0.0.h1", "0.0.0.h2a", "0.0.1.h2b", "0.1.H1",
                                                    "0.1.0.h3", "1.old"}));
  EXPECT_EQ(outline::bookmarks_from_structure(doc, "Untitled", {}).error().message(),
            "this document has no tagged headings to make bookmarks from");
  headings[0].page = 3;
  EXPECT_EQ(outline::bookmarks_from_structure(doc, "Untitled", headings).error().message(), "page 4 does not exist");
}

}  // namespace
}  // namespace quillet::organize
