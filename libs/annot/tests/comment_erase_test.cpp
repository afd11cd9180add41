#include <gtest/gtest.h>

#include <limits>

#include "annot/comments.hpp"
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

TEST(EraseInk, SplitsAStrokeAndShrinksTheRect) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(0, drawing(array({numbers({0, 0, 100, 0})}), {-2, -2, 102, 2}));
  const Point spot[] = {{50, 0}};
  auto changed = erase_ink(pdf.doc, 0, 0, spot, 10, EditStamp{});
  ASSERT_TRUE(changed) << error_text(changed.error());
  EXPECT_TRUE(*changed);
  const cos::Dictionary d = pdf.object(id);
  const auto strokes = ink_of(d);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].front(), 0);
  EXPECT_LT(strokes[0][strokes[0].size() - 2], 40.1);
  EXPECT_GT(strokes[1][0], 59.9);
  EXPECT_EQ(strokes[1][strokes[1].size() - 2], 100);
  EXPECT_EQ(numbers_of(d, "Rect"), (std::vector<double>{-1.5, -1.5, 101.5, 1.5}));
}

TEST(EraseInk, UntouchedStrokesComeBackDense) {
  Pdf pdf;
  const cos::ObjectId id = pdf.add(
      0, drawing(array({numbers({0, 0, 10, 0}), numbers({0, 50, 10, 50}), name("X")}), {0, 0, 10, 50}));
  pdf.doc.set_object(id.num, 0, [&] {
    cos::Dictionary d = pdf.object(id);
    d.insert("BS", cos::Object(dict({{"W", num(3)}})));
    return cos::Object(d);
  }());
  const Point path[] = {{-5, 50}, {15, 50}};
  ASSERT_TRUE(*erase_ink(pdf.doc, 0, 0, path, 2, EditStamp{}));
  const cos::Dictionary d = pdf.object(id);
  EXPECT_EQ(ink_of(d),
            (std::vector<std::vector<double>>{{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0}}));
  EXPECT_EQ(numbers_of(d, "Rect"), (std::vector<double>{-2.5, -2.5, 12.5, 2.5}));
}

TEST(EraseInk, MissingEverythingChangesNothing) {
  Pdf pdf;
  pdf.add(0, drawing(array({numbers({0, 0, 10, 0})}), {0, 0, 10, 1}));
  const cos::Document before = pdf.doc.clone();
  const Point far[] = {{500, 500}};
  auto changed = erase_ink(pdf.doc, 0, 0, far, 5, EditStamp{});
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_EQ(pdf.doc.changed_numbers(), before.changed_numbers());
}

TEST(EraseInk, ErasingEverythingDeletesTheDrawingWithItsReplies) {
  Pdf pdf;
  pdf.add(0, dict({{"Subtype", name("Square")}}));
  const cos::ObjectId ink = pdf.add(0, drawing(array({numbers({0, 0, 4, 0})}), {0, 0, 4, 1}));
  pdf.add(0, dict({{"Subtype", name("Text")}, {"IRT", cos::Object(ink)}}));
  const Point spot[] = {{2, 0}};
  ASSERT_TRUE(*erase_ink(pdf.doc, 0, 1, spot, 5, EditStamp{}));
  EXPECT_EQ(pdf.annots(0).size(), 1u);
}

TEST(EraseInk, Refusals) {
  Pdf pdf;
  pdf.add(0, drawing(array({numbers({0, 0, 10, 0})}), {0, 0, 10, 1}));
  pdf.add(0, dict({{"Subtype", name("Square")}}));
  pdf.add(0, dict({{"Subtype", name("Ink")}, {"F", cos::Object::integer(128)}}));
  const Point ok[] = {{0, 0}};
  const Point huge[] = {{0, 1e7}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    uint64_t index;
    std::span<const Point> path;
    double radius;
    std::string_view message;
  } cases[] = {
      {0, ok, 0, "invalid eraser path"},   {0, ok, -1, "invalid eraser path"},
      {0, ok, nan, "invalid eraser path"}, {0, {}, 1, "invalid eraser path"},
      {0, huge, 1, "invalid eraser path"}, {1, ok, 1, "only drawings can be erased"},
      {2, ok, 0, "the comment is locked"},
  };
  for (const auto& c : cases) {
    auto result = erase_ink(pdf.doc, 0, c.index, c.path, c.radius, EditStamp{});
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(error_text(result.error()), c.message);
  }
}

}  // namespace
}  // namespace quillet::annot
