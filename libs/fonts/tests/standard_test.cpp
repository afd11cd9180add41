#include "fonts/standard.hpp"

#include <gtest/gtest.h>

using namespace quillet::fonts;

namespace {

TEST(StandardFonts, ClassifiesNames) {
  using M = StandardFontMatch;
  struct Case {
    const char* name;
    StandardFont font;
    M match;
  };
  const Case cases[] = {
      {"ArialMT", kHelvetica, M::Exact},
      {"Arial-BoldItalicMT", kHelveticaBoldOblique, M::Exact},
      {"ABCDEF+TimesNewRomanPS-BoldMT", kTimesBold, M::Exact},
      {"Times New Roman,BoldItalic", kTimesBoldItalic, M::Exact},
      {"CourierNewPSMT", kCourier, M::Exact},
      {"DejaVuSansMono-Bold", kCourierBold, M::Similar},
      {"LiberationSerif-Italic", kTimesItalic, M::Similar},
      {"Roman", kTimesRoman, M::Similar},
      {"SymbolMT", kSymbol, M::Exact},
      {"ITC Zapf Dingbats Bold", kZapfDingbats, M::Exact},
      {"Courier-Oblique", kCourierOblique, M::Exact},
      {"Helvetica-Bold", kHelveticaBold, M::Exact},
  };
  for (const auto& c : cases) {
    auto r = classify_standard_font(c.name);
    EXPECT_EQ(r.font, c.font) << c.name;
    EXPECT_EQ(r.match, c.match) << c.name;
  }
  for (const char* none : {"MicrosoftSansSerif", "Wingdings", "", "Helvetica+Bold", "Calibri"})
    EXPECT_EQ(classify_standard_font(none).match, M::None) << none;
}

TEST(StandardFonts, WidthTable) {
  EXPECT_EQ(STANDARD_WIDTHS[kHelvetica][32], 278);
  EXPECT_EQ(STANDARD_WIDTHS[kHelvetica][65], 667);
  EXPECT_EQ(STANDARD_WIDTHS[kHelvetica][97], 556);
  EXPECT_EQ(STANDARD_WIDTHS[kHelvetica][0x80], 556);
  EXPECT_EQ(STANDARD_WIDTHS[kHelvetica][0x7F], 0);
  EXPECT_EQ(STANDARD_WIDTHS[kHelvetica][0xA0], STANDARD_WIDTHS[kHelvetica][32]);
  EXPECT_EQ(STANDARD_WIDTHS[kHelveticaBold][65], 722);
  EXPECT_EQ(STANDARD_WIDTHS[kTimesRoman][32], 250);
  EXPECT_EQ(STANDARD_WIDTHS[kTimesRoman][65], 722);
  EXPECT_EQ(STANDARD_WIDTHS[kTimesRoman][97], 444);
  EXPECT_EQ(STANDARD_WIDTHS[kSymbol][0x61], 631);
  EXPECT_EQ(STANDARD_WIDTHS[kSymbol][0xA0], 750);
  EXPECT_EQ(STANDARD_WIDTHS[kZapfDingbats][32], 278);

  const size_t expected_counts[kStandardFontCount] = {218, 218, 218, 218, 218, 218, 218,
                                                      218, 218, 218, 218, 218, 189, 202};
  for (size_t f = 0; f < kStandardFontCount; ++f) {
    size_t n = 0;
    for (int c = 0; c < 256; ++c) {
      if (STANDARD_WIDTHS[f][c]) ++n;
      if (f >= kCourier && f <= kCourierBoldOblique && STANDARD_WIDTHS[f][c]) {
        EXPECT_EQ(STANDARD_WIDTHS[f][c], 600);
      }
    }
    EXPECT_EQ(n, expected_counts[f]) << f;
  }
}

}  // namespace
