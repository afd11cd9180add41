// Accents drawn as glyphs of their own are joined to the letter they sit on.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../src/text_diacritics.hpp"
#include "pdf_fixture.hpp"
#include "text/text_device.hpp"

using namespace quillet::interpreter;
using namespace quillet::text;
using namespace quillet::interpreter::testing;

namespace {

// One glyph as the text device makes it: an em box of `size` from 0.2 em
// below the baseline to 0.8 em above it, `advance` long, its baseline
// starting at (x, y) and running along `degrees` (y downwards, so 90 runs
// down the page).
TextGlyph glyph(std::string text, float x, float y, float advance, float size = 10, double degrees = 0) {
  const double r = degrees * std::numbers::pi / 180;
  const double dx = std::cos(r), dy = std::sin(r);
  const double ux = dy, uy = -dx;  // towards the top of the glyph
  TextGlyph g;
  g.text = std::move(text);
  g.direction[0] = float(dx);
  g.direction[1] = float(dy);
  const double below = 0.2 * size, above = 0.8 * size;
  const double pts[4][2] = {{-below, 0}, {-below, advance}, {above, advance}, {above, 0}};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    const double px = x + dx * pts[k][1] + ux * pts[k][0], py = y + dy * pts[k][1] + uy * pts[k][0];
    g.quad[2 * k] = float(px);
    g.quad[2 * k + 1] = float(py);
    x0 = std::min(x0, float(px));
    x1 = std::max(x1, float(px));
    y0 = std::min(y0, float(py));
    y1 = std::max(y1, float(py));
  }
  g.bbox = {x0, y0, x1, y1};
  return g;
}

struct Placed {
  TextGlyph glyph;
  uint32_t line = 0;
  uint8_t space = 0;
};

PageText page_of(std::vector<Placed> placed) {
  PageText page;
  for (auto& p : placed) {
    page.glyphs.push_back(std::move(p.glyph));
    page.lines.push_back(p.line);
    page.space_before.push_back(p.space);
  }
  return page;
}

// Texts of the glyphs, one per element.
std::vector<std::string> texts(const PageText& page) {
  std::vector<std::string> out;
  for (const auto& g : page.glyphs) out.push_back(g.text);
  return out;
}

struct Case {
  const char* name;
  std::vector<Placed> page;
  std::vector<std::string> expected;
};

