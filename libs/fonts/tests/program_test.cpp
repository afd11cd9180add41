// Font program metrics, advances, names, character maps and coverage.

#include "fonts/program.hpp"

#include <gtest/gtest.h>

#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;

FontProgram parsed(const std::string& bytes) {
  auto p = FontProgram::parse(bytes);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error());
  return std::move(*p);
}

struct VerticalCase {
  const char* what;
  uint16_t fs_selection;
  int16_t hhea_asc, hhea_desc, hhea_gap;
  int16_t typo_asc, typo_desc, typo_gap;
  bool with_os2;
  float ascent, descent, leading;
};

TEST(FontMetrics, AscentDescentLeadingRule) {
  const VerticalCase cases[] = {
      {"typo metrics flag wins, zeros included", 0xC0, 850, -220, 30, 0, 0, 0, true, 0, 0, 0},
      {"typo metrics flag", 0x80, 850, -220, 30, 800, -200, 10, true, 800, -200, 10},
      {"hhea without the flag", 0x40, 850, -220, 30, 800, -200, 10, true, 850, -220, 30},
      {"zero hhea falls to typo values", 0x40, 0, 0, 30, 800, -200, 10, true, 800, -200, 10},
      {"zero hhea and typo fall to Windows values", 0x40, 0, 0, 30, 0, 0, 0, true, 900, -250, 30},
      {"no OS/2 keeps zero hhea", 0x40, 0, 0, 30, 800, -200, 10, false, 0, 0, 30},
  };
  for (const auto& c : cases) {
    FontRecipe recipe;
    recipe.fs_selection = c.fs_selection;
    recipe.ascender = c.hhea_asc, recipe.descender = c.hhea_desc, recipe.line_gap = c.hhea_gap;
    recipe.typo_ascender = c.typo_asc, recipe.typo_descender = c.typo_desc, recipe.typo_line_gap = c.typo_gap;
    if (!c.with_os2) recipe.tables["OS/2"] = std::nullopt;
    const std::string bytes = build_font(recipe);
    const FontMetrics m = parsed(bytes).metrics();
    EXPECT_EQ(m.ascent, c.ascent) << c.what;
    EXPECT_EQ(m.descent, c.descent) << c.what;
    EXPECT_EQ(m.leading, c.leading) << c.what;
  }
}

TEST(FontMetrics, FieldsAndTheirTableSizes) {
  FontRecipe recipe;
  recipe.units_per_em = 2048;
  const std::string bytes = build_font(recipe);
  const FontMetrics m = parsed(bytes).metrics();
  EXPECT_EQ(m.units_per_em, 2048);
  EXPECT_EQ(m.glyph_count, 3);
  EXPECT_EQ(m.cap_height, 700.0f);
  EXPECT_EQ(m.x_height, 500.0f);
  EXPECT_EQ(m.average_width, 500.0f);
  EXPECT_EQ(m.max_width, 500.0f);
  ASSERT_TRUE(m.underline && m.strikeout && m.bounds);
  EXPECT_EQ(m.underline->position, -100);
  EXPECT_EQ(m.underline->thickness, 50);
  EXPECT_EQ(m.strikeout->position, 300);
  EXPECT_EQ(m.strikeout->thickness, 50);
  EXPECT_EQ(m.bounds->x_min, -10);
  EXPECT_EQ(m.bounds->y_max, 700);

  // OS/2 version 1 has no cap or x height; a 53-byte head gives no units or bounds.
  FontRecipe old = recipe;
  old.os2_version = 1;
  const std::string old_bytes = build_font(old);
  const FontMetrics o = parsed(old_bytes).metrics();
  EXPECT_FALSE(o.cap_height || o.x_height);
  EXPECT_TRUE(o.average_width);

  const std::string base = build_font(recipe);
  const std::string short_head = edit_sfnt(
      base, {{"head", split_sfnt(base)["head"].substr(0, 53)}, {"post", split_sfnt(base)["post"].substr(0, 31)}});
  auto p = FontProgram::parse(short_head);
  if (p) {  // FreeType may refuse the file outright; either way nothing is read
    const FontMetrics s = p->metrics();
    EXPECT_EQ(s.units_per_em, 0);
    EXPECT_FALSE(s.bounds);
    EXPECT_FALSE(s.underline);
    EXPECT_EQ(s.italic_angle, 0);
  }
}

