// Paper size and margins: where the content lands, the wrapping streams, the
// annotations that follow, and every refusal leaving the document as it was.

#include <gtest/gtest.h>

#include <cmath>

#include "organize/boxes.hpp"
#include "organize/pages.hpp"
#include "organize/paper_size.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize::paper_size {
namespace {

using cos::Array;
using cos::Dictionary;
using cos::Object;
using cos::ObjectId;
using namespace organize::testing;

Object ref(uint32_t num) { return Object::reference(num, 0); }

// One page per size, each with a content stream; returns the document.
cos::Document sized_document(std::vector<organize::Rect> boxes) {
  cos::Document doc = flat_document(static_cast<int>(boxes.size()));
  const auto pages = *collect_pages(doc);
  for (size_t i = 0; i < boxes.size(); ++i) {
    Dictionary d = object_dict(doc, pages[i].id.num);
    const organize::Rect& b = boxes[i];
    d.insert("MediaBox", Object(numbers({b.x0, b.y0, b.x1, b.y1})));
    d.insert("Contents", ref(doc.add_object(Object(cos::Stream(Dictionary(), cos::Bytes("0 0 m"))))));
    doc.set_object(pages[i].id.num, 0, Object(d));
  }
  return doc;
}

Dictionary page_dict(const cos::Document& doc, uint64_t index) {
  return object_dict(doc, (*collect_pages(doc))[index].id.num);
}

void set_key(cos::Document& doc, uint64_t index, const char* key, Object value) {
  const ObjectId id = (*collect_pages(doc))[index].id;
  Dictionary d = object_dict(doc, id.num);
  d.insert(key, std::move(value));
  doc.set_object(id.num, id.gen, Object(d));
}

// The bytes of the first stream of the page's Contents array.
std::string opening_stream(const cos::Document& doc, uint64_t index) {
  const Array contents = *page_dict(doc, index).get("Contents")->as_array();
  return std::string(doc.get_object(contents.front().as_reference()->num)->as_stream()->data.bytes());
}

TEST(ResizePages, FitsContentWithTheExactOpeningStream) {
  cos::Document doc = sized_document({{0, 0, 595, 842}});
  const Object old_contents = *page_dict(doc, 0).get("Contents");
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0}, 612, 792, true));
  EXPECT_EQ(opening_stream(doc, 0),
            "q\n26.166270784 0.000000000 559.667458432 792.000000000 re W n\n"
            "0.940617577197 0 0 0.940617577197 26.166270784 0.000000000 cm\n");
  const Dictionary page = page_dict(doc, 0);
  const Array& contents = *page.get("Contents")->as_array();
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[1], old_contents);
  EXPECT_EQ(doc.get_object(contents[2].as_reference()->num)->as_stream()->data.bytes(), "\nQ\n");
  const Object box(Array{Object::integer(0), Object::integer(0), Object::real(612), Object::real(792)});
  EXPECT_EQ(*page.get("MediaBox"), box);
  EXPECT_EQ(*page.get("CropBox"), box);

  // Asked again, every page already has this paper.
  const auto before = overlay(doc);
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0}, 612, 792, true));
  EXPECT_EQ(overlay(doc), before);
}

TEST(ResizePages, WithoutFittingCentresAtFullSize) {
  cos::Document doc = sized_document({{0, 0, 612, 792}, {100, 100, 712, 892}, {0, 0, 300, 400}});
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0}, 612, 1008, false));
  EXPECT_EQ(opening_stream(doc, 0),
            "q\n0.000000000 108.000000000 612.000000000 792.000000000 re W n\n"
            "1.000000000000 0 0 1.000000000000 0.000000000 108.000000000 cm\n");
  // The visible area starting at 100 100 is moved back to the origin.
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{1}, 612, 1008, false));
  EXPECT_NE(opening_stream(doc, 1).find("-100.000000000 8.000000000 cm"), std::string::npos) << opening_stream(doc, 1);
  // Fitting scales up too.
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{2}, 600, 800, true));
  EXPECT_NE(opening_stream(doc, 2).find("\n2.000000000000 0 0 2.000000000000 "), std::string::npos);
}

TEST(ResizePages, TurnedPagesSwapTheRequestedSides) {
  cos::Document doc = sized_document({{0, 0, 612, 792}});
  set_key(doc, 0, "Rotate", Object::integer(90));
  const auto before = overlay(doc);
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0}, 792, 612, false));
  EXPECT_EQ(overlay(doc), before);
}

TEST(ResizePages, SmallerPaperWithinHalfAPointIsAccepted) {
  cos::Document doc = sized_document({{0, 0, 612, 792}});
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0}, 611.6, 900, false));
  EXPECT_NE(opening_stream(doc, 0).find("q\n-0.200000000 54.000000000 "), std::string::npos) << opening_stream(doc, 0);
}

