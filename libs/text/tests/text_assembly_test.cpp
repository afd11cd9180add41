// Assembly of a page's items into PageText: orientation groups, sloped
// clusters, curved lines and the order of groups on the page.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "text/layout.hpp"
#include "text_fixture.hpp"

using namespace quillet::text;
using quillet::text::testing::item;
using quillet::text::testing::rotated_item;

namespace {

constexpr float kW = 400, kH = 400;

void add_line(std::vector<TextItem>& items, std::string_view text, float x, float y) {
  for (char c : text) {
    if (c != ' ') items.push_back(item(std::string(1, c), {x, y, x + 5.4f, y + 10}));
    x += 6;
  }
}

// Glyphs along a straight line at `degrees` (y downwards), starting with the
// top-left corner of the first glyph at (x, y).
void add_sloped(std::vector<TextItem>& items, std::string_view text, float x, float y, double degrees) {
  double r = degrees * std::numbers::pi / 180;
  double dx = std::cos(r), dy = std::sin(r);
  for (size_t k = 0; k < text.size(); ++k)
    items.push_back(rotated_item(std::string(1, text[k]), float(x + dx * 6 * k), float(y + dy * 6 * k), dx, dy));
}

TEST(TextAssembly, HorizontalLinesAreNumberedInOrder) {
  std::vector<TextItem> items;
  add_line(items, "first", 50, 100);
  add_line(items, "second", 50, 112);
  add_line(items, "third", 50, 124);
  PageText page = assemble_page_text(items, kW, kH);
  EXPECT_EQ(page.text(), "first\nsecond\nthird");
  EXPECT_EQ(page.lines.front(), 0u);
  EXPECT_EQ(page.lines.back(), 2u);
  EXPECT_TRUE(assemble_page_text({}, kW, kH).glyphs.empty());
}

TEST(TextAssembly, QuarterGroupsFollowEachOtherByTop) {
  std::vector<TextItem> items;
  add_line(items, "body text", 50, 200);
  // Two lines running downwards near the top: the right one is read first.
  for (auto [word, x] : {std::pair{"left", 80.0f}, {"right", 100.0f}})
    for (size_t k = 0; word[k]; ++k) items.push_back(rotated_item(std::string(1, word[k]), x, 20 + 6.0f * k, 0, 1));
  PageText page = assemble_page_text(items, kW, kH);
  EXPECT_EQ(page.text(), "right\nleft\nbody text");
}

TEST(TextAssembly, SlopedCaptionIsSlottedIntoTheReadingOrder) {
  std::vector<TextItem> items;
  add_line(items, "top line", 50, 100);
  add_line(items, "bottom line", 50, 300);
  add_sloped(items, "caption", 60, 180, 45);
  PageText page = assemble_page_text(items, kW, kH);
  EXPECT_EQ(page.text(), "top line\ncaption\nbottom line");
}

TEST(TextAssembly, CurvedLineIsReadAsOneGroup) {
  std::vector<TextItem> items;
  add_line(items, "plain", 50, 100);
  // Each glyph turned 10 degrees further, starting where the previous ended.
  double x = 50, y = 200;
  const std::string word = "curved";
  for (size_t k = 0; k < word.size(); ++k) {
    double r = 10.0 * k * std::numbers::pi / 180;
    items.push_back(rotated_item(std::string(1, word[k]), float(x), float(y), std::cos(r), std::sin(r)));
    x += 6 * std::cos(r);
    y += 6 * std::sin(r);
  }
  PageText page = assemble_page_text(items, kW, kH);
  EXPECT_EQ(page.text(), "plain\ncurved");
}

TEST(TextAssembly, AppendGroupContinuesLineNumbersAndPlacesGlyphsOnce) {
  PageText page;
  page.glyphs.resize(1);
  page.lines = {7};
  page.space_before = {0};
  std::vector<std::optional<TextGlyph>> unplaced(3);
  for (int i = 0; i < 3; ++i) unplaced[i] = TextGlyph{std::string(1, char('a' + i)), {}, {}, {1, 0}};
  append_group(page, unplaced, {0, 1, 5}, {0, 1, 1}, {0, 1, 0});
  append_group(page, unplaced, {1, 2}, {0, 0}, {0, 0});
  ASSERT_EQ(page.glyphs.size(), 4u);
  EXPECT_EQ(page.lines, (std::vector<uint32_t>{7, 8, 9, 10}));
  EXPECT_EQ(page.glyphs[3].text, "c");
  EXPECT_EQ(page.space_before, (std::vector<uint8_t>{0, 0, 1, 0}));
}

}  // namespace