TEST(FontMetrics, AdvanceWidths) {
  FontRecipe recipe;
  recipe.glyphs = {triangle(100), triangle(200), triangle(300)};
  std::string bytes = build_font(recipe);
  // Two long metrics: glyph 2 takes the last advance given.
  auto tables = split_sfnt(bytes);
  std::string hhea = tables["hhea"];
  hhea[35] = 2;
  bytes = edit_sfnt(bytes, {{"hhea", hhea}, {"hmtx", tables["hmtx"].substr(0, 8) + std::string(2, '\0')}});
  const FontProgram p = parsed(bytes);
  EXPECT_EQ(p.advance_width(0), 100);
  EXPECT_EQ(p.advance_width(1), 200);
  EXPECT_EQ(p.advance_width(2), 200);
  EXPECT_EQ(p.advance_width(3), std::nullopt);
}

TEST(FontNames, EnglishRecordFirstAndLengthLimit) {
  const std::string long_name(200, 'x');
  FontRecipe recipe;
  recipe.names = {
      {3, 1, 0x409, 1, utf16be(u"Windows Name")}, {1, 0, 0, 1, long_name},  // Macintosh English: chosen, and too long
      {3, 1, 0x409, 2, utf16be(u"Regular")},      {1, 0, 0, 4, "Mac Full"}, {3, 1, 0x409, 6, utf16be(u"")},
      {3, 1, 0x409, 16, utf16be(u"Typo Family")},
  };
  const std::string bytes = build_font(recipe);
  const FontProgram p = parsed(bytes);
  EXPECT_EQ(name_string(p, 1), std::nullopt);
  EXPECT_EQ(name_string(p, 2), "Regular");  // en-US is not "en": first record of the ID
  EXPECT_EQ(name_string(p, 4), "Mac Full");
  EXPECT_EQ(name_string(p, 6), std::nullopt);  // empty
  EXPECT_EQ(name_string(p, 16), "Typo Family");
  EXPECT_EQ(name_string(p, 3), std::nullopt);

  recipe.names = {{1, 0, 0, 1, std::string(128, 'y')}, {3, 1, 0x409, 1, utf16be(u"\u00C9t\u00E9")}};
  const std::string b2 = build_font(recipe);
  EXPECT_EQ(name_string(parsed(b2), 1), std::string(128, 'y'));
  recipe.names = {{3, 1, 0x409, 1, utf16be(u"\u00C9t\u00E9")}, {1, 0, 0, 2, "\x8E"}};
  const std::string b3 = build_font(recipe);
  EXPECT_EQ(name_string(parsed(b3), 1), "\u00C9t\u00E9");
  EXPECT_EQ(name_string(parsed(b3), 2), "\u00E9");  // Mac OS Roman
}

TEST(FontNames, RecordTextsJoinUpToAnUndecodableOne) {
  FontRecipe recipe;
  recipe.names = {{3, 1, 0x409, 13, utf16be(u"one ")},
                  {1, 0, 0, 13, "two"},
                  {3, 2, 0x411, 13, "\x82\xA0"},  // Shift-JIS: not decoded
                  {3, 1, 0x411, 13, utf16be(u" three")}};
  const std::string bytes = build_font(recipe);
  EXPECT_EQ(name_records_text(parsed(bytes), 13), "one two");
}