TEST(ResizePages, RefusalsChangeNothing) {
  const struct {
    double width, height;
    bool fit;
    std::function<void(cos::Document&)> prepare;
    const char* message;
  } cases[] = {
      {0.5, 792, true, {}, "paper width and height must be between 1 and 14400 PDF points"},
      {612, NAN, true, {}, "paper width and height must be between 1 and 14400 PDF points"},
      {612, 792, false, {},
       "The new paper is smaller than the current page. No change was made to avoid shrinking or clipping. Choose a "
       "larger paper or enable 'Fit content to paper'."},
      {700, 900, true, [](cos::Document& d) { set_key(d, 1, "UserUnit", Object::integer(2)); },
       "Pages with non-default UserUnit cannot be resized safely yet"},
      {700, 900, true, [](cos::Document& d) { set_key(d, 1, "UserUnit", Object::name("One")); },
       "Pages with non-default UserUnit cannot be resized safely yet"},
      {700, 900, true, [](cos::Document& d) { set_key(d, 1, "Annots", Object(Array{Object(Dictionary())})); },
       "Direct annotation objects are not supported"},
      {700, 900, true, [](cos::Document& d) { set_key(d, 1, "Annots", Object::integer(3)); },
       "Invalid page /Annots array"},
      {700, 900, true,
       [](cos::Document& d) {
         const uint32_t a = d.add_dictionary(dict({{"Subtype", Object::name("Text")}, {"Rect", Object(numbers({0, 0, 1, 1}))}}));
         set_key(d, 0, "Annots", Object(Array{ref(a)}));
         set_key(d, 1, "Annots", Object(Array{ref(a)}));
       },
       "An annotation occurs on multiple selected pages; resize cancelled"},
      {700, 900, true,
       [](cos::Document& d) {
         const uint32_t a = d.add_dictionary(dict({{"Subtype", Object::name("Caret")}, {"Rect", Object(numbers({0, 0, 1, 1}))}}));
         set_key(d, 1, "Annots", Object(Array{ref(a)}));
       },
       "Unsupported PDF annotation type; page size was not changed"},
      {700, 900, true, [](cos::Document& d) { set_key(d, 1, "Contents", Object::integer(4)); },
       "unsupported page content type"},
      {700, 900, true, [](cos::Document& d) { set_key(d, 1, "Contents", ref(d.add_object(Object::integer(4)))); },
       "the page content reference is not a stream or stream array"},
  };
  for (const auto& c : cases) {
    cos::Document doc = sized_document({{0, 0, 595, 842}, {0, 0, 595, 842}});
    if (c.prepare) c.prepare(doc);
    const auto before = overlay(doc);
    auto result = resize_pages(doc, std::vector<uint64_t>{0, 1}, c.width, c.height, c.fit);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    // A bad Contents is met while writing; the caller drops the copy then.
    if (std::string_view(c.message).find("content") == std::string_view::npos) {
      EXPECT_EQ(overlay(doc), before);
    }
  }
}

TEST(ResizePages, ContentsOfEveryShape) {
  cos::Document doc = sized_document({{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}});
  set_key(doc, 0, "Contents", Object(Array{ref(5), ref(6)}));
  Dictionary d0 = page_dict(doc, 1);
  d0.remove("Contents");
  doc.set_object((*collect_pages(doc))[1].id.num, 0, Object(d0));
  set_key(doc, 2, "Contents", Object(cos::Stream(Dictionary(), cos::Bytes("direct"))));
  set_key(doc, 3, "Contents", ref(doc.add_object(Object(Array{ref(7)}))));
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0, 1, 2, 3}, 200, 200, false));

  auto middle = [&](uint64_t index) {
    Array contents = *page_dict(doc, index).get("Contents")->as_array();
    return Array(contents.begin() + 1, contents.end() - 1);
  };
  EXPECT_EQ(middle(0), (Array{ref(5), ref(6)}));
  EXPECT_EQ(middle(1), Array{});
  ASSERT_EQ(middle(2).size(), 1u);
  EXPECT_EQ(doc.get_object(middle(2)[0].as_reference()->num)->as_stream()->data.bytes(), "direct");
  EXPECT_EQ(middle(3), Array{ref(7)});
}

