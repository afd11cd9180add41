// Glyph presence of subset composite fonts and widths of simple fonts, read
// from their embedded programs.

#include "fonts/embedded_data.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;
using cos::Dictionary;
using cos::Object;

Object stream_ref(cos::Document& doc, std::string bytes, Dictionary dict = {}) {
  return Object::reference(doc.add_object(Object(cos::Stream(std::move(dict), std::move(bytes)))), 0);
}

// Five glyphs with outlines for glyphs 1 and 3 only.
std::string five_glyphs(bool long_loca = false) {
  FontRecipe recipe;
  recipe.long_loca = long_loca;
  recipe.glyphs = {TestGlyph{}, triangle(), TestGlyph{}, triangle(), TestGlyph{}};
  return build_font(recipe);
}

Dictionary composite_font(cos::Document& doc, const std::string& program, std::optional<Object> cid_to_gid) {
  Dictionary descriptor;
  descriptor.insert("FontFile2", stream_ref(doc, program));
  Dictionary descendant;
  descendant.insert("FontDescriptor", Object::reference(doc.add_dictionary(std::move(descriptor)), 0));
  if (cid_to_gid) descendant.insert("CIDToGIDMap", std::move(*cid_to_gid));
  Dictionary font;
  font.insert("BaseFont", Object::name("ABCDEF+Test"));
  font.insert("DescendantFonts", Object(cos::Array{Object::reference(doc.add_dictionary(std::move(descendant)), 0)}));
  return font;
}

TEST(SubsetGlyphPresence, BitsFollowTheLocaTable) {
  for (bool long_loca : {false, true}) {
    cos::Document doc;
    EXPECT_EQ(subset_glyph_presence(doc, composite_font(doc, five_glyphs(long_loca), std::nullopt)),
              std::vector<uint64_t>{0b1010});
    EXPECT_EQ(subset_glyph_presence(doc, composite_font(doc, five_glyphs(long_loca), Object::name("Identity"))),
              std::vector<uint64_t>{0b1010});
  }
}

TEST(SubsetGlyphPresence, CidToGidMapStream) {
  cos::Document doc;
  const Object map = stream_ref(doc, std::string("\x00\x03\x00\x00\x00\x01\x07", 7));  // odd byte ignored
  EXPECT_EQ(subset_glyph_presence(doc, composite_font(doc, five_glyphs(), map)), std::vector<uint64_t>{0b101});

  // A CID far out gives as many words as it needs.
  std::string wide(2 * 130, '\0');
  wide[2 * 129 + 1] = 3;
  EXPECT_EQ(subset_glyph_presence(doc, composite_font(doc, five_glyphs(), stream_ref(doc, wide))),
            (std::vector<uint64_t>{0, 0, uint64_t{1} << 1}));
}

TEST(SubsetGlyphPresence, EmptyWhenItCannotBeDetermined) {
  cos::Document doc;
  Dictionary unknown_filter;
  unknown_filter.insert("Filter", Object::name("NoSuchDecode"));
  const std::string program = five_glyphs();
  auto tables = split_sfnt(program);
  const std::string short_head = edit_sfnt(program, {{"head", tables["head"].substr(0, 53)}});
  const std::string odd_loca = edit_sfnt(program, {{"loca", tables["loca"] + std::string(1, '\0')}});
  const std::string no_loca = edit_sfnt(program, {{"loca", std::nullopt}});

  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, program, Object::integer(3))).empty());
  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, program, stream_ref(doc, "x", unknown_filter))).empty());
  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, short_head, std::nullopt)).empty());
  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, odd_loca, std::nullopt)).empty());
  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, no_loca, std::nullopt)).empty());
  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, "not a font at all", std::nullopt)).empty());
  // No glyph with an outline at all.
  FontRecipe blank;
  blank.glyphs = {TestGlyph{}, TestGlyph{}};
  EXPECT_TRUE(subset_glyph_presence(doc, composite_font(doc, build_font(blank), std::nullopt)).empty());
  Dictionary no_descendants;
  EXPECT_TRUE(subset_glyph_presence(doc, no_descendants).empty());
  Dictionary empty_array;
  empty_array.insert("DescendantFonts", Object(cos::Array{}));
  EXPECT_TRUE(subset_glyph_presence(doc, empty_array).empty());
}