TEST(CharacterMap, RawLookupTakesSubtablesInTableOrder) {
  FontRecipe recipe;
  recipe.cmap = cmap_table(
      {{1, 0, cmap_format0({{0x41, 2}, {0x42, 1}})}, {3, 10, cmap_format12({{0x41, 1}, {0x43, 2}})}});
  const std::string bytes = build_font(recipe);
  const FontProgram p = parsed(bytes);
  EXPECT_EQ(p.raw_cmap_lookup(0x41), 2u);  // the Macintosh subtable comes first
  EXPECT_EQ(p.raw_cmap_lookup(0x43), 2u);
  EXPECT_EQ(p.raw_cmap_lookup(0x44), std::nullopt);
  EXPECT_EQ(p.map_char(U'A'), 1u);  // the character map is the Unicode subtable
  EXPECT_FALSE(p.is_symbol_map());
}

TEST(CharacterMap, SymbolMapTakesThePrivateUseRange) {
  FontRecipe recipe;
  recipe.cmap = cmap_table({{3, 0, cmap_format12({{0xF041, 1}})}});
  const std::string bytes = build_font(recipe);
  const FontProgram p = parsed(bytes);
  EXPECT_TRUE(p.is_symbol_map());
  EXPECT_FALSE(p.has_unicode_map());
  EXPECT_EQ(p.map_char(U'A'), 0u);
  EXPECT_EQ(p.glyph_for_char(U'A'), 1u);
  EXPECT_TRUE(program_covers_text(bytes, "A"));
}

TEST(Coverage, ProgramCoversText) {
  const std::string bytes = build_font(FontRecipe{});
  EXPECT_TRUE(program_covers_text(bytes, "A\r\nB"));
  EXPECT_TRUE(program_covers_text(bytes, ""));
  EXPECT_TRUE(program_covers_text(bytes, "\n"));
  EXPECT_FALSE(program_covers_text(bytes, "AC"));
  EXPECT_FALSE(program_covers_text(bytes.substr(0, 11), ""));
  // A collection is not a single font.
  std::string collection = "ttcf";
  put32(collection, 0x00010000);
  put32(collection, 1);
  put32(collection, 16);
  std::string shifted = bytes;  // table offsets move by the 16 header bytes
  for (size_t i = 0; i < get16(bytes, 4); ++i) {
    const size_t r = 12 + 16 * i + 8;
    const uint32_t off = get32(shifted, r) + 16;
    std::string v;
    put32(v, off);
    shifted.replace(r, 4, v);
  }
  collection += shifted;
  EXPECT_FALSE(program_covers_text(collection, "A"));
  auto first = FontProgram::parse(collection);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->map_char(U'B'), 2u);
  EXPECT_FALSE(FontProgram::parse(collection, FontProgram::Accept::SingleFont).has_value());
}

TEST(FontProgramParse, RefusesWhatIsNotAnSfnt) {
  EXPECT_FALSE(FontProgram::parse("").has_value());
  EXPECT_FALSE(FontProgram::parse(std::string("\x01\x00\x04\x02", 4) + std::string(100, '\0')).has_value());
  const auto e = FontProgram::parse("%!PS-AdobeFont-1.0: Foo 001.000\n");
  ASSERT_FALSE(e.has_value());
  EXPECT_FALSE(e.error().empty());
}

TEST(FontMetrics, RealTrueTypeFont) {
  const std::string bytes = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(bytes.empty()) << "fonts-dejavu-core is a test dependency";
  const FontProgram p = parsed(bytes);
  const FontMetrics m = p.metrics();
  // No USE_TYPO_METRICS: the hhea values.
  EXPECT_EQ(m.units_per_em, 2048);
  EXPECT_EQ(m.ascent, 1901);
  EXPECT_EQ(m.descent, -483);
  EXPECT_EQ(name_string(p, 1), "DejaVu Sans");
  EXPECT_NE(p.map_char(U'\u05D0'), 0u);
  EXPECT_TRUE(program_covers_text(bytes, "Hello \u05E9\u05DC\u05D5\u05DD"));
}

}  // namespace
}  // namespace quillet::fonts
