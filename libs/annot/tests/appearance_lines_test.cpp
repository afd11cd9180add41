#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "annot/appearance.hpp"
#include "appearance_support.hpp"
#include "cos/text.hpp"

namespace quillet::annot::appearance {
namespace {

using test_support::pdf_dict;

std::string ending(std::string_view name, Point tip, Point other, double width) {
  std::string out;
  EXPECT_TRUE(line_ending(out, name, tip, other, width)) << name;
  return out;
}

TEST(AppearanceLineEndings, WorkedExamples) {
  EXPECT_EQ(ending("OpenArrow", {0, 0}, {100, 0}, 1), "7.794 4.5 m 0 0 l 7.794 -4.5 l S\n");
  EXPECT_EQ(ending("ClosedArrow", {0, 0}, {100, 0}, 1), "7.794 4.5 m 0 0 l 7.794 -4.5 l h B\n");
  EXPECT_EQ(ending("ROpenArrow", {0, 0}, {100, 0}, 1), "-7.794 -4.5 m 0 0 l -7.794 4.5 l S\n");
  EXPECT_EQ(ending("Square", {10, 10}, {50, 80}, 0), "7 7 6 6 re h B\n");
  EXPECT_EQ(ending("Square", {10, 10}, {-3, 0}, 0), "7 7 6 6 re h B\n");
  EXPECT_EQ(ending("Butt", {0, 0}, {0, 50}, 0), "3 0 m -3 0 l S\n");
  // Width 1: m = 9, t = 4.5; width -2 is width 0: m = 6.
  EXPECT_EQ(ending("Butt", {0, 0}, {10, 0}, 1), "0 -4.5 m 0 4.5 l S\n");
  EXPECT_EQ(ending("Butt", {0, 0}, {10, 0}, -2), "0 -3 m 0 3 l S\n");
  EXPECT_EQ(ending("Slash", {0, 0}, {10, 0}, 0), "2.121 -2.121 m -2.121 2.121 l S\n");
  EXPECT_EQ(ending("Diamond", {0, 0}, {10, 0}, 0), "3 0 m 0 3 l -3 0 l 0 -3 l h B\n");
  EXPECT_EQ(ending("Circle", {0, 0}, {10, 0}, 0), ellipse_path(-3, -3, 3, 3) + "B\n");
  EXPECT_EQ(ending("None", {0, 0}, {10, 0}, 1), "");
  EXPECT_EQ(ending("OpenArrow", {5, 5}, {5, 5}, 1), "");

  std::string out;
  EXPECT_FALSE(line_ending(out, "openarrow", {0, 0}, {1, 0}, 1));
  EXPECT_FALSE(line_ending(out, "Arrow", {0, 0}, {1, 0}, 1));
  EXPECT_FALSE(line_ending(out, "OpenArrow", {0, 0}, {INFINITY, 0}, 1));
  EXPECT_FALSE(line_ending(out, "OpenArrow", {0, 0}, {1, 0}, INFINITY));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(is_line_ending_name("RClosedArrow"));
  EXPECT_FALSE(is_line_ending_name("Slash\xff"));
}

LineGeometry geometry(std::string_view dict, Point a, Point b, double width = 1) {
  return line_geometry(pdf_dict(dict), a, b, width);
}

TEST(AppearanceLineGeometry, LeadersMoveTheLine) {
  auto g = geometry("<< /LL 20 >>", {0, 0}, {100, 0});
  EXPECT_EQ(g.start, (Point{0, 20}));
  EXPECT_EQ(g.end, (Point{100, 20}));
  EXPECT_EQ(g.leaders, (std::vector<LineSegment>{{{0, 0}, {0, 20}}, {{100, 0}, {100, 20}}}));
  EXPECT_EQ(g.segments, (std::vector<LineSegment>{{{0, 20}, {100, 20}}}));

  EXPECT_EQ(geometry("<< /LL -20 >>", {0, 0}, {100, 0}).start, (Point{0, -20}));

  g = geometry("<< /LL 20 /LLO 5 /LLE 3 >>", {0, 0}, {100, 0});
  EXPECT_EQ(g.start, (Point{0, 25}));
  EXPECT_EQ(g.leaders, (std::vector<LineSegment>{{{0, 5}, {0, 28}}, {{100, 5}, {100, 28}}}));

  for (const char* none : {"<< /LL 0 >>", "<< /LL /X >>", "<< >>"}) {
    g = geometry(none, {0, 0}, {100, 0});
    EXPECT_TRUE(g.leaders.empty()) << none;
    EXPECT_EQ(g.start, (Point{0, 0})) << none;
  }
  EXPECT_EQ(geometry("<< /LL 99999 >>", {0, 0}, {100, 0}).start, (Point{0, 14400}));
  // A zero-length line is the plain line.
  g = geometry("<< /LL 20 /Cap true /Contents (x) >>", {5, 5}, {5, 5});
  EXPECT_EQ(g.segments, (std::vector<LineSegment>{{{5, 5}, {5, 5}}}));
  EXPECT_FALSE(g.caption);
}

TEST(AppearanceLineGeometry, CaptionsCutOrLiftTheLine) {
  // A and B are 667 thousandths each: cw = 13.34, g = 8.67.
  auto g = geometry("<< /Cap true /Contents (AB) >>", {0, 0}, {100, 0});
  ASSERT_EQ(g.segments.size(), 2u);
  EXPECT_NEAR(g.segments[0].to.x, 41.33, 1e-9);
  EXPECT_NEAR(g.segments[1].from.x, 58.67, 1e-9);
  EXPECT_EQ(g.segments[1].to, (Point{100, 0}));
  ASSERT_TRUE(g.caption);
  EXPECT_EQ(g.caption->text, "AB");
  EXPECT_NEAR(g.caption->matrix[4], 50 - 6.67, 1e-9);
  EXPECT_NEAR(g.caption->matrix[5], -3.5, 1e-9);
  EXPECT_FALSE(g.caption_leader);

  g = geometry("<< /Cap true /Contents (AB) /CO [0 20] >>", {0, 0}, {100, 0});
  EXPECT_EQ(g.segments.size(), 1u);
  EXPECT_NEAR(g.caption->matrix[5], 16.5, 1e-9);
  ASSERT_TRUE(g.caption_leader);
  EXPECT_EQ(*g.caption_leader, (LineSegment{{50, 0}, {50, 16}}));

  g = geometry("<< /Cap true /Contents (AB) /CP /Top /CO [0 20] >>", {0, 0}, {100, 0}, 2);
  EXPECT_EQ(g.segments.size(), 1u);
  EXPECT_NEAR(g.caption->matrix[5], 23, 1e-9);
  EXPECT_FALSE(g.caption_leader);
  EXPECT_NEAR(geometry("<< /Cap true /Contents (AB) /CP /Top >>", {0, 0}, {100, 0}, 2).caption->matrix[5], 3, 1e-9);

  // Right to left: the caption still reads left to right.
  g = geometry("<< /Cap true /Contents (AB) >>", {100, 0}, {0, 0});
  EXPECT_EQ((std::array<double, 4>{g.caption->matrix[0], g.caption->matrix[1], g.caption->matrix[2],
                                   g.caption->matrix[3]}),
            (std::array<double, 4>{1, 0, 0, 1}));

  // Wider than the line: nothing left to stroke.
  EXPECT_TRUE(geometry("<< /Cap true /Contents (WWWWWWWWWW) >>", {0, 0}, {20, 0}).segments.empty());
  // No caption text: one segment.
  g = geometry("<< /Cap true /Contents () >>", {0, 0}, {100, 0});
  EXPECT_EQ(g.segments.size(), 1u);
  EXPECT_FALSE(g.caption);
}

}  // namespace
}  // namespace quillet::annot::appearance
