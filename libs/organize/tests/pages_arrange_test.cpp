// Moving, reversing, rotating and inserting pages.

#include <gtest/gtest.h>

#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize {
namespace {

using cos::Dictionary;
using cos::Object;
using namespace testing;

TEST(MovePages, SelectedPagesMoveAsOneBlockInPageOrder) {
  const struct {
    std::vector<uint64_t> pages;
    uint64_t to;
    const char* order;
  } cases[] = {
      {{3, 1}, 0, "1 3 0 2 4"}, {{3, 1}, 2, "0 2 1 3 4"}, {{3, 1}, 3, "0 2 4 1 3"},
      {{3, 1}, 99, "0 2 4 1 3"}, {{1, 1, 3}, 0, "1 3 0 2 4"}, {{}, 0, "0 1 2 3 4"},
  };
  for (const auto& c : cases) {
    cos::Document doc = flat_document(5);
    ASSERT_TRUE(move_pages(doc, c.pages, c.to));
    EXPECT_EQ(page_tags(doc), c.order) << c.to;
  }
}

TEST(MovePages, EmptyMoveFlattensTheTree) {
  // Two levels: root (MediaBox) -> inner -> pages.
  cos::Document doc = flat_document(2);
  const uint32_t root = pages_num(doc);
  Dictionary root_dict = object_dict(doc, root);
  const uint32_t inner = doc.add_dictionary(dict({{"Type", Object::name("Pages")},
                                                  {"Kids", *root_dict.get("Kids")},
                                                  {"Rotate", Object::integer(90)}}));
  root_dict.insert("Kids", Object(cos::Array{Object::reference(inner, 0)}));
  root_dict.insert("Rotate", Object::integer(180));
  doc.set_object(root, 0, Object(root_dict));

  ASSERT_TRUE(move_pages(doc, {}, 0));
  const Dictionary flat = object_dict(doc, root);
  EXPECT_EQ(flat.get("Kids")->as_array()->size(), 2u);
  EXPECT_FALSE(flat.contains("Rotate"));
  const std::vector<PageEntry> pages = *collect_pages(doc);
  for (const PageEntry& page : pages) {
    EXPECT_EQ(*object_dict(doc, page.id.num).get_integer("Rotate"), 90);
  }
}

TEST(ReversePages, SelectedPositionsTakeTheirPagesBackwards) {
  cos::Document all = flat_document(6);
  ASSERT_TRUE(reverse_pages(all, std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(page_tags(all), "5 4 3 2 1 0");

  cos::Document two = flat_document(6);
  ASSERT_TRUE(reverse_pages(two, std::vector<uint64_t>{4, 1}));
  EXPECT_EQ(page_tags(two), "0 4 2 3 1 5");

  cos::Document three = flat_document(6);
  ASSERT_TRUE(reverse_pages(three, std::vector<uint64_t>{5, 0, 2}));
  EXPECT_EQ(page_tags(three), "5 1 2 3 4 0");

  for (const std::vector<uint64_t>& pages : {std::vector<uint64_t>{}, {2}, {2, 2}}) {
    cos::Document doc = flat_document(6);
    EXPECT_EQ(reverse_pages(doc, pages).error().message(), "reversing needs at least two pages");
  }
}

TEST(RotatePages, AddsToTheEffectiveRotationOnThePageItself) {
  cos::Document doc = flat_document(3);
  const uint32_t root = pages_num(doc);
  Dictionary root_dict = object_dict(doc, root);
  root_dict.insert("Rotate", Object::integer(90));
  doc.set_object(root, 0, Object(root_dict));
  const auto pages = *collect_pages(doc);

  ASSERT_TRUE(rotate_pages(doc, std::vector<uint64_t>{0}, -180));
  EXPECT_EQ(*object_dict(doc, pages[0].id.num).get_integer("Rotate"), 270);
  EXPECT_EQ(*object_dict(doc, root).get_integer("Rotate"), 90);  // the ancestor keeps its value

  ASSERT_TRUE(rotate_pages(doc, std::vector<uint64_t>{1, 1}, 90));
  EXPECT_EQ(*object_dict(doc, pages[1].id.num).get_integer("Rotate"), 270);

  Dictionary odd = object_dict(doc, pages[2].id.num);
  odd.insert("Rotate", Object::integer(45));
  doc.set_object(pages[2].id.num, 0, Object(odd));
  ASSERT_TRUE(rotate_pages(doc, std::vector<uint64_t>{2}, -450));
  EXPECT_EQ(*object_dict(doc, pages[2].id.num).get_integer("Rotate"), 315);
  ASSERT_TRUE(rotate_pages(doc, std::vector<uint64_t>{2}, 720));
  EXPECT_EQ(*object_dict(doc, pages[2].id.num).get_integer("Rotate"), 315);
}

TEST(RotatePages, RefusalsComeBeforeAnyChange) {
  cos::Document no_tree;
  no_tree.trailer.remove("Root");
  EXPECT_EQ(rotate_pages(no_tree, std::vector<uint64_t>{0}, 45).error().message(),
            "rotation must be a multiple of 90 degrees");

  cos::Document doc = flat_document(5);
  const auto before = overlay(doc);
  EXPECT_EQ(rotate_pages(doc, std::vector<uint64_t>{0, 7, 2}, 90).error(), Error::page_out_of_range(7));
  EXPECT_EQ(overlay(doc), before);

  cos::Document empty;
  EXPECT_EQ(rotate_pages(empty, std::vector<uint64_t>{0}, 90).error().message(),
            "the document's page tree lists no pages: the file is damaged");
  EXPECT_EQ(move_pages(empty, std::vector<uint64_t>{0}, 0).error().message(),
            "the document's page tree lists no pages: the file is damaged");
}

TEST(InsertBlankPage, AddsAnEmptyPageAtTheClampedPosition) {
  cos::Document doc = flat_document(10);
  auto id = insert_blank_page(doc, 1000, 612, 792);
  ASSERT_TRUE(id);
  auto pages = *collect_pages(doc);
  ASSERT_EQ(pages.size(), 11u);
  EXPECT_EQ(pages.back().id, *id);
  const Dictionary page = object_dict(doc, id->num);
  EXPECT_EQ(page.entries()[0].first, "Type");
  EXPECT_EQ(*page.get("MediaBox"),
            Object(cos::Array{Object::integer(0), Object::integer(0), Object::real(612), Object::real(792)}));
  EXPECT_TRUE(page.get("Resources")->is_dict());
  EXPECT_FALSE(page.contains("Contents"));

  auto first = insert_blank_page(doc, 0, 100.5, 200);
  ASSERT_TRUE(first);
  EXPECT_EQ(collect_pages(doc)->front().id, *first);
}

}  // namespace
}  // namespace quillet::organize
