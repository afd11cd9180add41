// The page list, the flat page-tree writer, the index rule and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "organize/organize.hpp"
#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize {
namespace {

using cos::Dictionary;
using cos::Object;
using cos::ObjectId;
using namespace testing;

TEST(OrganizeErrors, MessagesAsShown) {
  const struct {
    Error error;
    const char* text;
  } cases[] = {
      {Error::no_page_tree(), "the document has no page tree"},
      {Error::page_out_of_range(4), "page 5 does not exist"},
      {Error::page_out_of_range(std::numeric_limits<uint64_t>::max()), "page 18446744073709551615 does not exist"},
      {Error::must_keep_one_page(), "a document must keep at least one page"},
      {Error::refused("the media box can't be removed"), "the media box can't be removed"},
      {Error::message("reversing needs at least two pages"), "reversing needs at least two pages"},
      {Error::not_dictionary(ObjectId{12, 0}), "object 12 0 R is not a dictionary"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(OrganizeErrors, BookmarkMessagesAndConversion) {
  EXPECT_EQ(BookmarkError::no_bookmark_at({0, 2}).message(), "there is no bookmark at [0, 2]");
  EXPECT_EQ(BookmarkError::no_bookmark_at({}).message(), "there is no bookmark at []");
  EXPECT_EQ(BookmarkError::bad_colour().message(), "a bookmark's colour must be three numbers from 0 to 1");

  // Wrapped errors come out as they went in; the others as their text.
  EXPECT_EQ(bookmark_error_to_error(BookmarkError::organize(Error::page_out_of_range(1))), Error::page_out_of_range(1));
  const cos::Error missing = cos::Error::missing_object(9);
  EXPECT_EQ(bookmark_error_to_error(BookmarkError::pdf(missing)), Error::pdf(missing));
  EXPECT_EQ(bookmark_error_to_error(BookmarkError::empty_title()), Error::message("the title must not be empty"));
}

// Root (MediaBox, Rotate 180) -> [inner (Resources) -> [p0 (Rotate 90), p0 again],
//                                 p1 (Type Page, with Kids), p2 (no Type, no Kids),
//                                 empty Pages node, root itself]
struct NestedTree {
  cos::Document doc;
  uint32_t root, inner, p0, p1, p2;

  NestedTree() {
    root = pages_num(doc);
    p0 = doc.add_dictionary(dict({{"Type", Object::name("Page")}, {"Rotate", Object::integer(90)}}));
    p1 = doc.add_dictionary(dict({{"Type", Object::name("Page")}, {"Kids", Object(cos::Array{})}}));
    p2 = doc.add_dictionary(dict({{"MediaBox", Object(numbers({0, 0, 10, 10}))}}));
    const uint32_t empty = doc.add_dictionary(dict({{"Type", Object::name("Pages")}}));
    inner = doc.add_dictionary(dict({{"Type", Object::name("Pages")},
                                     {"Resources", Object(dict({{"ProcSet", Object(cos::Array{})}}))},
                                     {"Kids", Object(cos::Array{Object::reference(p0, 0), Object::reference(p0, 0)})}}));
    doc.set_object(root, 0,
                   Object(dict({{"Type", Object::name("Pages")},
                                {"MediaBox", Object(numbers({0, 0, 612, 792}))},
                                {"Rotate", Object::integer(180)},
                                {"Kids", Object(cos::Array{Object::reference(inner, 0), Object::reference(p1, 0),
                                                           Object::integer(7), Object::reference(p2, 0),
                                                           Object::reference(empty, 0), Object::reference(999, 0),
                                                           Object::reference(root, 0)})},
                                {"Count", Object::integer(3)}})));
  }
};

TEST(CollectPages, WalksInOrderWithInheritanceAndSkipsRepeats) {
  NestedTree tree;
  auto list = collect_pages(tree.doc);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].id.num, tree.p0);
  EXPECT_EQ((*list)[1].id.num, tree.p1);
  EXPECT_EQ((*list)[2].id.num, tree.p2);

  // The nearest holder wins, in the order Resources, MediaBox, CropBox, Rotate.
  const Dictionary& first = (*list)[0].inherited;
  ASSERT_EQ(first.len(), 3u);
  EXPECT_EQ(first.entries()[0].first, "Resources");
  EXPECT_EQ(first.entries()[1].first, "MediaBox");
  EXPECT_EQ(first.entries()[2].first, "Rotate");
  EXPECT_EQ(*first.get_integer("Rotate"), 90);
  EXPECT_EQ(*(*list)[1].inherited.get_integer("Rotate"), 180);
  EXPECT_EQ(*(*list)[2].inherited.get("MediaBox"), Object(numbers({0, 0, 10, 10})));
  EXPECT_FALSE((*list)[2].inherited.contains("Resources"));

  EXPECT_EQ(*page_count(tree.doc), 3u);
  EXPECT_EQ(*page_rotation(tree.doc, 0), 90);
  EXPECT_EQ(*page_rotation(tree.doc, 1), 180);
  EXPECT_EQ(page_rotation(tree.doc, 3).error(), Error::page_out_of_range(3));
}

TEST(CollectPages, RotationKeepsOddAnglesAndReducesIntoRange) {
  const struct {
    Object rotate;
    int expected;
  } cases[] = {{Object::integer(450), 90}, {Object::integer(-90), 270}, {Object::integer(45), 45},
               {Object::real(-180.0), 180}, {Object::real(90.5), 0},   {Object::name("x"), 0}};
  for (const auto& c : cases) {
    cos::Document doc = flat_document(1);
    const uint32_t page = collect_pages(doc)->front().id.num;
    Dictionary d = object_dict(doc, page);
    d.insert("Rotate", c.rotate);
    doc.set_object(page, 0, Object(d));
    EXPECT_EQ(*page_rotation(doc, 0), c.expected);
  }
}

TEST(PagesRoot, NeedsReferences) {
  cos::Document doc;
  EXPECT_TRUE(pages_root(doc));

  Dictionary catalog = object_dict(doc, root_num(doc));
  catalog.insert("Pages", Object(dict({{"Type", Object::name("Pages")}})));
  doc.set_object(root_num(doc), 0, Object(catalog));
  EXPECT_EQ(pages_root(doc).error(), Error::no_page_tree());
  EXPECT_EQ(collect_pages(doc).error(), Error::no_page_tree());
  EXPECT_EQ(page_count(doc).error(), Error::no_page_tree());

  cos::Document no_root;
  no_root.trailer.remove("Root");
  EXPECT_EQ(pages_root(no_root).error(), Error::no_page_tree());
  EXPECT_EQ(write_page_tree(no_root, {}).error(), Error::no_page_tree());
}

TEST(FirstKidIsNode, OnlyARootWhoseFirstKidIsADictionary) {
  cos::Document whole = flat_document(2);
  EXPECT_TRUE(first_kid_is_node(whole));

  const struct {
    const char* what;
    Object kids;
  } broken[] = {{"no kids", Object(cos::Array{})},
                {"a kid that points nowhere", Object(cos::Array{Object::reference(9999, 0)})},
                {"kids that are not an array", Object::integer(1)}};
  for (const auto& c : broken) {
    cos::Document doc = flat_document(2);
    Dictionary root = object_dict(doc, pages_num(doc));
    root.insert("Kids", c.kids);
    doc.set_object(pages_num(doc), 0, Object(root));
    EXPECT_FALSE(first_kid_is_node(doc)) << c.what;
  }

  cos::Document no_tree;
  EXPECT_FALSE(first_kid_is_node(no_tree));
}

TEST(WritePageTree, FlattensAndPushesInheritedValuesDown) {
  NestedTree tree;
  auto list = collect_pages(tree.doc);
  ASSERT_TRUE(list);
  std::vector<PageEntry> reversed(list->rbegin(), list->rend());
  ASSERT_TRUE(write_page_tree(tree.doc, reversed));

  const Dictionary root = object_dict(tree.doc, tree.root);
  EXPECT_EQ(*root.get("Kids"), Object(cos::Array{Object::reference(tree.p2, 0), Object::reference(tree.p1, 0),
                                                 Object::reference(tree.p0, 0)}));
  EXPECT_EQ(*root.get_integer("Count"), 3);
  for (const char* key : {"MediaBox", "Rotate", "Resources", "Parent"}) EXPECT_FALSE(root.contains(key)) << key;

  const Dictionary p0 = object_dict(tree.doc, tree.p0);
  EXPECT_EQ(*p0.get_integer("Rotate"), 90);  // its own value stays
  EXPECT_EQ(*p0.get("MediaBox"), Object(numbers({0, 0, 612, 792})));
  EXPECT_TRUE(p0.contains("Resources"));
  EXPECT_EQ(*p0.get_reference("Parent"), (ObjectId{tree.root, 0}));
  EXPECT_EQ(*object_dict(tree.doc, tree.p1).get_integer("Rotate"), 180);

  // The flat tree reads back with the same effective values.
  auto again = collect_pages(tree.doc);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 3u);
  EXPECT_EQ((*again)[2].inherited, reversed[2].inherited);
  EXPECT_EQ(*page_rotation(tree.doc, 1), 180);
}

TEST(WritePageTree, EmptyListLeavesAnEmptyRoot) {
  cos::Document doc = flat_document(3);
  ASSERT_TRUE(write_page_tree(doc, {}));
  const Dictionary root = object_dict(doc, pages_num(doc));
  EXPECT_EQ(*root.get("Kids"), Object(cos::Array{}));
  EXPECT_EQ(*root.get_integer("Count"), 0);
  EXPECT_EQ(*page_count(doc), 0u);
}

TEST(WritePageTree, PageNamedAsRootGetsANewRootAbove) {
  cos::Document doc;
  const uint32_t page = doc.add_dictionary(
      dict({{"Type", Object::name("Page")}, {"MediaBox", Object(numbers({0, 0, 200, 300}))}}));
  Dictionary catalog = object_dict(doc, root_num(doc));
  catalog.insert("Pages", Object::reference(page, 0));
  doc.set_object(root_num(doc), 0, Object(catalog));

  auto list = collect_pages(doc);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  ASSERT_TRUE(write_page_tree(doc, *list));

  const uint32_t root = pages_num(doc);
  EXPECT_NE(root, page);
  EXPECT_EQ(*object_dict(doc, root).get("Kids"), Object(cos::Array{Object::reference(page, 0)}));
  EXPECT_EQ(*object_dict(doc, page).get_reference("Parent"), (ObjectId{root, 0}));
  EXPECT_EQ(object_dict(doc, page).get_name("Type"), "Page");
  ASSERT_EQ(collect_pages(doc)->size(), 1u);
}

TEST(WritePageTree, RefusesAPageThatIsNotADictionary) {
  cos::Document doc = flat_document(2);
  auto list = collect_pages(doc);
  const uint32_t number = doc.add_object(Object::integer(5));
  list->push_back(PageEntry{ObjectId{number, 0}, Dictionary()});
  EXPECT_EQ(write_page_tree(doc, *list).error(), Error::not_dictionary(ObjectId{number, 0}));
}

TEST(PageIndices, FirstBadIndexInListOrder) {
  EXPECT_TRUE(check_page_indices({}, 0));
  EXPECT_TRUE(check_page_indices(std::vector<uint64_t>{4, 0, 4}, 5));
  EXPECT_EQ(check_page_indices(std::vector<uint64_t>{7, 2}, 5).error(), Error::page_out_of_range(7));
  EXPECT_EQ(check_page_indices(std::vector<uint64_t>{1, 9, 7}, 5).error(), Error::page_out_of_range(9));
  EXPECT_EQ(check_page_indices(std::vector<uint64_t>{7, 2}, 0).error().message(),
            "the document's page tree lists no pages: the file is damaged");
}

TEST(UpdateDictionary, ChangesDictionariesAndStreamDictionariesOnly) {
  cos::Document doc;
  const uint32_t stream = doc.add_object(Object(cos::Stream(Dictionary(), cos::Bytes("data"))));
  ASSERT_TRUE(update_dictionary(doc, ObjectId{stream, 0}, [](Dictionary& d) { d.insert("K", Object::integer(1)); }));
  const Object stored = *doc.get_object(stream);
  EXPECT_EQ(*stored.as_stream()->dict.get_integer("K"), 1);
  EXPECT_EQ(stored.as_stream()->data.bytes(), "data");

  const uint32_t number = doc.add_object(Object::integer(3));
  EXPECT_EQ(update_dictionary(doc, ObjectId{number, 0}, [](Dictionary&) {}).error(),
            Error::not_dictionary(ObjectId{number, 0}));
  EXPECT_EQ(update_dictionary(doc, ObjectId{4000, 0}, [](Dictionary&) {}).error(),
            Error::not_dictionary(ObjectId{4000, 0}));

  ASSERT_TRUE(set_resources(doc, ObjectId{stream, 0}, dict({{"Font", Object(Dictionary())}})));
  EXPECT_TRUE(doc.get_object(stream)->as_stream()->dict.get("Resources")->is_dict());
}

TEST(ReadRectLenient, PassesOverNonNumbersAndKeepsNaNAxesUsable) {
  cos::Document doc;
  const uint32_t shared = doc.add_object(Object(numbers({100, 700, 0, 50})));
  const uint32_t width = doc.add_object(Object::integer(612));
  const double nan = std::nan("");
  const Dictionary d = dict({
      {"Named", Object(cos::Array{Object::integer(0), Object::integer(0), Object::name("Foo"),
                                  Object::reference(width, 0), Object::integer(792)})},
      {"Shared", Object::reference(shared, 0)},
      {"Five", Object(numbers({0, 0, 1, 1, 1}))},
      {"Three", Object(numbers({0, 0, 1}))},
      {"NaN", Object(cos::Array{Object::real(nan), Object::integer(0), Object::integer(10), Object::integer(20)})},
      {"Inf", Object(cos::Array{Object::integer(0), Object::integer(0), Object::real(INFINITY), Object::integer(5)})},
      {"NotArray", Object::integer(4)},
  });
  EXPECT_EQ(read_rect_lenient(doc, d, "Named"), (Rect{0, 0, 612, 792}));
  EXPECT_EQ(read_rect_lenient(doc, d, "Shared"), (Rect{0, 50, 100, 700}));
  EXPECT_FALSE(read_rect_lenient(doc, d, "Five"));
  EXPECT_FALSE(read_rect_lenient(doc, d, "Three"));
  EXPECT_FALSE(read_rect_lenient(doc, d, "NotArray"));
  EXPECT_FALSE(read_rect_lenient(doc, d, "Missing"));
  EXPECT_EQ(read_rect_lenient(doc, d, "NaN"), (Rect{10, 0, 10, 20}));
  EXPECT_EQ(read_rect_lenient(doc, d, "Inf"), (Rect{0, 0, INFINITY, 5}));
}

}  // namespace
}  // namespace quillet::organize
