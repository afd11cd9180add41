// Embedded font programs: where they are found, which are accepted, the cmap
// repair, and family names.

#include "fonts/embedded_program.hpp"

#include <gtest/gtest.h>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "fonts/program.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;
using cos::Dictionary;
using cos::Object;

Object add_stream(cos::Document& doc, std::string bytes, Dictionary dict = {}) {
  return Object::reference(doc.add_object(Object(cos::Stream(std::move(dict), std::move(bytes)))), 0);
}

Object descriptor(cos::Document& doc, std::vector<std::pair<std::string, Object>> files) {
  Dictionary d;
  d.insert("Type", Object::name("FontDescriptor"));
  for (auto& [k, v] : files) d.insert(k, std::move(v));
  return Object::reference(doc.add_dictionary(std::move(d)), 0);
}

Dictionary simple_font(cos::Document& doc, Object desc, std::optional<std::string> to_unicode = std::nullopt) {
  Dictionary f;
  f.insert("Type", Object::name("Font"));
  f.insert("Subtype", Object::name("TrueType"));
  f.insert("BaseFont", Object::name("Test"));
  f.insert("FontDescriptor", std::move(desc));
  if (to_unicode) f.insert("ToUnicode", add_stream(doc, *to_unicode));
  return f;
}

Dictionary type0_font(cos::Document& doc, Object desc) {
  Dictionary cid;
  cid.insert("Type", Object::name("Font"));
  cid.insert("Subtype", Object::name("CIDFontType2"));
  cid.insert("FontDescriptor", std::move(desc));
  Dictionary f;
  f.insert("Type", Object::name("Font"));
  f.insert("Subtype", Object::name("Type0"));
  f.insert("BaseFont", Object::name("Test"));
  f.insert("Encoding", Object::name("Identity-H"));
  f.insert("DescendantFonts", Object(cos::Array{Object::reference(doc.add_dictionary(std::move(cid)), 0)}));
  return f;
}

std::string bfchar(const std::vector<std::pair<int, std::string>>& entries) {
  std::string s = "/CIDInit /ProcSet findresource begin\nbegincmap\n" + std::to_string(entries.size()) +
                  " beginbfchar\n";
  for (const auto& [code, hex] : entries) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "<%02X> ", code);
    s += buf + ("<" + hex + ">\n");
  }
  return s + "endbfchar\nendcmap\n";
}

// A program whose only cmap subtable is a Macintosh (1,0) byte table.
std::string mac_only(const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
  FontRecipe recipe;
  recipe.glyphs = {triangle(), triangle(), triangle()};
  recipe.cmap = cmap_table({{1, 0, cmap_format0(pairs)}});
  return build_font(recipe);
}

TEST(EmbeddedFontProgram, FoundThroughDescendantOrOwnDescriptor) {
  cos::Document doc;
  const std::string program = build_font(FontRecipe{});
  EXPECT_EQ(read_embedded_font(doc, type0_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, program)}}))),
            program);
  EXPECT_EQ(read_embedded_font(doc, simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, program)}}))),
            program);
  // The Type 1 key is not read; a missing descriptor gives nothing.
  EXPECT_FALSE(read_embedded_font(doc, simple_font(doc, descriptor(doc, {{"FontFile", add_stream(doc, program)}}))));
  Dictionary bare;
  EXPECT_FALSE(read_embedded_font(doc, bare));
}

TEST(EmbeddedFontProgram, NextKeyWhenOneFails) {
  cos::Document doc;
  const std::string program = build_font(FontRecipe{});
  Dictionary flate;
  flate.insert("Filter", Object::name("FlateDecode"));
  const Dictionary font = simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, "not deflate", flate)},
                                                            {"FontFile3", add_stream(doc, program)}}));
  EXPECT_EQ(read_embedded_font(doc, font), program);
  // A bare CFF program (not an sfnt) is rejected.
  const std::string bare_cff = std::string("\x01\x00\x04\x02", 4) + std::string(60, '\0');
  EXPECT_FALSE(read_embedded_font(doc, simple_font(doc, descriptor(doc, {{"FontFile3", add_stream(doc, bare_cff)}}))));
  FontRecipe zero_units;
  zero_units.units_per_em = 0;
  EXPECT_FALSE(read_embedded_font(
      doc, simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, build_font(zero_units))}}))));
}

TEST(EmbeddedFontProgram, CallersBudgetIsCharged) {
  cos::Document doc;
  const std::string program = build_font(FontRecipe{});
  const Dictionary font = simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, program)}}));
  cos::DecodeBudget budget;
  budget.limit = budget.remaining = program.size() + 10;
  EXPECT_EQ(embedded_font_program(doc, font, budget), program);
  EXPECT_EQ(budget.remaining, 10u);
  EXPECT_FALSE(embedded_font_program(doc, font, budget));  // the rest does not cover another read
}

