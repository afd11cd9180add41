// Reading order of one group of glyphs: duplicates, lines, columns, glyph
// order, word spaces, right-to-left lines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/layout.hpp"
#include "text_fixture.hpp"

using namespace quillet::text;
using quillet::text::testing::add_word;
using quillet::text::testing::joined;

namespace {

std::string read(const std::vector<LayoutGlyph>& in) { return joined(in, layout_text(in)); }

TEST(Layout, EmptyAndSingleGlyph) {
  LayoutOrder empty = layout_text({});
  EXPECT_TRUE(empty.order.empty() && empty.lines.empty() && empty.space_before.empty());
  std::vector<LayoutGlyph> one;
  add_word(one, "a", 10, 10);
  LayoutOrder o = layout_text(one);
  EXPECT_EQ(o.order, std::vector<uint64_t>{0});
  EXPECT_EQ(o.lines, std::vector<uint32_t>{0});
  EXPECT_EQ(o.space_before, std::vector<uint8_t>{0});
}

TEST(Layout, LinesAndWordSpaces) {
  std::vector<LayoutGlyph> in;
  add_word(in, "Hello world", 50, 100);
  add_word(in, "second line", 50, 112);
  LayoutOrder o = layout_text(in);
  EXPECT_EQ(joined(in, o), "Hello world\nsecond line");
  EXPECT_EQ(o.lines.front(), 0u);
  EXPECT_EQ(o.lines.back(), 1u);
}

TEST(Layout, DuplicatesAreDropped) {
  // Fake bold: each glyph drawn twice in a row.
  std::vector<LayoutGlyph> bold;
  for (int i = 0; i < 4; ++i) {
    add_word(bold, std::string(1, "bold"[i]), 50 + 6.0f * i, 100);
    add_word(bold, std::string(1, "bold"[i]), 50.3f + 6.0f * i, 100.2f);
  }
  EXPECT_EQ(read(bold), "bold");

  // A word of six glyphs drawn again right after itself.
  std::vector<LayoutGlyph> twice;
  add_word(twice, "Stream", 50, 100);
  add_word(twice, "Stream", 50, 100);
  EXPECT_EQ(read(twice), "Stream");

  // A word drawn again later in the content, at nearly the same place.
  std::vector<LayoutGlyph> later;
  add_word(later, "Hello", 50, 100);
  add_word(later, "other", 50, 140);
  add_word(later, "Hello", 50.5f, 100.5f);
  EXPECT_EQ(read(later), "Hello\nother");

  // Outside the tolerance (0.2 x height) both copies stay.
  std::vector<LayoutGlyph> apart;
  add_word(apart, "ab", 50, 100);
  add_word(apart, "zz", 50, 130);
  add_word(apart, "ab", 50, 102);
  EXPECT_EQ(layout_text(apart).order.size(), 6u);
}

TEST(Layout, ChunksDrawnRightPartFirstJoinLeftToRight) {
  std::vector<LayoutGlyph> in;
  add_word(in, "world", 86, 100);
  add_word(in, "Hello", 50, 100);
  EXPECT_EQ(read(in), "Hello world");
}

TEST(Layout, TwoColumnsReadColumnByColumn) {
  std::vector<LayoutGlyph> in;
  // Drawn row by row across both columns, as some producers do.
  const float left_y[] = {100, 112, 124, 146, 158, 170};
  const float right_y[] = {100, 112, 124, 136, 158, 170};
  for (int i = 0; i < 6; ++i) {
    add_word(in, "left " + std::to_string(i) + " text of the column", 50, left_y[i]);
    add_word(in, "right " + std::to_string(i) + " text of the column", 300, right_y[i]);
  }
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "left " + std::to_string(i) + " text of the column\n";
  for (int i = 0; i < 6; ++i) expected += "right " + std::to_string(i) + " text of the column" + (i < 5 ? "\n" : "");
  EXPECT_EQ(read(in), expected);
}

TEST(Layout, DotLeadersDoNotSetTheReferenceGap) {
  std::vector<LayoutGlyph> in;
  // Letters 0.6 apart, a word gap of 2.6, then 30 dots 3 apart.
  add_word(in, "Intro", 50, 100);
  add_word(in, "part", 50 + 5 * 6 + 2, 100);
  float x = 50 + 9 * 6 + 2 + 4;
  for (int i = 0; i < 30; ++i, x += 4) {
    LayoutGlyph dot;
    dot.text = ".";
    dot.rect = {x, 100, x + 1, 110};
    in.push_back(dot);
  }
  add_word(in, "5", x + 2, 100);
  std::string text = read(in);
  EXPECT_EQ(text.substr(0, 11), "Intro part ");
}

TEST(Layout, WordSpacesFollowTheSizeOfTheirGlyphs) {
  // A formula whose gaps are mostly spaces (a relation's 0.28 em, a comma's
  // thin 0.17 em): a quantile of its gaps would be a space itself.
  std::vector<LayoutGlyph> formula;
  float x = 50;
  for (auto [t, gap] :
       {std::pair{"X", 2.8f}, {"=", 2.8f}, {"R", 0.0f}, {",", 1.7f}, {"a", 2.8f}, {"~", 2.8f}, {"b", 0.0f}}) {
    LayoutGlyph g;
    g.text = t;
    g.rect = {x, 100, x + 5, 110};
    formula.push_back(g);
    x += 5 + gap;
  }
  EXPECT_EQ(read(formula), "X = R, a ~ b");

  // Letter-spaced capitals (0.3 em between letters) still read as words.
  std::vector<LayoutGlyph> tracked;
  add_word(tracked, "TRACKED TEXT", 50, 100, 9);
  for (auto& g : tracked) g.rect.x1 = g.rect.x0 + 6;
  EXPECT_EQ(read(tracked), "TRACKED TEXT");

  // A glyph three times the text's size on the line (a large operator)
  // does not swallow the text's word spaces of 0.33 em.
  std::vector<LayoutGlyph> tall;
  LayoutGlyph big;
  big.text = "\u2211";
  big.rect = {40, 90, 60, 120};
  tall.push_back(big);
  add_word(tall, "of all x", 63, 100, 3);
  EXPECT_EQ(read(tall), "\u2211 of all x");

  // An exponent and an index a slanted letter's overhang away (0.14 of the
  // letter's size, 0.19 of their own) belong to it; a word space after them
  // still counts.
  auto glyph = [](const char* t, float x0, float y0, float x1, float y1) {
    LayoutGlyph g;
    g.text = t;
    g.rect = {x0, y0, x1, y1};
    return g;
  };
  std::vector<LayoutGlyph> scripts = {glyph("F", 50, 100, 57, 110.9f),    glyph("\u2212", 58.5f, 97.8f, 65, 105.7f),
                                      glyph("1", 65, 97.8f, 69, 105.7f),  glyph("x", 72, 100, 77, 110.9f),
                                      glyph("0", 78.5f, 104, 83, 111.9f), glyph("=", 86, 100, 93, 110.9f)};
  EXPECT_EQ(read(scripts), "F\u22121 x0 =");
}

TEST(Layout, EastAsianAndComplexScriptsGetNoSpaceForSmallGaps) {
  auto line = [](std::string_view a, std::string_view b, std::string_view c, std::string_view d, float last_gap) {
    std::vector<LayoutGlyph> in;
    float x = 0;
    for (std::string_view t : {a, b, c}) {
      LayoutGlyph g;
      g.text = std::string(t);
      g.rect = {x, 0, x + 9.5f, 10};
      in.push_back(g);
      x += 10;
    }
    LayoutGlyph g;
    g.text = std::string(d);
    g.rect = {x - 0.5f + last_gap, 0, x + 9 + last_gap, 10};
    in.push_back(g);
    return read(in);
  };
  EXPECT_EQ(line("a", "b", "c", "d", 4), "abc d");
  EXPECT_EQ(line("\u4e2d", "\u6587", "\u5b57", "\u5b57", 4), "\u4e2d\u6587\u5b57\u5b57");
  EXPECT_EQ(line("\u0e01", "\u0e02", "\u0e03", "\u0e04", 5.5f), "\u0e01\u0e02\u0e03\u0e04");
  EXPECT_EQ(line("\u0e01", "\u0e02", "\u0e03", "\u0e04", 6.5f), "\u0e01\u0e02\u0e03 \u0e04");
}

TEST(Layout, RightToLeftLineReadsFromTheRight) {
  // Drawn left to right as it appears: "12 BA" where B, A are Hebrew letters
  // read right to left, and a price "5€" that stays with its number.
  std::vector<LayoutGlyph> in;
  add_word(in, "12 \u05d1\u05d0", 50, 100);
  EXPECT_EQ(read(in), "\u05d0\u05d1 12");
  std::vector<LayoutGlyph> price;
  add_word(price, "5\u20ac \u05d1\u05d0", 50, 100);
  EXPECT_EQ(read(price), "\u05d0\u05d1 5\u20ac");
  // A line with more Latin than Hebrew keeps a left-to-right base.
  std::vector<LayoutGlyph> mixed;
  add_word(mixed, "abc \u05d1\u05d0 de", 50, 100);
  EXPECT_EQ(read(mixed), "abc \u05d0\u05d1 de");
}

TEST(Layout, ZeroWidthGlyphsSortByX) {
  std::vector<LayoutGlyph> in;
  for (auto [t, x] : {std::pair{"c", 16.0f}, {"a", 10.0f}, {"b", 13.0f}}) {
    LayoutGlyph g;
    g.text = t;
    g.rect = {x, 100, x, 110};
    in.push_back(g);
  }
  EXPECT_EQ(read(in), "abc");
}

TEST(Layout, OverlappingRunsKeepTheirOwnOrder) {
  // A second run written over the first one's place: both runs are read as
  // one unit each, the later-starting run marking a word break.
  std::vector<LayoutGlyph> in;
  add_word(in, "abcdef", 50, 100);
  add_word(in, "xyz", 52, 100.5f);
  LayoutOrder o = layout_text(in);
  EXPECT_EQ(o.order.size(), 9u);
  EXPECT_EQ(joined(in, o), "abcdef xyz");
}

TEST(Layout, NaNBoxesDoNotBreakTheLayout) {
  std::vector<LayoutGlyph> in;
  add_word(in, "ok", 50, 100);
  LayoutGlyph g;
  g.text = "n";
  float nan = std::numeric_limits<float>::quiet_NaN();
  g.rect = {nan, nan, nan, nan};
  in.push_back(g);
  LayoutOrder o = layout_text(in);
  EXPECT_EQ(o.order.size(), 3u);
}

}  // namespace
