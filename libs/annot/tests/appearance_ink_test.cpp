#include <gtest/gtest.h>

#include <vector>

#include "annot/appearance.hpp"

namespace quillet::annot::appearance {
namespace {

TEST(AppearanceInk, CatmullRomSegmentsAndCurveText) {
  const std::vector<Point> three{{0, 0}, {10, 10}, {20, 0}};
  const auto segs = smooth_stroke(three);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(ink_path(three), "1.667 1.667 6.667 10 10 10 c\n13.333 10 18.333 1.667 20 0 c\n");

  const std::vector<Point> two{{0, 0}, {6, 0}};
  EXPECT_EQ(smooth_stroke(two), (std::vector<Segment>{{{1, 0}, {5, 0}, {6, 0}}}));

  const std::vector<Point> one{{3, 4}};
  EXPECT_TRUE(smooth_stroke(one).empty());
  EXPECT_EQ(ink_path(one), "");

  const std::vector<Point> same{{2, 2}, {2, 2}, {2, 2}};
  for (const Segment& s : smooth_stroke(same)) EXPECT_EQ(s, (Segment{{2, 2}, {2, 2}, {2, 2}}));
}

}  // namespace
}  // namespace quillet::annot::appearance
