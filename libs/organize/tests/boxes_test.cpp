// Reading the five page boxes and setting or removing one of them.

#include <gtest/gtest.h>

#include <cmath>

#include "organize/boxes.hpp"
#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize::boxes {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Object;
using namespace organize::testing;

void set_page_key(cos::Document& doc, uint64_t index, const char* key, Object value) {
  const cos::ObjectId id = (*collect_pages(doc))[index].id;
  Dictionary d = object_dict(doc, id.num);
  d.insert(key, std::move(value));
  doc.set_object(id.num, id.gen, Object(d));
}

// One 612 x 792 page whose parent carries MediaBox and CropBox.
cos::Document inherited_boxes_document() {
  cos::Document doc = flat_document(2);
  const uint32_t root = pages_num(doc);
  Dictionary root_dict = object_dict(doc, root);
  root_dict.insert("MediaBox", Object(numbers({0, 0, 612, 792})));
  root_dict.insert("CropBox", Object(numbers({10, 10, 600, 780})));
  doc.set_object(root, 0, Object(root_dict));
  const std::vector<PageEntry> pages = *collect_pages(doc);
  for (const PageEntry& page : pages) {
    Dictionary d = object_dict(doc, page.id.num);
    d.remove("MediaBox");
    doc.set_object(page.id.num, page.id.gen, Object(d));
  }
  return doc;
}

TEST(ReadRect, FourFiniteNumbersNormalised) {
  cos::Document doc;
  const uint32_t number = doc.add_object(Object::integer(612));
  const Object with_name(Array{Object::integer(0), Object::integer(0), Object::name("Foo"), Object::reference(number, 0),
                               Object::integer(792)});
  EXPECT_EQ(read_rect(&with_name, doc), (organize::Rect{0, 0, 612, 792}));
  const Object corners(numbers({500, 700, 100, 50}));
  EXPECT_EQ(read_rect(&corners, doc), (organize::Rect{100, 50, 500, 700}));
  const Object five(numbers({0, 0, 1, 1, 1}));
  EXPECT_FALSE(read_rect(&five, doc));
  const Object infinite(Array{Object::integer(0), Object::integer(0), Object::real(INFINITY), Object::integer(1)});
  EXPECT_FALSE(read_rect(&infinite, doc));
  EXPECT_FALSE(read_rect(nullptr, doc));
}

TEST(PageBoxes, InheritanceIntersectionsAndDefaults) {
  cos::Document doc = inherited_boxes_document();
  set_page_key(doc, 0, "BleedBox", Object(numbers({-10, -10, 700, 800})));
  set_page_key(doc, 0, "TrimBox", Object(numbers({700, 0, 800, 100})));  // outside the media box
  auto boxes = page_boxes(doc);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 2u);
  const PageBoxes& first = (*boxes)[0];
  EXPECT_EQ(first.media, (organize::Rect{0, 0, 612, 792}));
  EXPECT_EQ(first.crop, (organize::Rect{10, 10, 600, 780}));
  EXPECT_EQ(first.bleed, (organize::Rect{0, 0, 612, 792}));  // cut to the media box, not the crop box
  EXPECT_GT(first.trim.x0, first.trim.x1);                   // left empty, not corrected
  EXPECT_EQ(first.art, first.crop);

  cos::Document bare;
  const uint32_t page = bare.add_dictionary(dict({{"Type", Object::name("Page")}}));
  Dictionary root = object_dict(bare, pages_num(bare));
  root.insert("Kids", Object(Array{Object::reference(page, 0)}));
  bare.set_object(pages_num(bare), 0, Object(root));
  EXPECT_EQ(page_boxes(bare)->front().media, (organize::Rect{0, 0, 612, 792}));
}