Dictionary simple_font(cos::Document& doc, std::vector<std::pair<std::string, std::string>> files) {
  Dictionary descriptor;
  for (auto& [key, bytes] : files) descriptor.insert(key, stream_ref(doc, bytes));
  Dictionary font;
  font.insert("Subtype", Object::name("TrueType"));
  font.insert("BaseFont", Object::name("Helvetica"));
  font.insert("FontDescriptor", Object::reference(doc.add_dictionary(std::move(descriptor)), 0));
  return font;
}

std::string width_program() {
  FontRecipe recipe;
  recipe.units_per_em = 2000;
  recipe.glyphs = {triangle(250), triangle(1334), triangle(1000)};
  recipe.unicode = {{'A', 1}};
  // The program's own cmap also holds a Macintosh table mapping byte 0x35 to glyph 2.
  recipe.cmap = cmap_table({{1, 0, cmap_format0({{0x35, 2}})}, {3, 10, cmap_format12({{'A', 1}})}});
  return build_font(recipe);
}

TEST(ProgramWidths, FromTheCharacterMapThenTheRawCmap) {
  cos::Document doc;
  const EncodingText encoding = {{0x41, "A"}, {0x42, "B"}, {0x43, "fi"}};
  auto widths = program_widths(doc, simple_font(doc, {{"FontFile2", width_program()}}), encoding, false);
  ASSERT_TRUE(widths);
  EXPECT_DOUBLE_EQ((*widths)[0x41], 667);
  EXPECT_DOUBLE_EQ((*widths)[0x35], 500);  // by code in the program's own cmap
  EXPECT_DOUBLE_EQ((*widths)[0x42], 125);  // unmapped: glyph 0
  EXPECT_DOUBLE_EQ((*widths)[0x43], 125);  // two characters: not looked up by text

  auto subset = program_widths(doc, simple_font(doc, {{"FontFile2", width_program()}}), encoding, true);
  ASSERT_TRUE(subset);
  EXPECT_DOUBLE_EQ((*subset)[0x41], 667);
  EXPECT_DOUBLE_EQ((*subset)[0x42], 0);
}

TEST(ProgramWidths, SymbolRangesOfTheRawCmap) {
  FontRecipe recipe;
  recipe.glyphs = {triangle(100), triangle(200), triangle(300)};
  recipe.cmap = cmap_table({{3, 0, cmap_format12({{0xF141, 1}, {0xF242, 2}})}});
  cos::Document doc;
  auto widths = program_widths(doc, simple_font(doc, {{"FontFile2", build_font(recipe)}}), {}, true);
  ASSERT_TRUE(widths);
  EXPECT_DOUBLE_EQ((*widths)[0x41], 200);
  EXPECT_DOUBLE_EQ((*widths)[0x42], 300);
  EXPECT_DOUBLE_EQ((*widths)[0x43], 0);
}

TEST(ProgramWidths, FirstUsableFontFileAndNone) {
  cos::Document doc;
  const EncodingText encoding = {{0x41, "A"}};
  auto widths = program_widths(doc, simple_font(doc, {{"FontFile2", "garbage"}, {"FontFile3", width_program()}}),
                               encoding, false);
  ASSERT_TRUE(widths);
  EXPECT_DOUBLE_EQ((*widths)[0x41], 667);

  FontRecipe zero_units;
  zero_units.units_per_em = 0;
  EXPECT_FALSE(program_widths(doc, simple_font(doc, {{"FontFile2", build_font(zero_units)}}), encoding, false));
  EXPECT_FALSE(program_widths(doc, simple_font(doc, {{"FontFile", width_program()}}), encoding, false));
  EXPECT_FALSE(program_widths(doc, Dictionary{}, encoding, false));
}

}  // namespace
}  // namespace quillet::fonts
