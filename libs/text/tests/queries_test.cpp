// Queries over page text: ranges, rectangles, search, hit tests, words,
// area selections.

#include <gtest/gtest.h>

#include <limits>

#include "text/page_text.hpp"
#include "text_fixture.hpp"

using namespace quillet::text;

namespace {

// Glyphs of `text` (ASCII, or one UTF-8 character per glyph when utf8) set
// from x on line `line`; a blank marks a word space before the next glyph.
struct PageBuilder {
  PageText page;
  PageBuilder& line(std::string_view text, float x, float y, uint32_t line_no, float advance = 6) {
    bool space = false;
    for (size_t i = 0; i < text.size();) {
      const size_t len = quillet::text::testing::char_length(text[i]);
      if (text[i] == ' ') {
        space = true;
      } else {
        TextGlyph g;
        g.text = std::string(text.substr(i, len));
        g.bbox = {x, y, x + advance * 0.9f, y + 10};
        float q[8] = {x, y + 10, x + advance * 0.9f, y + 10, x + advance * 0.9f, y, x, y};
        std::copy(q, q + 8, g.quad);
        page.glyphs.push_back(g);
        page.lines.push_back(line_no);
        page.space_before.push_back(space);
        space = false;
      }
      x += advance;
      i += len;
    }
    return *this;
  }
};

TEST(PageTextQueries, TextAndRectanglesOfRanges) {
  PageText p = PageBuilder().line("ab cd", 10, 10, 0).line("ef", 10, 30, 1).page;
  EXPECT_EQ(p.text_range(0, 6), "ab cd\nef");
  EXPECT_EQ(p.text_range(1, 3), "b c");
  EXPECT_EQ(p.text_range(5, 3), "");
  EXPECT_EQ(p.text_range(3, 100), "d\nef");
  auto rects = p.range_rects(1, 6);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (Rect{16, 10, 10 + 24 + 5.4f, 20}));
  EXPECT_EQ(rects[1], (Rect{10, 30, 21.4f, 40}));
  const uint64_t list[] = {0, 1, 3, 4, 99, 5};
  EXPECT_EQ(p.glyph_list_rects(list).size(), 3u);  // 0-1, 3, 4; the walk ends at 99
  const uint64_t joined[] = {0, 1, 3};
  EXPECT_EQ(p.glyph_list_text(joined), "ab d");
  const uint64_t spaced[] = {1, 2};
  EXPECT_EQ(p.glyph_list_text(spaced), "b c");
}

TEST(PageTextQueries, FindFoldsCaseAndCrossesLines) {
  PageText p = PageBuilder()
                   .line("Hello \u0130stanbul and", 10, 10, 0)
                   .line("ISTANBUL \u039f\u0394\u039f\u03a3 end", 10, 30, 1)
                   .page;
  auto hits = p.find("istanbul", false, false, 10);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], (GlyphRange{5, 13}));
  EXPECT_EQ(hits[1], (GlyphRange{16, 24}));
  EXPECT_EQ(p.find("\u03bf\u03b4\u03bf\u03c2", false, false, 10).size(), 1u);
  EXPECT_EQ(p.find("HELLO", true, false, 10).size(), 0u);
  // A phrase across the line break, with extra blanks in the query.
  auto phrase = p.find("and   istanbul", false, false, 10);
  ASSERT_EQ(phrase.size(), 1u);
  EXPECT_EQ(phrase[0], (GlyphRange{13, 24}));
  EXPECT_EQ(p.find("istanbul", false, false, 1).size(), 1u);
  EXPECT_TRUE(p.find("istanbul", false, false, 0).empty());
  EXPECT_TRUE(p.find(" \t ", false, false, 10).empty());
}

TEST(PageTextQueries, WholeWordSkipsPartsOfWords) {
  PageText p = PageBuilder().line("aaa aa", 10, 10, 0).page;
  // "aa" inside "aaa" is rejected twice; the later whole word is found.
  auto hits = p.find("aa", false, true, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], (GlyphRange{3, 5}));
  EXPECT_EQ(p.find("aa", false, false, 10).size(), 2u);
}

TEST(PageTextQueries, FoldForSearch) {
  EXPECT_EQ(fold_for_search("I\u0130\u0131i"), "iiii");
  EXPECT_EQ(fold_for_search("\u03a3\u03c2\u03c3"), "\u03c3\u03c3\u03c3");
  EXPECT_EQ(fold_for_search("ABC\u00c9\u00a9"), "abc\u00e9\u00a9");
}

TEST(PageTextQueries, GlyphAtAndWordRange) {
  PageText p = PageBuilder().line("one two", 10, 10, 0).line("three", 10, 40, 1).page;
  EXPECT_EQ(p.glyph_at(11, 15), 0u);
  EXPECT_EQ(p.glyph_at(41, 15), 4u);  // "w"
  // Outside every quad: vertical distance weighs three times as much.
  EXPECT_EQ(p.glyph_at(200, 15), 5u);
  EXPECT_EQ(p.glyph_at(11, 28), 0u);  // 8 below line 0, 12 above line 1
  EXPECT_FALSE(PageText{}.glyph_at(0, 0));
  // Overlapping quads: the nearer centre wins.
  PageText overlap = PageBuilder().line("a", 10, 10, 0, 20).line("b", 14, 10, 0, 20).page;
  EXPECT_EQ(overlap.glyph_at(15, 15), 0u);
  EXPECT_EQ(overlap.glyph_at(27, 15), 1u);

  EXPECT_EQ(p.word_range(4), (std::pair<uint64_t, uint64_t>{3, 5}));
  EXPECT_EQ(p.word_range(0), (std::pair<uint64_t, uint64_t>{0, 2}));
  EXPECT_EQ(p.word_range(6), (std::pair<uint64_t, uint64_t>{6, 10}));
  EXPECT_FALSE(p.word_range(11));
}

