#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annot/comments.hpp"
#include "annot/readers.hpp"
#include "comment_support.hpp"

namespace quillet::annot {
namespace {

using namespace testing;

std::vector<std::vector<double>> ink_of(const cos::Dictionary& d) {
  std::vector<std::vector<double>> out;
  const cos::Object* list = d.get("InkList");
  if (!list || !list->as_array()) return out;
  for (const cos::Object& stroke : *list->as_array()) {
    std::vector<double> values;
    if (stroke.as_array())
      for (const cos::Object& v : *stroke.as_array()) values.push_back(*v.as_number());
    out.push_back(values);
  }
  return out;
}

cos::Dictionary drawing(cos::Object ink, std::initializer_list<double> rect) {
  return dict(
      {{"Subtype", name("Ink")}, {"Rect", numbers(rect)}, {"C", numbers({0, 0, 1})}, {"InkList", std::move(ink)}});
}

TEST(ResizeComment, DrawingKeepsItsMarginsAndScalesPerAxis) {
  for (const Rect& request : {Rect{200, 200, 420, 320}, Rect{420, 320, 200, 200}}) {
    Pdf pdf;
    const cos::ObjectId id = pdf.add(0, drawing(array({numbers({5, 5, 55, 30, 105, 55})}), {0, 0, 110, 60}));
    EditStamp stamp;
    stamp.date = "D:20260101";
    auto resized = resize_comment(pdf.doc, 0, 0, request, stamp);
    ASSERT_TRUE(resized) << error_text(resized.error());
    const cos::Dictionary d = pdf.object(id);
    EXPECT_EQ(numbers_of(d, "Rect"), (std::vector<double>{200, 200, 420, 320}));
    EXPECT_EQ(ink_of(d), (std::vector<std::vector<double>>{{205, 205, 310, 260, 415, 315}}));
    EXPECT_TRUE(d.contains("M"));
  }
}

TEST(ResizeComment, FlatDrawingIsCentredAndOddElementsKeptEmpty) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(0, drawing(array({numbers({0, 10, 100, 10}), name("X")}), {0, 0, 100, 20}));
  ASSERT_TRUE(resize_comment(pdf.doc, 0, 0, {0, 0, 200, 40}, EditStamp{}));
  // Margins 0 and 10 below and above the line; the line sits in the middle
  // of the inner box.
  EXPECT_EQ(ink_of(pdf.object(id)), (std::vector<std::vector<double>>{{0, 20, 200, 20}, {}}));
}

TEST(ResizeComment, Refusals) {
  Pdf pdf;
  pdf.add(0, drawing(array({numbers({5, 5, 105, 55})}), {0, 0, 110, 60}));
  pdf.add(0, dict({{"Subtype", name("Line")}}));
  pdf.add(0, dict({{"Rect", numbers({0, 0, 1, 1})}}));
  pdf.add(0, dict({{"Subtype", name("Ink")}, {"InkList", array({})}}));
  pdf.add(0, dict({{"Subtype", name("Square")}, {"F", cos::Object::integer(128)}}));
  const struct {
    uint64_t index;
    Rect rect;
    std::string_view message;
  } cases[] = {
      {0, {0, 0, 0.5, 100}, "invalid rectangle (too small)"},
      {0, {0, 0, 8, 100}, "invalid rectangle (too small)"},  // the margins don't fit
      {0, {0, 0, std::numeric_limits<double>::quiet_NaN(), 100}, "invalid rectangle (too small)"},
      {0, {0, 0, 1e7, 100}, "invalid rectangle (too small)"},
      {1, {0, 0, 100, 100}, "Line comments can't be resized"},
      {2, {0, 0, 100, 100}, " comments can't be resized"},
      {3, {0, 0, 100, 100}, "the drawing has no strokes"},
      {4, {0, 0, 100, 100}, "the comment is locked"},
  };
  for (const auto& c : cases) {
    const cos::Document before = pdf.doc.clone();
    auto result = resize_comment(pdf.doc, 0, c.index, c.rect, EditStamp{});
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(error_text(result.error()), c.message);
    EXPECT_EQ(pdf.doc.changed_numbers(), before.changed_numbers());
  }
}

TEST(ResizeComment, StampTakesTheRectAndKeepsItsAppearance) {
  Pdf pdf;
  const uint32_t form = pdf.doc.add_object(
      cos::Object(cos::Stream(dict({{"BBox", numbers({0, 0, 10, 10})}}), cos::Bytes("q Q"))));
  const cos::ObjectId id = pdf.add(0, dict({{"Subtype", name("Stamp")},
                                            {"Rect", numbers({0, 0, 10, 10})},
                                            {"AP", cos::Object(dict({{"N", cos::Object::reference(form, 0)}}))}}));
  ASSERT_TRUE(resize_comment(pdf.doc, 0, 0, {30.5, 40.5, 30, 40}, EditStamp{}));
  EXPECT_EQ(numbers_of(pdf.object(id), "Rect"), (std::vector<double>{30, 40, 30.5, 40.5}));
  EXPECT_EQ(pdf.object(id).get("AP")->as_dict()->get_reference("N"), (cos::ObjectId{form, 0}));
  auto flat = resize_comment(pdf.doc, 0, 0, {30, 40, 30, 50}, EditStamp{});
  ASSERT_FALSE(flat);
  EXPECT_EQ(error_text(flat.error()), "invalid rectangle (too small)");
}

TEST(ResizeComment, BoxesAreFittedIntoTheRequestAndRedrawn) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(
      0, dict({{"Subtype", name("Square")}, {"Rect", numbers({0, 0, 10, 10})}, {"C", numbers({1, 0, 0})}}));
  ASSERT_TRUE(resize_comment(pdf.doc, 0, 0, {120, 80, 20, 30}, EditStamp{}));
  const cos::Dictionary d = pdf.object(id);
  EXPECT_EQ(numbers_of(d, "Rect"), (std::vector<double>{20, 30, 120, 80}));
  ASSERT_TRUE(d.get("AP"));
  auto small = resize_comment(pdf.doc, 0, 0, {0, 0, 0.5, 10}, EditStamp{});
  ASSERT_FALSE(small);
  EXPECT_EQ(error_text(small.error()), "invalid rectangle (too small)");
}

TEST(InkStrokes, OneStrokePerElementNumbersPaired) {
  Pdf pdf;
  const uint32_t shared = pdf.doc.add_object(numbers({7, 8}));
  const cos::Array elements{array({num(1), name("A"), cos::Object::integer(2), num(3)}), name("X"),
                            cos::Object::reference(shared, 0)};
  const auto strokes = ink_strokes(elements, pdf.doc);
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(strokes[0], (Stroke{{1, 2}}));
  EXPECT_TRUE(strokes[1].empty());
  EXPECT_EQ(strokes[2], (Stroke{{7, 8}}));
}

}  // namespace
}  // namespace quillet::annot