TEST(TextDiacritics, AccentsJoinTheLetterTheyAreDrawnOn) {
  const std::vector<Case> cases = {
      // The acute centred over the e, after it and (TeX's order) before it.
      {"acute after e", {{glyph("e", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4)}}, {"\u00E9"}},
      {"acute before e", {{glyph("\u00B4", 10.5f, 50, 4)}, {glyph("e", 10, 50, 5)}}, {"\u00E9"}},
      {"modifier acute", {{glyph("e", 10, 50, 5)}, {glyph("\u02CA", 10.5f, 50, 4)}}, {"\u00E9"}},
      {"cedilla on the baseline under c", {{glyph("c", 10, 50, 5)}, {glyph("\u00B8", 11, 50, 3)}}, {"\u00E7"}},
      {"ogonek lowered", {{glyph("a", 10, 50, 5)}, {glyph("\u02DB", 11, 52, 3)}}, {"\u0105"}},
      // No precomposed X with tilde: base and mark stay two code points.
      {"tilde raised over X", {{glyph("\u02DC", 11, 47.5f, 5)}, {glyph("X", 10, 50, 8)}}, {"X\u0303"}},
      {"tilde over gamma", {{glyph("\u02DC", 10.2f, 50, 5.4f)}, {glyph("\u03B3", 10, 50, 5.6f)}}, {"\u03B3\u0303"}},
      {"ascii caret over e", {{glyph("e", 10, 50, 5)}, {glyph("^", 10.5f, 50, 4)}}, {"\u00EA"}},
      // TeX's negationslash is a combining long solidus drawn over any symbol.
      {"negated equals", {{glyph("=", 10, 50, 8)}, {glyph("\u0338", 10, 50, 8)}}, {"\u2260"}},
      {"combining mark over a digit", {{glyph("\u0338", 10, 50, 5)}, {glyph("1", 10, 50, 5)}}, {"1\u0338"}},
      // Nested accents as TeX draws them: the outer (raised) one first.
      {"macron over dieresis before u",
       {{glyph("\u00AF", 10.5f, 48, 4)}, {glyph("\u00A8", 10.5f, 50, 4)}, {glyph("u", 10, 50, 5)}},
       {"\u01D6"}},
      {"dieresis then macron after u",
       {{glyph("u", 10, 50, 5)}, {glyph("\u00A8", 10.5f, 50, 4)}, {glyph("\u00AF", 10.5f, 48, 4)}},
       {"\u01D6"}},
      {"marks on both sides of the letter",
       {{glyph("\u00B4", 10.5f, 50, 4)}, {glyph("a", 10, 50, 5)}, {glyph("\u00B8", 11, 50, 3)}},
       {"\u00E1\u0327"}},
      // Overlapping letters, the accent over both: the nearer one takes it.
      {"nearer letter after",
       {{glyph("a", 10, 50, 5)}, {glyph("\u00B4", 12.5f, 50, 4)}, {glyph("e", 13, 50, 5)}},
       {"a", "\u00E9"}},
      {"nearer letter before",
       {{glyph("a", 10, 50, 5)}, {glyph("\u00B4", 11.5f, 50, 4)}, {glyph("e", 13, 50, 5)}},
       {"\u00E1", "e"}},
      // The dot of a dotless i is what the accent replaces.
      {"acute over dotless i", {{glyph("\u0131", 10, 50, 3)}, {glyph("\u00B4", 10, 50, 3)}}, {"\u00ED"}},
      {"cedilla under dotless i", {{glyph("\u0131", 10, 50, 3)}, {glyph("\u00B8", 10, 50, 3)}}, {"\u0131\u0327"}},
      // Text running down the page: its top faces +x.
      {"turned 90 degrees, accent raised",
       {{glyph("e", 50, 10, 5, 10, 90)}, {glyph("\u00B4", 52, 10.5f, 4, 10, 90)}},
       {"\u00E9"}},
      {"turned 90 degrees, accent lowered",
       {{glyph("e", 50, 10, 5, 10, 90)}, {glyph("\u00B4", 46, 10.5f, 4, 10, 90)}},
       {"e", "\u00B4"}},
      {"turned 90 degrees, accent beside",
       {{glyph("e", 50, 10, 5, 10, 90)}, {glyph("\u00B4", 50, 15.5f, 4, 10, 90)}},
       {"e", "\u00B4"}},
      {"turned 30 degrees",
       {{glyph("e", 50, 50, 5, 10, 30)},
        {glyph("\u00B4", 50 + 0.5f * float(std::cos(std::numbers::pi / 6)),
               50 + 0.5f * float(std::sin(std::numbers::pi / 6)), 4, 10, 30)}},
       {"\u00E9"}},
      // Left alone.
      {"accent beside the letter", {{glyph("e", 10, 50, 5)}, {glyph("\u00B4", 15, 50, 4)}}, {"e", "\u00B4"}},
      {"x^2 at normal spacing",
       {{glyph("x", 10, 50, 5)}, {glyph("^", 15, 50, 4)}, {glyph("2", 19, 50, 5)}},
       {"x", "^", "2"}},
      {"standalone tilde", {{glyph("a", 10, 50, 5)}, {glyph("~", 16, 50, 5), 0, 1}}, {"a", "~"}},
      {"accent on another line", {{glyph("e", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4), 1}}, {"e", "\u00B4"}},
      {"accent over a longer text", {{glyph("fi", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4)}}, {"fi", "\u00B4"}},
      {"accent over a digit", {{glyph("1", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4)}}, {"1", "\u00B4"}},
      {"accent over a blank", {{glyph(" ", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4)}}, {" ", "\u00B4"}},
      {"accent over an accent", {{glyph("^", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4)}}, {"^", "\u00B4"}},
      {"top accent lowered under the letter",
       {{glyph("e", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 54, 4)}},
       {"e", "\u00B4"}},
      {"cedilla raised over the letter", {{glyph("c", 10, 50, 5)}, {glyph("\u00B8", 11, 46, 3)}}, {"c", "\u00B8"}},
      {"accent across the line", {{glyph("e", 10, 50, 5)}, {glyph("\u00B4", 12, 48, 4, 10, 90)}}, {"e", "\u00B4"}},
  };
  for (const Case& c : cases) {
    PageText page = page_of(c.page);
    compose_diacritics(page);
    EXPECT_EQ(texts(page), c.expected) << c.name;
    EXPECT_EQ(page.lines.size(), page.glyphs.size()) << c.name;
    EXPECT_EQ(page.space_before.size(), page.glyphs.size()) << c.name;
  }
}