TEST(AdjustMargins, MarginsFollowTheDisplayedSidesAndBinding) {
  // Two-sided: page 0 has inner on the left, page 1 on the right; page 2 is
  // turned 90 degrees, so the inner margin lands on its unrotated bottom.
  cos::Document doc = sized_document({{0, 0, 600, 800}, {0, 0, 600, 800}, {0, 0, 600, 800}});
  set_key(doc, 2, "Rotate", Object::integer(90));
  ASSERT_TRUE(adjust_margins(doc, std::vector<uint64_t>{0, 1, 2}, 0, 0, 60, 0, true));
  // s = 540 / 600 = 0.9; height 720 centred in 800 gives 40.
  EXPECT_EQ(opening_stream(doc, 0),
            "q\n60.000000000 40.000000000 540.000000000 720.000000000 re W n\n"
            "0.900000000000 0 0 0.900000000000 60.000000000 40.000000000 cm\n");
  EXPECT_NE(opening_stream(doc, 1).find("q\n0.000000000 40.000000000 "), std::string::npos);
  // Page 2 (an even index: no swap) at 90 degrees: inner is the unrotated
  // bottom, s = 740 / 800.
  EXPECT_NE(opening_stream(doc, 2).find("q\n22.500000000 60.000000000 555.000000000 740.000000000 re W n\n"),
            std::string::npos)
      << opening_stream(doc, 2);
  EXPECT_EQ(boxes::page_boxes(doc)->at(1).media, (organize::Rect{0, 0, 600, 800}));
}

TEST(AdjustMargins, RefusalsInTheirOrder) {
  const struct {
    double top, bottom, inner, outer;
    int rotate;
    const char* message;
  } cases[] = {
      {-1, 0, 0, 0, 0, "Page margins must be finite, non-negative PDF points"},
      {0, 14001, 0, 0, 0, "Page margins must be finite, non-negative PDF points"},
      {0, 0, 0, 0, 45, "Unsupported page rotation"},
      {0, 0, 50, 49, 0, "Margins exceed the available page dimensions"},
  };
  for (const auto& c : cases) {
    cos::Document doc = sized_document({{0, 0, 100, 100}});
    set_key(doc, 0, "Rotate", Object::integer(c.rotate));
    const auto before = overlay(doc);
    auto result = adjust_margins(doc, std::vector<uint64_t>{0}, c.top, c.bottom, c.inner, c.outer, false);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(overlay(doc), before);
  }
  cos::Document doc = sized_document({{0, 0, 100, 100}});
  ASSERT_TRUE(adjust_margins(doc, std::vector<uint64_t>{0}, 0, 0, 0, 0, false));
  EXPECT_EQ(page_dict(doc, 0).get("Contents")->as_array()->size(), 3u);
}

TEST(AnnotationGeometry, MapsEveryGeometryKey) {
  cos::Document doc;
  const uint32_t a = doc.add_dictionary(dict({
      {"Subtype", Object::name("Square")},
      {"Rect", Object(numbers({100, 100, 200, 150}))},
      {"QuadPoints", Object(numbers({0, 0, 10, 0, 0, 10, 10, 10}))},
      {"InkList", Object(Array{Object(numbers({0, 0, 2, 2})), Object(numbers({4, 4}))})},
      {"RD", Object(numbers({2, 2, 2, 2}))},
      {"F", Object::integer(4)},
  }));
  auto result = transform_annotation(doc, ObjectId{a, 0}, 0.5, 10, 20);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(result->size(), 4u);
  auto reals = [](std::initializer_list<double> v) {
    Array array;
    for (double x : v) array.push_back(Object::real(x));
    return Object(array);
  };
  EXPECT_EQ((*result)[0], (std::pair<cos::Bytes, Object>("Rect", reals({60, 70, 110, 95}))));
  EXPECT_EQ((*result)[1].first, "QuadPoints");
  EXPECT_EQ((*result)[2], (std::pair<cos::Bytes, Object>(
                              "InkList", Object(Array{reals({10, 20, 11, 21}), reals({12, 22})}))));
  EXPECT_EQ((*result)[3], (std::pair<cos::Bytes, Object>("RD", reals({1, 1, 1, 1}))));
}