TEST(PageTextQueries, GlyphsInRectInAnyCornerOrder) {
  PageText p = PageBuilder().line("abc", 10, 10, 0).line("def", 10, 30, 1).page;
  const std::vector<uint64_t> expected = {1, 2, 4, 5};
  EXPECT_EQ(p.glyphs_in_rect({15, 5, 40, 45}), expected);
  EXPECT_EQ(p.glyphs_in_rect({40, 45, 15, 5}), expected);
}

TEST(PageTextQueries, TabularText) {
  // Two table rows, each cell its own page-text line.
  PageText table =
      PageBuilder().line("Name", 10, 10, 0).line("Age", 100, 10, 1).line("Ann", 10, 30, 2).line("42", 100, 31, 3).page;
  std::vector<uint64_t> all(table.glyphs.size());
  for (uint64_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(table.tabular_text(all), "Name\tAge\nAnn\t42");
  // Selection order does not decide the order within a row.
  std::vector<uint64_t> reversed = {4, 5, 6, 0, 1, 2, 3};
  EXPECT_EQ(table.tabular_text(reversed), "Name\tAge");
  EXPECT_EQ(table.area_text(all), table.tabular_text(all));
  EXPECT_EQ(table.tabular_text(std::vector<uint64_t>{}), "");

  // Rows whose pieces all hold Hebrew read right to left.
  PageText hebrew = PageBuilder().line("\u05d0\u05d1", 10, 10, 0).line("\u05d2", 100, 10, 1).page;
  EXPECT_EQ(hebrew.tabular_text(std::vector<uint64_t>{0, 1, 2}), "\u05d2\t\u05d0\u05d1");
  PageText mixed = PageBuilder().line("\u05d0\u05d1", 10, 10, 0).line("x", 100, 10, 1).page;
  EXPECT_EQ(mixed.tabular_text(std::vector<uint64_t>{0, 1, 2}), "\u05d0\u05d1\tx");

  // A baseline turned more than 0.15 gives the pieces one per line.
  PageText rotated = table;
  rotated.glyphs[5].direction[0] = 0.98f;
  rotated.glyphs[5].direction[1] = 0.16f;
  EXPECT_EQ(rotated.tabular_text(all), "Name\nAge\nAnn\n42");
  rotated.glyphs[5].direction[1] = 0.15f;
  EXPECT_EQ(rotated.tabular_text(all), "Name\tAge\nAnn\t42");
}

TEST(PageTextQueries, DisplaySpaceAndPdfSpace) {
  // Page box (10, 20)-(210, 320); displayed 200 x 300, or 300 x 200 when turned.
  struct Case {
    uint16_t rotation;
    float x, y;  // expected PDF point of the display origin
  };
  for (Case c : {Case{0, 10, 320}, Case{90, 10, 20}, Case{180, 210, 20}, Case{270, 210, 320}}) {
    bool turned = c.rotation == 90 || c.rotation == 270;
    PageFrame f{{10, 20, 210, 320}, turned ? 300.0f : 200.0f, turned ? 200.0f : 300.0f, c.rotation};
    OptionalPoint pdf = normalized_to_pdf(f, {0.0f, 0.0f});
    EXPECT_EQ(pdf, (OptionalPoint{c.x, c.y})) << c.rotation;
    EXPECT_EQ(pdf_to_normalized(f, pdf, 0), (OptionalPoint{0.0f, 0.0f})) << c.rotation;
  }
  PageFrame upright{{0, 0, 100, 200}, 100, 200, 0};
  // An absent or infinite coordinate leaves the coordinate derived from it absent.
  EXPECT_EQ(normalized_to_pdf(upright, {std::nullopt, 50.0f}), (OptionalPoint{std::nullopt, 150.0f}));
  PageFrame turned{{0, 0, 100, 200}, 200, 100, 90};
  EXPECT_EQ(normalized_to_pdf(turned, {std::numeric_limits<float>::infinity(), 50.0f}),
            (OptionalPoint{50.0f, std::nullopt}));
  auto quad = normalized_rect_to_pdf(upright, {10, 20, 30, 40});
  const double expected[8] = {10, 180, 30, 180, 10, 160, 30, 160};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(quad[k], expected[k], 1e-4);
  // Fractions are clamped to the page.
  EXPECT_EQ(pdf_to_normalized(upright, {-50.0f, 100.0f}, 0), (OptionalPoint{0.0f, 0.5f}));
  EXPECT_EQ(pdf_to_normalized(upright, {25.0f, 50.0f}, 90), (OptionalPoint{0.25f, 0.25f}));
}

}  // namespace
