#include <gtest/gtest.h>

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

std::string stamp(std::string_view label, bool sign_here, const Box& box, const Rgb& colour,
                  std::optional<std::string> by = std::nullopt, double opacity = 1) {
  return content_of(stamp_appearance(label, sign_here, box, colour, by, opacity, {}));
}

TEST(AppearanceStamp, ApprovedAndSignHereByteForByte) {
  EXPECT_EQ(stamp("APPROVED", false, {0, 0, 123.5814, 30}, {0.13, 0.55, 0.13}),
            "0.896 0.946 0.896 rg\n"
            "0.13 0.55 0.13 RG\n"
            "2.1 w\n"
            "7.55 1.55 m 116.031 1.55 l 119.345 1.55 122.031 4.236 122.031 7.55 c 122.031 22.45 l 122.031 25.764 "
            "119.345 28.45 116.031 28.45 c 7.55 28.45 l 4.236 28.45 1.55 25.764 1.55 22.45 c 1.55 7.55 l 1.55 4.236 "
            "4.236 1.55 7.55 1.55 c h B\n"
            "BT\n"
            "0.13 0.55 0.13 rg\n"
            "/HelvB 15.6 Tf\n"
            "1 0 0 1 13.245 9.384 Tm (APPROVED) Tj\n"
            "ET\n");
  EXPECT_EQ(stamp("SIGN HERE", true, {0, 0, 136.5779, 30}, {0.85, 0.35, 0.05}),
            "0.85 0.35 0.05 rg\n"
            "0.85 0.35 0.05 RG\n"
            "2.1 w 1 j\n"
            "1.55 15 m 13.5 28.45 l 135.028 28.45 l 135.028 1.55 l 13.5 1.55 l h B\n"
            "BT\n"
            "1 1 1 rg\n"
            "/HelvB 15.6 Tf\n"
            "1 0 0 1 24.882 9.384 Tm (SIGN HERE) Tj\n"
            "ET\n");
}

TEST(AppearanceStamp, SizesFollowTheHeight) {
  EXPECT_NE(stamp("A", false, {0, 0, 100, 10}, {0, 0, 0}).find("\n1 w\n"), std::string::npos);
  EXPECT_NE(stamp("A", false, {0, 0, 100, 50}, {0, 0, 0}).find("\n3 w\n"), std::string::npos);
  // The corner radius stops at 8 from a height of 40: the path starts at L + 8.
  EXPECT_NE(stamp("A", false, {0, 0, 200, 60}, {0, 0, 0}).find("\n10 2 m "), std::string::npos);

  const std::string dynamic = stamp("REVISED", false, {0, 0, 150, 42}, {0.1, 0.3, 0.7}, "By Ann at 10:00");
  EXPECT_NE(dynamic.find("/HelvB 21 Tf\n"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find(" 20.16 Tm (REVISED) Tj\n/Helv 9.24 Tf\n"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find(" 7.56 Tm (By Ann at 10:00) Tj\nET\n"), std::string::npos) << dynamic;
}

TEST(AppearanceStamp, TooWideTextLeavesTwoPointsEachSide) {
  // Box style: lw 2.1, text area from 4.2, width 100 - 4.2 - 4.2 = 91.6.
  const std::string wide = stamp("WWWWWWWWWWWWWWWWWWWW", false, {0, 0, 100, 30}, {0, 0, 0}, "(by) \\ WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  double size = 0, x = 0, by_size = 0, by_x = 0;
  ASSERT_EQ(std::sscanf(wide.substr(wide.find("/HelvB ")).c_str(), "/HelvB %lf Tf\n1 0 0 1 %lf", &size, &x), 2);
  EXPECT_NEAR(x, 4.2 + 2, 0.001);
  EXPECT_NEAR(size, 87.6 / (20 * 0.944 * 1.12) , 0.001);
  EXPECT_NE(wide.find("(\\(by\\) \\\\ WWWW"), std::string::npos) << wide;
  ASSERT_EQ(std::sscanf(wide.substr(wide.find("/Helv ")).c_str(), "/Helv %lf Tf\n1 0 0 1 %lf", &by_size, &by_x), 2);
  EXPECT_NEAR(by_x, 4.2 + 2, 0.001);
  EXPECT_LT(by_size, 0.22 * 30);
}

TEST(AppearanceStamp, OpacityFontsAndResources) {
  cos::Dictionary resources;
  resources.insert("ExtGState", cos::Object(*opacity_gstate(0.5, false)));
  const cos::Stream s = stamp_appearance("DRAFT \u0416", false, {0, 0, 80, 30}, {1, 0, 0}, std::nullopt, 0.5, resources);
  const std::string content = content_of(s);
  EXPECT_EQ(content.rfind("/GS0 gs\n", 0), 0u);
  EXPECT_NE(content.find("(DRAFT ?) Tj"), std::string::npos);
  EXPECT_EQ(stamp("A", false, {0, 0, 80, 30}, {0, 0, 0}).find("/GS0"), std::string::npos);
  EXPECT_EQ(numbers_of(s.dict, "BBox"), (std::vector<double>{0, 0, 80, 30}));
  EXPECT_EQ(*s.dict.get("Resources")->as_dict(),
            pdf_dict("<< /ExtGState << /GS0 << /Type /ExtGState /CA 0.5 /ca 0.5 >> >> /Font << "
                     "/HelvB << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >> "
                     "/Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>"));
}

}  // namespace
}  // namespace quillet::annot::appearance