TEST(AnnotationGeometry, Refusals) {
  const struct {
    std::vector<Dictionary::Entry> entries;
    const char* message;
  } cases[] = {
      {{{"Rect", Object(numbers({0, 0, 1, 1}))}}, "Annotation is missing /Subtype"},
      {{{"Subtype", Object::name("Redact")}}, "Unsupported PDF annotation type; page size was not changed"},
      {{{"Subtype", Object::name("Text")}, {"F", Object::integer(12)}},
       "Annotation has NoZoom/NoRotate flags; page size was not changed"},
      {{{"Subtype", Object::name("Text")}, {"F", Object::real(8.0)}},
       "Annotation has NoZoom/NoRotate flags; page size was not changed"},
      {{{"Subtype", Object::name("Text")}}, "Annotation missing /Rect"},
      {{{"Subtype", Object::name("Text")}, {"Rect", Object(Array{Object::integer(0), Object::name("x"), Object::integer(1), Object::integer(1)})}},
       "Annotation /Rect has invalid coordinates"},
      {{{"Subtype", Object::name("Text")}, {"Rect", Object(numbers({200, 100, 100, 150}))}},
       "Annotation /Rect has reversed coordinates"},
      {{{"Subtype", Object::name("Highlight")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"QuadPoints", Object(numbers({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))}},
       "Annotation contains invalid point coordinates"},
      {{{"Subtype", Object::name("Highlight")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"QuadPoints", Object(Array{})}},
       "Annotation contains invalid point coordinates"},
      {{{"Subtype", Object::name("Polygon")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"Vertices", Object(numbers({0, 0}))}},
       "Invalid annotation vertices"},
      {{{"Subtype", Object::name("FreeText")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"CL", Object(numbers({0, 0}))}},
       "Invalid FreeText /CL callout points"},
      {{{"Subtype", Object::name("Ink")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"InkList", Object::integer(1)}},
       "Invalid /InkList"},
      {{{"Subtype", Object::name("Ink")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"InkList", Object(Array{Object(numbers({1}))})}},
       "Invalid ink stroke coordinates"},
      {{{"Subtype", Object::name("Square")}, {"Rect", Object(numbers({0, 0, 1, 1}))}, {"RD", Object(numbers({1, 1, 1}))}},
       "Invalid annotation /RD insets"},
  };
  for (const auto& c : cases) {
    cos::Document doc;
    const uint32_t a = doc.add_dictionary(dict(c.entries));
    auto result = transform_annotation(doc, ObjectId{a, 0}, 1, 0, 0);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
  }
  // A real flag with a fraction is ignored; a Rect of eight numbers maps whole.
  cos::Document doc;
  const uint32_t a = doc.add_dictionary(dict(
      {{"Subtype", Object::name("Text")}, {"F", Object::real(8.5)}, {"Rect", Object(numbers({0, 0, 1, 1, 2, 2, 3, 3}))}}));
  EXPECT_TRUE(transform_annotation(doc, ObjectId{a, 0}, 1, 0, 0));
}

TEST(AnnotationGeometry, WidgetFieldChains) {
  auto chain = [](int ancestors, bool signature, bool cyclic) {
    cos::Document doc;
    uint32_t parent = 0;
    for (int i = 0; i < ancestors; ++i) {
      Dictionary field;
      if (parent != 0) field.insert("Parent", ref(parent));
      if (signature && i == 0) field.insert("FT", Object::name("Sig"));
      parent = doc.add_dictionary(field);
    }
    Dictionary widget = dict({{"Subtype", Object::name("Widget")}, {"Rect", Object(numbers({0, 0, 1, 1}))}});
    if (parent != 0) widget.insert("Parent", ref(parent));
    const uint32_t w = doc.add_dictionary(widget);
    if (cyclic) {
      widget.insert("Parent", ref(w));
      doc.set_object(w, 0, Object(widget));
    }
    auto result = transform_annotation(doc, ObjectId{w, 0}, 1, 0, 0);
    return result ? std::string("ok") : result.error().message();
  };
  EXPECT_EQ(chain(31, false, false), "ok");
  EXPECT_EQ(chain(32, false, false), "Form field has too many Parent levels; resize cancelled");
  EXPECT_EQ(chain(2, true, false), "Digital signature field on the page: resizing would invalidate the signature");
  EXPECT_EQ(chain(0, false, true), "Form field has a cyclic Parent reference; resize cancelled");
}

TEST(AnnotationGeometry, AnnotationsMoveWithTheContent) {
  cos::Document doc = sized_document({{0, 0, 100, 100}});
  const uint32_t a = doc.add_dictionary(dict({{"Subtype", Object::name("Link")}, {"Rect", Object(numbers({10, 10, 20, 20}))}}));
  set_key(doc, 0, "Annots", Object(Array{ref(a)}));
  ASSERT_TRUE(resize_pages(doc, std::vector<uint64_t>{0}, 200, 300, true));
  // s = 2, content 200 x 200 centred on 200 x 300: offset 0, 50.
  EXPECT_EQ(*object_dict(doc, a).get("Rect"),
            Object(Array{Object::real(20), Object::real(70), Object::real(40), Object::real(90)}));
}

TEST(AnnotationGeometry, TooManyAnnotationsOnOnePage) {
  cos::Document doc = sized_document({{0, 0, 100, 100}});
  Array annots(kMaxAnnotationsPerPage + 1, ref(9999));
  set_key(doc, 0, "Annots", Object(std::move(annots)));
  EXPECT_EQ(resize_pages(doc, std::vector<uint64_t>{0}, 200, 200, true).error().message(),
            "Too many annotations on one page to resize safely");
}

}  // namespace
}  // namespace quillet::organize::paper_size