TEST(EmbeddedFontProgram, RepairsAProgramWithoutUnicodeMap) {
  cos::Document doc;
  const std::string program = mac_only({{0x41, 2}, {0x61, 1}});
  const Dictionary font = simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, program)}}),
                                      bfchar({{0x41, "0041"}}));
  auto result = read_embedded_font(doc, font);
  ASSERT_TRUE(result);
  const std::string& fixed = *result;
  ASSERT_GT(fixed.size(), program.size());
  EXPECT_EQ(fixed.substr(fixed.size() - 28 - 24, 16),
            std::string("\x00\x00\x00\x01\x00\x03\x00\x0A\x00\x00\x00\x0C\x00\x0C\x00\x00", 16));
  // The cmap record points at the appended table; the whole file sums to the magic.
  auto tables = split_sfnt(program);
  const size_t padded = (program.size() + 3) / 4 * 4;
  for (size_t k = 0; k < get16(fixed, 4); ++k) {
    const size_t r = 12 + 16 * k;
    if (fixed.substr(r, 4) != "cmap") continue;
    EXPECT_EQ(get32(fixed, r + 8), padded);
    EXPECT_EQ(get32(fixed, r + 12), 28u + 24u);
    EXPECT_EQ(get32(fixed, r + 4), table_checksum(fixed.substr(padded)));
  }
  EXPECT_EQ(table_checksum(fixed), 0xB1B0AFBAu);
  // Code 0x41 has text A (ToUnicode), 0x61 text a (StandardEncoding).
  auto parsed = FontProgram::parse(fixed);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->map_char(U'A'), 2u);
  EXPECT_EQ(parsed->map_char(U'a'), 1u);
  EXPECT_EQ(parsed->map_char(U'B'), 0u);
}

TEST(EmbeddedFontProgram, RepairKeepsTheLowerCodeOfALetter) {
  cos::Document doc;
  const std::string program = mac_only({{0x41, 2}, {0x42, 1}});
  const Dictionary font = simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, program)}}),
                                      bfchar({{0x41, "005A"}, {0x42, "005A"}, {0x61, "00660069"}}));
  auto result = read_embedded_font(doc, font);
  ASSERT_TRUE(result);
  auto parsed = FontProgram::parse(*result);
  EXPECT_EQ(parsed->map_char(U'Z'), 2u);
}

TEST(EmbeddedFontProgram, RejectedWithoutRepair) {
  cos::Document doc;
  // Unicode map present: returned unchanged, whatever the font says.
  const std::string good = build_font(FontRecipe{});
  EXPECT_EQ(read_embedded_font(doc, simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, good)}}),
                                                bfchar({{0x41, "0042"}}))),
            good);
  // A composite font is not repaired.
  const std::string mac = mac_only({{0x41, 2}});
  EXPECT_FALSE(read_embedded_font(doc, type0_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, mac)}}))));
  // No code of the font reaches a glyph of the program.
  EXPECT_FALSE(
      read_embedded_font(doc, simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, mac_only({{0x10, 1}}))}}),
                                          bfchar({{0x10, ""}}))));
  // No cmap table at all.
  FontRecipe no_cmap;
  no_cmap.tables["cmap"] = std::nullopt;
  EXPECT_FALSE(read_embedded_font(
      doc, simple_font(doc, descriptor(doc, {{"FontFile2", add_stream(doc, build_font(no_cmap))}}))));
}

TEST(FamilyName, NamesAndFailures) {
  FontRecipe recipe;
  recipe.names = {{3, 1, 0x409, 1, utf16be(u"Sample Sans")}};
  EXPECT_EQ(family_name(build_font(recipe)), (FontNames{"Sample Sans", "SampleSans"}));
  recipe.names.push_back({3, 1, 0x409, 6, utf16be(u"Sample-Regular")});
  EXPECT_EQ(family_name(build_font(recipe)), (FontNames{"Sample Sans", "Sample-Regular"}));
  recipe.names = {{3, 1, 0x409, 6, utf16be(u"Sample-Regular")}};
  EXPECT_EQ(family_name(build_font(recipe)).error(), "the font has no family name");
  recipe.fs_type = 0x0002;
  EXPECT_EQ(family_name(build_font(recipe)).error(),
            "this font's embedding permissions prohibit editable outline embedding");
}

}  // namespace
}  // namespace quillet::fonts
