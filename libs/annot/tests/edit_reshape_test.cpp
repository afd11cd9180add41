#include <gtest/gtest.h>

#include "annot/edit.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot {
namespace {

using testing::Fixture;
using testing::numbers;
using testing::pdf;
using testing::pdf_dict;

const EditStamp kStamp{"shape-1", std::string("D:20260101000000Z")};

TEST(ReshapeComment, ALineGetsItsPointsRectAndAppearance) {
  Fixture f;
  const cos::ObjectId plain = f.add(0, "<< /Subtype /Line /Rect [0 0 9 9] /L [0 0 9 9] /C [1 0 0] >>");
  const cos::ObjectId arrow = f.add(
      0, "<< /Subtype /Line /Rect [0 0 9 9] /L [0 0 9 9] /LE [/None /OpenArrow] /C [1 0 0] >>");
  for (uint64_t i = 0; i < 2; ++i) ASSERT_TRUE(reshape_comment(f.doc, 0, i, {{0, 0}, {100, 0}}, kStamp)) << i;

  const cos::Dictionary d = f.dict(plain);
  EXPECT_EQ(*d.get("L"), pdf("[0.0 0.0 100.0 0.0]"));
  EXPECT_EQ(numbers(d, "Rect"), (std::vector<double>{-1.5, -1.5, 101.5, 1.5}));
  EXPECT_EQ(*d.get("M"), cos::Object::string("D:20260101000000Z"));
  EXPECT_TRUE(d.contains("AP"));
  EXPECT_EQ(numbers(f.dict(arrow), "Rect"), (std::vector<double>{-10.5, -10.5, 110.5, 10.5}));
}

TEST(ReshapeComment, PolygonsAndPolylines) {
  Fixture f;
  const cos::ObjectId polygon = f.add(0, "<< /Subtype /Polygon /Rect [0 0 9 9] /Vertices [0 0 9 0 9 9] >>");
  const cos::ObjectId cloud = f.add(
      0, "<< /Subtype /Polygon /Rect [0 0 9 9] /Vertices [0 0 9 0 9 9] /BE << /S /C /I 1 >> >>");
  const cos::ObjectId polyline = f.add(0, "<< /Subtype /PolyLine /Rect [0 0 9 9] /Vertices [0 0 9 9] >>");
  const std::vector<Point> triangle{{0, 0}, {10, 0}, {10, 10}};
  ASSERT_TRUE(reshape_comment(f.doc, 0, 0, triangle, kStamp));
  ASSERT_TRUE(reshape_comment(f.doc, 0, 1, triangle, kStamp));
  ASSERT_TRUE(reshape_comment(f.doc, 0, 2, {{0, 0}, {5, 0}}, kStamp));

  EXPECT_EQ(*f.dict(polygon).get("Vertices"), pdf("[0.0 0.0 10.0 0.0 10.0 10.0]"));
  EXPECT_EQ(numbers(f.dict(polygon), "Rect"), (std::vector<double>{-1.5, -1.5, 11.5, 11.5}));
  // A cloud's scallops reach further: (1.5 + 6) x 1.5 more on every side.
  EXPECT_EQ(numbers(f.dict(cloud), "Rect"), (std::vector<double>{-12.75, -12.75, 22.75, 22.75}));
  EXPECT_EQ(numbers(f.dict(polyline), "Rect"), (std::vector<double>{-1.5, -1.5, 6.5, 1.5}));
}

TEST(ReshapeComment, RefusalsChangeNothing) {
  Fixture f;
  f.add(0, "<< /Subtype /Line /Rect [0 0 9 9] /L [0 0 9 9] >>");
  f.add(0, "<< /Subtype /Polygon /Rect [0 0 9 9] /Vertices [0 0 9 0 9 9] >>");
  f.add(0, "<< /Subtype /PolyLine /Rect [0 0 9 9] /Vertices [0 0 9 9] >>");
  f.add(0, "<< /Subtype /Line /Rect [0 0 9 9] /L [0 0 9 9] /Measure << >> >>");
  f.add(0, "<< /Subtype /Ink /Rect [0 0 9 9] >>");
  f.add(0, "<< /Subtype /Square /Rect [0 0 9 9] >>");
  f.add(0, "<< /Subtype /Line /Rect [0 0 9 9] /L [0 0 9 9] /F 128 >>");
  const std::vector<Point> many(kMaxReshapePoints + 1, Point{1, 1});
  const struct {
    uint64_t index;
    std::vector<Point> points;
    const char* text;
  } cases[] = {
      {0, {{0, 0}, {1, 1}, {2, 2}}, "a line has two ends"},
      {0, {{0, 0}, {0.5, 0}}, "invalid line (too short)"},
      {1, {{0, 0}, {10, 10}}, "invalid polygon (it needs three points)"},
      {1, {{0, 0}, {10, 0}, {20, 0}}, "invalid polygon (it needs three points)"},
      {2, {{0, 0}}, "invalid connected lines (they need two points)"},
      {3, {{0, 0}, {10, 10}}, "a measurement's points are where it measured"},
      {0, many, "at most 100000 points"},
      {4, {{0, 0}, {10, 10}}, "Ink comments have no points to move"},
      {5, {{0, 0}, {10, 10}}, "Square comments have no points to move"},
      {6, {{0, 0}, {10, 10}}, "the comment is locked"},
      {7, {{0, 0}, {10, 10}}, "there is no comment 8 on page 1"},
  };
  const auto before = testing::written(f.doc);
  for (const auto& c : cases) {
    auto reshaped = reshape_comment(f.doc, 0, c.index, c.points, kStamp);
    ASSERT_FALSE(reshaped) << c.text;
    EXPECT_EQ(error_text(reshaped.error()), c.text);
  }
  EXPECT_EQ(testing::written(f.doc), before);
}

TEST(LineEndings, ReadByKind) {
  const struct {
    const char* dict;
    std::optional<std::vector<LineEnding::Value>> endings;
  } cases[] = {
      {"<< /Subtype /Line /LE [/OpenArrow /Slash] >>", std::vector{LineEnding::OpenArrow, LineEnding::Slash}},
      {"<< /Subtype /PolyLine >>", std::vector{LineEnding::None, LineEnding::None}},
      {"<< /Subtype /Line /LE [/OpenArrow] >>", std::nullopt},
      {"<< /Subtype /Line /LE [/Foo /None] >>", std::nullopt},
      {"<< /Subtype /Line /LE /Square >>", std::nullopt},
      {"<< /Subtype /FreeText /CL [1 2 3 4] /LE /ClosedArrow >>", std::vector{LineEnding::ClosedArrow}},
      {"<< /Subtype /FreeText /CL [1 2 3 4] >>", std::vector{LineEnding::None}},
      {"<< /Subtype /FreeText /CL [1 2 3 4] /LE (Circle) >>", std::vector{LineEnding::None}},
      {"<< /Subtype /FreeText /CL [1 2 3 4] /LE /closedarrow >>", std::nullopt},
      {"<< /Subtype /FreeText /LE /ClosedArrow >>", std::nullopt},
      {"<< /Subtype /Square /LE [/None /None] >>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(line_endings(pdf_dict(c.dict)), c.endings) << c.dict;
}

}  // namespace
}  // namespace quillet::annot
