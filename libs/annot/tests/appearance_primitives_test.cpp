#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "annot/appearance.hpp"
#include "appearance_support.hpp"

namespace quillet::annot::appearance {
namespace {

using test_support::content_of;
using test_support::numbers_of;
using test_support::pdf_dict;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

TEST(AppearanceColourOps, NumbersThroughTheOneFormatUnclamped) {
  EXPECT_EQ(fill_colour_op({1, 0.82, 0}), "1 0.82 0 rg\n");
  EXPECT_EQ(fill_colour_op({0.00049, -0.0002, 1.23456}), "0 0 1.235 rg\n");
  EXPECT_EQ(stroke_colour_op({0.13, 0.55, 0.13}), "0.13 0.55 0.13 RG\n");
}

TEST(AppearanceCircles, IconCircleAndEllipseUseTheirOwnConstants) {
  EXPECT_EQ(circle_path(10, 8.5).substr(0, 43), "18.5 10 m 18.5 14.695 14.695 18.5 10 18.5 c");
  // The Key icon's first circle, whole.
  EXPECT_EQ(circle_path(5.5, 4.5),
            "10 10 m 10 12.485 7.985 14.5 5.5 14.5 c 3.015 14.5 1 12.485 1 10 c 1 7.515 3.015 5.5 5.5 5.5 c "
            "7.985 5.5 10 7.515 10 10 c h\n");
  const auto e = lines_of(ellipse_path(0, 0, 20, 10));
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0], "20 5 m");
  EXPECT_EQ(e[1], "20 7.761 15.523 10 10 10 c");
  EXPECT_EQ(e[5], "h");
}

// The control points of the scallops on the square's bottom edge (y = 0).
std::vector<double> bottom_edge_control_ys(const std::string& cloud) {
  std::vector<double> ys;
  for (const std::string& line : lines_of(cloud)) {
    if (line.size() < 2 || line.substr(line.size() - 2) != " c") continue;
    double x1, y1, x2, y2, x, y;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf", &x1, &y1, &x2, &y2, &x, &y) != 6) {
      ADD_FAILURE() << line;
      continue;
    }
    if (std::fabs(y) < 1e-9 && x > 0 && x < 100) ys.push_back(y1);
  }
  return ys;
}

TEST(AppearanceCloud, ScallopsBulgeOutwardsWhicheverTheWinding) {
  const std::vector<Point> anticlockwise{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const std::vector<Point> clockwise{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  for (const auto& square : {anticlockwise, clockwise}) {
    const auto ys = bottom_edge_control_ys(cloud_border(square, 6));
    ASSERT_FALSE(ys.empty());
    for (double y : ys) EXPECT_LT(y, 0);
  }
}

TEST(AppearanceCloud, ScallopCountsPerEdge) {
  // r = 6 along 100 units: round(100 / 12) = 8 scallops of chord 12.5.
  const std::vector<Point> two{{0, 0}, {100, 0}};
  const auto lines = lines_of(cloud_border(two, 6));
  ASSERT_EQ(lines.size(), 1u + 8 + 8 + 1);
  EXPECT_EQ(lines[0], "0 0 m");
  EXPECT_EQ(lines[1], "0 -8.333 12.5 -8.333 12.5 0 c");
  EXPECT_EQ(lines.back(), "h");

  // A tiny edge draws nothing; both edges of this pair are below 1e-6.
  const std::vector<Point> tiny{{0, 0}, {0.0000005, 0}};
  EXPECT_EQ(cloud_border(tiny, 6), "0 0 m\nh\n");

  // A long edge with a tiny radius: the perimeter floor keeps it near 20000
  // scallops in all, and no edge passes 10000.
  const std::vector<Point> long_edge{{0, 0}, {1e6, 0}};
  EXPECT_EQ(lines_of(cloud_border(long_edge, 0.001)).size(), 1u + 10000 + 10000 + 1);

  const std::vector<Point> one{{5, 7}};
  EXPECT_EQ(cloud_border(one, 6), "5 7 m\nh\n");
  EXPECT_EQ(cloud_border({}, 6), "h\n");
}

TEST(AppearanceOpacity, ExtGStateOnlyWhenSeeThroughOrMultiplied) {
  EXPECT_FALSE(opacity_gstate(1, false));
  const auto multiply = opacity_gstate(1, true);
  ASSERT_TRUE(multiply);
  EXPECT_EQ(*multiply, pdf_dict("<< /GS0 << /Type /ExtGState /BM /Multiply /CA 1.0 /ca 1.0 >> >>"));
  const auto half = opacity_gstate(0.5, false);
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, pdf_dict("<< /GS0 << /Type /ExtGState /CA 0.5 /ca 0.5 >> >>"));
}

TEST(AppearanceBorder, WidthAndDashFromBsElseBorder) {
  const struct {
    const char* dict;
    double width;
    const char* dash;
  } cases[] = {
      {"<< >>", 1, ""},
      {"<< /BS << /W 0 >> >>", 0, ""},
      {"<< /BS << /S /D >> >>", 1, "[3] 0 d\n"},
      {"<< /BS << /W 2 >> /Border [0 0 5 [4 2]] >>", 2, ""},
      {"<< /BS << /W /Thick >> /Border [0 0 5] >>", 1, ""},
      {"<< /Border [0 0 2 [4 2]] >>", 2, "[4 2] 0 d\n"},
      {"<< /Border [0 0 2 [0 0]] >>", 2, ""},
      {"<< /Border [0 0 -3] >>", 1, ""},
      {"<< /Border [0 0 2 [4 -1]] >>", 2, ""},
      {"<< /Border [0 0 /X [1.5 2]] >>", 1, "[1.5 2] 0 d\n"},
      {"<< /BS << /S /D /D [] >> >>", 1, ""},
      {"<< /BS << /S /D /D 3 >> >>", 1, ""},
      {"<< /BS << /S /S /D [2] >> /Border [0 0 1 [5]] >>", 1, ""},
      {"<< /BS 4 0 R /Border [0 0 3] >>", 3, ""},
  };
  for (const auto& c : cases) {
    const cos::Dictionary d = pdf_dict(c.dict);
    EXPECT_EQ(border_width(d), c.width) << c.dict;
    EXPECT_EQ(border_style(d), c.dash) << c.dict;
  }
  std::string many = "<< /BS << /S /D /D [";
  for (int i = 0; i < 65; ++i) many += " 1";
  EXPECT_EQ(border_style(pdf_dict(many + "] >> >>")), "");
}

TEST(AppearanceFormXObject, DictionaryInOrderAndFlateContent) {
  cos::Dictionary resources;
  resources.insert("Font", helv_font_resources());
  const cos::Stream s = form_xobject({0, 0, 20, 20}, "0 g\n", resources);
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.dict) keys.push_back(k);
  const std::vector<std::string> head(keys.begin(), keys.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{"Type", "Subtype", "FormType", "BBox", "Resources"}));
  EXPECT_TRUE(s.dict.get("Filter")->is_name("FlateDecode"));
  EXPECT_TRUE(s.dict.get("BBox")->as_array()->at(2).is_real());
  EXPECT_EQ(numbers_of(s.dict, "BBox"), (std::vector<double>{0, 0, 20, 20}));
  EXPECT_EQ(*s.dict.get("Resources")->as_dict(),
            pdf_dict("<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                     "/WinAnsiEncoding >> >> >>"));
  EXPECT_EQ(content_of(s), "0 g\n");
}

}  // namespace
}  // namespace quillet::annot::appearance
