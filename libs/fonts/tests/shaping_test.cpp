// Shaping rows of text: bidirectional runs in display order, joined forms
// compared with HarfBuzz's own hb-shape (test oracle), limits and failures,
// and fallback runs.

#include "fonts/shaping.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "../src/fallback.hpp"
#include "cos/text.hpp"
#include "fonts/faces.hpp"
#include "fonts/program.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kContextual = "the source subset has no contextual substitution tables; select its full font";
constexpr const char* kMissingGlyph =
    "the full font lacks a required contextual glyph; choose the complete source face";

const std::string& dejavu() {
  static const std::string bytes = read_file(kDejaVu);
  return bytes;
}

// Glyph ids hb-shape gives for the text, in its output (display) order.
std::vector<uint32_t> hb_shape(std::string_view text, bool rtl) {
  std::string unicodes;
  for (char32_t c : cos::utf8_to_code_points(text)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%X", unicodes.empty() ? "" : ",", static_cast<unsigned>(c));
    unicodes += buf;
  }
  const std::string command = std::string("LANG=C hb-shape --no-glyph-names --no-positions --no-clusters ") +
                              (rtl ? "--direction=rtl " : "--direction=ltr ") + kDejaVu + " -u " + unicodes;
  std::vector<uint32_t> ids;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ids;
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  uint32_t value = 0;
  bool digits = false;
  for (char c : out) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
    } else if (digits) {
      ids.push_back(value);
      value = 0;
      digits = false;
    }
  }
  return ids;
}

std::vector<uint32_t> ids_of(const ShapedRow& row) {
  std::vector<uint32_t> ids;
  for (const auto& g : row.glyphs) ids.push_back(g.glyph);
  return ids;
}