TEST(TextDiacritics, MergedGlyphKeepsItsBoxAndTheListsStayParallel) {
  // Line 0 is "ca été", its first accent drawn before its letter at the word
  // start and its second after; line 1 is "na ïve" with a dotless i; line 2
  // is "x ǖ" with TeX's nested accents, the outer one first.
  PageText page = page_of({
      {glyph("c", 10, 50, 5), 0, 0},
      {glyph("a", 15, 50, 5), 0, 0},
      {glyph("\u00B4", 26.5f, 50, 4), 0, 1},
      {glyph("e", 26, 50, 5), 0, 0},
      {glyph("t", 31, 50, 3), 0, 0},
      {glyph("e", 34, 50, 5), 0, 0},
      {glyph("\u00B4", 34.5f, 50, 4), 0, 0},
      {glyph("n", 10, 70, 5), 1, 0},
      {glyph("a", 15, 70, 5), 1, 0},
      {glyph("\u0131", 26, 70, 3), 1, 1},
      {glyph("\u00A8", 26, 70, 3), 1, 0},
      {glyph("v", 29, 70, 5), 1, 0},
      {glyph("e", 34, 70, 5), 1, 0},
      {glyph("x", 10, 90, 5), 2, 0},
      {glyph("\u00AF", 20.5f, 88, 4), 2, 1},
      {glyph("\u00A8", 20.5f, 90, 4), 2, 0},
      {glyph("u", 20, 90, 5), 2, 0},
  });
  const TextGlyph e = page.glyphs[3];
  compose_diacritics(page);
  ASSERT_EQ(page.glyphs.size(), 12u);
  EXPECT_EQ(page.lines, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(page.space_before, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(page.text(), "ca \u00E9t\u00E9\nna \u00EFve\nx \u01D6");
  // The letter keeps its own box and quad.
  EXPECT_EQ(page.glyphs[2].bbox, e.bbox);
  EXPECT_EQ(page.glyphs[2].quad[2], e.quad[2]);
  EXPECT_EQ(page.find("\u00E9", true, false, 10), (std::vector<GlyphRange>{{2, 3}, {4, 5}}));
  EXPECT_EQ(page.find("na\u00EFve", true, false, 10).size(), 0u);  // a word space separates them
  EXPECT_EQ(page.find("\u00EFve", true, true, 10), (std::vector<GlyphRange>{{7, 10}}));
}

TEST(TextDiacritics, ListsOfDifferentLengthsAreLeftAlone) {
  PageText page = page_of({{glyph("e", 10, 50, 5)}, {glyph("\u00B4", 10.5f, 50, 4)}});
  page.lines.pop_back();
  compose_diacritics(page);
  EXPECT_EQ(page.glyphs.size(), 2u);
}

TEST(TextDiacritics, PdfAccentDrawnBackOverItsLetter) {
  // Helvetica with WinAnsi: 0xB4 is the acute (333 units wide); e is 556
  // units, so moving back 445 centres the acute over it.
  const std::string font =
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >> >> >>";
  auto doc = open_parsed_document(
      shared(pages_pdf({"BT /F1 20 Tf 50 300 Td [(caf) (e) 445 (\264)] TJ ET"}, font, "0 0 400 400")), "");
  ASSERT_TRUE(doc);
  auto text = extract_page_text(*doc, 0, InterpreterSettings{}, {});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->text(), "caf\u00E9");
}

}  // namespace