TEST(SetPageBoxes, RectangleIsCutToTheMediaBoxExceptForTheMediaBox) {
  cos::Document doc = flat_document(1);  // media box 0 0 1 100
  set_page_key(doc, 0, "MediaBox", Object(numbers({0, 0, 612, 792})));
  ASSERT_TRUE(set_page_boxes(doc, std::vector<uint64_t>{0}, PageBox::CropBox, BoxChange{BoxChange::Rect{500, 900, -100, 50}}));
  const uint32_t page = collect_pages(doc)->front().id.num;
  EXPECT_EQ(*object_dict(doc, page).get("CropBox"),
            Object(Array{Object::real(0), Object::real(50), Object::real(500), Object::real(792)}));

  ASSERT_TRUE(set_page_boxes(doc, std::vector<uint64_t>{0}, PageBox::MediaBox, BoxChange{BoxChange::Rect{0, 0, 2000, 2000}}));
  EXPECT_EQ(page_boxes(doc)->front().media, (organize::Rect{0, 0, 2000, 2000}));

  ASSERT_TRUE(set_page_boxes(doc, std::vector<uint64_t>{0}, PageBox::MediaBox, BoxChange{BoxChange::Margins{10, 20, 30, 40}}));
  EXPECT_EQ(page_boxes(doc)->front().media, (organize::Rect{10, 20, 1970, 1960}));
}

TEST(SetPageBoxes, RemovingAnInheritedCropBoxWritesTheMediaBox) {
  cos::Document doc = inherited_boxes_document();
  ASSERT_TRUE(set_page_boxes(doc, std::vector<uint64_t>{1}, PageBox::CropBox, BoxChange{BoxChange::Remove{}}));
  EXPECT_EQ(page_boxes(doc)->at(1).crop, (organize::Rect{0, 0, 612, 792}));
  EXPECT_EQ(page_boxes(doc)->at(0).crop, (organize::Rect{10, 10, 600, 780}));

  set_page_key(doc, 0, "TrimBox", Object(numbers({1, 1, 300, 300})));
  ASSERT_TRUE(set_page_boxes(doc, std::vector<uint64_t>{0}, PageBox::TrimBox, BoxChange{BoxChange::Remove{}}));
  EXPECT_FALSE(object_dict(doc, collect_pages(doc)->front().id.num).contains("TrimBox"));

  ASSERT_TRUE(set_page_boxes(doc, std::vector<uint64_t>{0}, PageBox::ArtBox, BoxChange{BoxChange::Margins{0, 0, 0, 0}}));
  EXPECT_EQ(page_boxes(doc)->front().art, (organize::Rect{0, 0, 612, 792}));
}

TEST(SetPageBoxes, RefusalsLeaveTheDocumentUnchanged) {
  const double nan = std::nan("");
  const struct {
    std::vector<uint64_t> pages;
    PageBox box;
    BoxChange change;
    const char* message;
  } cases[] = {
      {{0}, PageBox::MediaBox, BoxChange{BoxChange::Remove{}}, "the media box can't be removed"},
      {{0}, PageBox::CropBox, BoxChange{BoxChange::Rect{0, 0, nan, 1}}, "the rectangle is not a number"},
      {{0}, PageBox::CropBox, BoxChange{BoxChange::Margins{0, -1, 0, 0}}, "margins must be zero or more"},
      {{0}, PageBox::CropBox, BoxChange{BoxChange::Margins{0, 0, INFINITY, 0}}, "margins must be zero or more"},
      {{0, 2}, PageBox::CropBox, BoxChange{BoxChange::Margins{150, 0, 149.5, 0}}, "page 3 would be smaller than a point"},
      {{1}, PageBox::CropBox, BoxChange{BoxChange::Rect{700, 0, 800, 100}}, "page 2 would be smaller than a point"},
      {{0, 3}, PageBox::CropBox, BoxChange{BoxChange::Rect{0, 0, 10, 10}}, "page 4 does not exist"},
  };
  for (const auto& c : cases) {
    cos::Document doc = inherited_boxes_document();
    ASSERT_TRUE(insert_blank_page(doc, 5, 300, 792));
    const auto before = overlay(doc);
    auto result = set_page_boxes(doc, c.pages, c.box, c.change);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(overlay(doc), before) << c.message;
  }
  // An empty list checks nothing and changes nothing.
  cos::Document doc = inherited_boxes_document();
  EXPECT_TRUE(set_page_boxes(doc, {}, PageBox::CropBox, BoxChange{BoxChange::Rect{0, 0, INFINITY, 1}}));
}

}  // namespace
}  // namespace quillet::organize::boxes