std::vector<uint32_t> joined(std::vector<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(NeedsShaping, Ranges) {
  const std::pair<std::string, bool> cases[] = {
      {"abc", false},          {"e\u0301", true}, {"\u0590", true},  {"\u0FFF", true},  {"\u0589", false},
      {"\u1000", false},       {"\u17FF", true},  {"\u1800", false}, {"\u200B", false}, {"\u200C", true},
      {"\u200F", true},        {"\u2029", false}, {"\u202A", true},  {"\u202E", true},  {"\u202F", false},
      {"\u2065", false},       {"\u2066", true},  {"\u2069", true},  {"\u206A", false}, {"", false},
      {"\u02FF\u0370", false}, {"x\u036F", true}, {"\u1780", true},  {"\u0E01", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(needs_shaping(text), expected) << text;
}

TEST(ShapeText, ArabicAndHebrewMatchTheShapingEngine) {
  ASSERT_FALSE(dejavu().empty()) << "fonts-dejavu-core is a test dependency";
  const std::string arabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645";
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
  for (const std::string& text : {arabic, hebrew}) {
    auto row = shape_text(dejavu(), text);
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(ids_of(*row), hb_shape(text, true)) << text;
  }
  // A left-to-right paragraph with an Arabic word: runs in display order.
  const std::string mixed = "Hello \u0645\u0631\u062D\u0628\u0627 world";
  auto row = shape_text(dejavu(), mixed);
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(ids_of(*row), joined({hb_shape("Hello ", false), hb_shape("\u0645\u0631\u062D\u0628\u0627", true),
                                  hb_shape(" world", false)}));
  // x grows along the glyphs, across runs.
  for (size_t i = 1; i < row->glyphs.size(); ++i) EXPECT_GE(row->glyphs[i].x, row->glyphs[i - 1].x - 0.5);
}

TEST(ShapeText, JoinedFormsInDisplayOrder) {
  auto program = FontProgram::parse(dejavu());
  ASSERT_TRUE(program);
  // Three beh letters: final, medial, initial from left to right, none isolated.
  auto row = shape_text(dejavu(), "\u0628\u0628\u0628");
  ASSERT_TRUE(row);
  ASSERT_EQ(row->glyphs.size(), 3u);
  const uint32_t isolated = program->map_char(U'\u0628');
  EXPECT_EQ(row->glyphs[0].glyph, program->map_char(U'\uFE90'));  // final
  EXPECT_EQ(row->glyphs[1].glyph, program->map_char(U'\uFE92'));  // medial
  EXPECT_EQ(row->glyphs[2].glyph, program->map_char(U'\uFE91'));  // initial
  for (const auto& g : row->glyphs) EXPECT_NE(g.glyph, isolated);
  EXPECT_EQ(row->glyphs[2].text, "\u0628");  // the first letter stands rightmost

  // Hebrew: first letter rightmost, x increasing along the glyphs.
  auto hebrew = shape_text(dejavu(), "\u05D0\u05D1");
  ASSERT_TRUE(hebrew);
  EXPECT_EQ(hebrew->glyphs[0].glyph, program->map_char(U'\u05D1'));
  EXPECT_EQ(hebrew->glyphs[1].glyph, program->map_char(U'\u05D0'));
  EXPECT_LT(hebrew->glyphs[0].x, hebrew->glyphs[1].x);
}

TEST(ShapeText, ParagraphLevelAndRuns) {
  auto program = FontProgram::parse(dejavu());
  const uint32_t alef = program->map_char(U'\u05D0'), a = program->map_char(U'a');
  // A Hebrew letter first: right-to-left paragraph, the Latin run on the left.
  auto rtl = shape_text(dejavu(), "\u05D0 ab");
  ASSERT_TRUE(rtl);
  EXPECT_EQ(rtl->glyphs.front().glyph, a);
  EXPECT_EQ(rtl->glyphs.back().glyph, alef);
  // A paragraph separator before any strong character: left to right.
  auto ltr = shape_text(dejavu(), "\u2029\u05D0 ab");
  ASSERT_TRUE(ltr);
  EXPECT_EQ(ltr->glyphs[1].glyph, alef);
  // The strong character inside an isolate does not count.
  auto isolated = shape_text(dejavu(), "\u2067\u05D0\u2069 ab");
  ASSERT_TRUE(isolated);
  EXPECT_EQ(isolated->glyphs.back().glyph, program->map_char(U'b'));
  auto rli_then_hebrew = shape_text(dejavu(), "\u2067ab\u2069 \u05D0");
  ASSERT_TRUE(rli_then_hebrew);
  EXPECT_EQ(rli_then_hebrew->glyphs.front().glyph, alef);
}

TEST(ShapeText, ClusterTexts) {
  // Lam-alef: one glyph for two characters.
  auto lam_alef = shape_text(dejavu(), "\u0644\u0627");
  ASSERT_TRUE(lam_alef);
  ASSERT_EQ(lam_alef->glyphs.size(), 1u);
  EXPECT_EQ(lam_alef->glyphs[0].text, "\u0644\u0627");
  // A base and a mark kept as two glyphs of one cluster.
  auto marked = shape_text(dejavu(), "q\u0301x");
  ASSERT_TRUE(marked);
  ASSERT_EQ(marked->glyphs.size(), 3u);
  EXPECT_EQ(marked->glyphs[0].text, "q\u0301");
  EXPECT_EQ(marked->glyphs[1].text, "");
  EXPECT_EQ(marked->glyphs[2].text, "x");
}

TEST(ShapeText, WidthIsThePenAcrossRuns) {
  auto program = FontProgram::parse(dejavu());
  auto row = shape_text(dejavu(), "ab \u05D0\u05D1 cd");
  ASSERT_TRUE(row);
  const double upem = program->units_per_em();
  double sum = 0;
  for (char32_t c : std::u32string_view(U"ab \u05D0\u05D1 cd")) sum += *program->advance_width(program->map_char(c));
  EXPECT_NEAR(row->width, sum / upem, 1e-9);
  const ShapedGlyph& last = row->glyphs.back();
  EXPECT_NEAR(row->width, last.x + *program->advance_width(last.glyph) / upem, 1e-9);

  // FreeType refuses a head table with units per em of 0, so such a program
  // fails as unreadable rather than being shaped in font units.
  FontRecipe recipe;
  recipe.units_per_em = 0;
  auto units = shape_text(build_font(recipe), "AB");
  ASSERT_FALSE(units);
  EXPECT_FALSE(units.error().empty());
}

TEST(ShapeText, Limits) {
  EXPECT_EQ(shape_text("not a font", "").value().glyphs.size(), 0u);
  EXPECT_EQ(shape_text(dejavu(), "ab\n").error(), "shape one bounded text row at a time");
  EXPECT_EQ(shape_text(dejavu(), "a\rb").error(), "shape one bounded text row at a time");
  std::string lam_alef;
  while (lam_alef.size() < kMaxShapedRowBytes) lam_alef += "\u0644\u0627";
  ASSERT_EQ(lam_alef.size(), kMaxShapedRowBytes);
  // Within the byte limit, but 65,536 glyphs.
  EXPECT_EQ(shape_text(dejavu(), lam_alef).error(), "shaped row exceeds its geometry budget");
  EXPECT_EQ(shape_text(dejavu(), lam_alef + "a").error(), "shape one bounded text row at a time");
  EXPECT_TRUE(shape_text(dejavu(), std::string(kMaxShapedRowGlyphs, 'a')));
  EXPECT_EQ(shape_text(dejavu(), std::string(kMaxShapedRowGlyphs + 1, 'a')).error(),
            "shaped row exceeds its geometry budget");
}

TEST(ShapeText, ProgramFailures) {
  EXPECT_FALSE(shape_text("short", "a").has_value());
  EXPECT_EQ(shape_text(dejavu(), "a\u4E2D").error(), kMissingGlyph);
  // Without GSUB: Hebrew still shapes, Arabic and Thai do not.
  const std::string no_gsub = edit_sfnt(dejavu(), {{"GSUB", std::nullopt}});
  EXPECT_TRUE(shape_text(no_gsub, "\u05E9\u05DC\u05D5\u05DD"));
  EXPECT_EQ(shape_text(no_gsub, "\u0644").error(), kContextual);
  EXPECT_EQ(shape_text(no_gsub, "a \u0E01").error(), kContextual);
  const std::string short_gsub = edit_sfnt(dejavu(), {{"GSUB", std::string(9, '\0')}});
  EXPECT_EQ(shape_text(short_gsub, "\u0644").error(), kContextual);
}

TEST(ShapeFallbackRun, NoFaceInThisConfiguration) {
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(shape_fallback_run("\u0628", true, i).error(), OutlineError::NoFace);
}

TEST(ShapeFallbackRun, PiecesByCluster) {
  // Arabic keeps one cluster per character: the letter and its mark are two pieces.
  auto arabic = detail::shape_run_with_face(dejavu(), "\u0628\u064E", true, kFallbackArabic);
  ASSERT_TRUE(arabic);
  ASSERT_EQ(arabic->size(), 2u);
  EXPECT_EQ((*arabic)[0].text, "\u064E");
  EXPECT_EQ((*arabic)[1].text, "\u0628");
  EXPECT_EQ((*arabic)[0].face, kFallbackArabic);
  // Hebrew groups graphemes: one piece of two glyphs.
  auto hebrew = detail::shape_run_with_face(dejavu(), "\u05D1\u05B0", true, kFallbackHebrew);
  ASSERT_TRUE(hebrew);
  ASSERT_EQ(hebrew->size(), 1u);
  EXPECT_EQ((*hebrew)[0].glyphs.size(), 2u);
  EXPECT_EQ((*hebrew)[0].text, "\u05D1\u05B0");
  auto program = FontProgram::parse(dejavu());
  EXPECT_NEAR((*hebrew)[0].advance, *program->advance_width(program->map_char(U'\u05D1')) / 2048.0, 1e-12);
  EXPECT_EQ(detail::shape_run_with_face(dejavu(), "\u4E2D", false, kFallbackThai).error(), OutlineError::Unavailable);
}

}  // namespace
}  // namespace quillet::fonts
