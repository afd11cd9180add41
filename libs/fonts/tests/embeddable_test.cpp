// The embeddability check: sizes, formats, variable fonts, outlines and
// metrics tables, permissions and the Unicode map.

#include "fonts/embeddable.hpp"

#include <gtest/gtest.h>

#include "fonts/faces.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;

constexpr const char* kNotStandalone = "select a standalone TrueType/OpenType font (not a font collection)";
constexpr const char* kNoOutlines = "the selected font has no usable TrueType/CFF outlines and metrics";
constexpr const char* kNoMapping = "the selected font has no Unicode mapping or valid units per em";

std::string verdict(std::string_view program) {
  auto r = check_embeddable(program);
  return r ? "ok" : r.error();
}

// A format 13 subtable: every character of each group shows one glyph.
std::string cmap_format13(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& groups) {
  std::string out;
  put16(out, 13);
  put16(out, 0);
  put32(out, static_cast<uint32_t>(16 + 12 * groups.size()));
  put32(out, 0);
  put32(out, static_cast<uint32_t>(groups.size()));
  for (auto [first, last, glyph] : groups) {
    put32(out, first);
    put32(out, last);
    put32(out, glyph);
  }
  return out;
}

TEST(CheckEmbeddable, SizeLimits) {
  const std::string font = build_font(FontRecipe{});
  EXPECT_EQ(verdict(font), "ok");
  std::string exact = font;
  exact.resize(kMaxEmbeddableProgram, '\0');  // trailing padding after the tables
  EXPECT_EQ(verdict(exact), "ok");
  exact += '\0';
  EXPECT_EQ(verdict(exact), "the selected font exceeds 16 MiB");
}

TEST(CheckEmbeddable, OnlySingleSfntFonts) {
  const std::string font = build_font(FontRecipe{});
  std::string collection = "ttcf" + font.substr(4);
  EXPECT_EQ(verdict(collection), kNotStandalone);
  EXPECT_EQ(verdict(std::string("\x01\x00\x04\x02", 4) + std::string(64, '\x10')), kNotStandalone);  // bare CFF
  EXPECT_EQ(verdict("%!PS-AdobeFont-1.0: Test 001.000\n"), kNotStandalone);
  EXPECT_EQ(verdict(font.substr(0, 11)), kNotStandalone);
  EXPECT_EQ(verdict("true" + font.substr(4)), "ok");
}

TEST(CheckEmbeddable, VariableFonts) {
  const std::string font = build_font(FontRecipe{});
  EXPECT_EQ(verdict(edit_sfnt(font, {{"fvar", std::string(16, '\0')}})),
            "select a static instance of this variable font before embedding");
  EXPECT_EQ(verdict(edit_sfnt(font, {{"fvar", std::string(15, '\0')}})), "ok");
}

TEST(CheckEmbeddable, OutlinesAndMetricsTables) {
  const std::string font = build_font(FontRecipe{});
  auto tables = split_sfnt(font);
  const std::string cff2_only = edit_sfnt(font,
                                          {{"glyf", std::nullopt}, {"loca", std::nullopt}, {"CFF2", tables["glyf"]}});
  EXPECT_EQ(verdict(cff2_only), kNoOutlines);
  const std::string bad_cff = edit_sfnt(font, {{"glyf", std::nullopt}, {"loca", std::nullopt}, {"CFF ", "not cff"}});
  EXPECT_EQ(verdict(bad_cff), kNoOutlines);
  EXPECT_EQ(verdict(edit_sfnt(font, {{"head", tables["head"].substr(0, 53)}})), kNoOutlines);
  EXPECT_EQ(verdict(edit_sfnt(font, {{"hhea", tables["hhea"].substr(0, 35)}})), kNoOutlines);
  EXPECT_EQ(verdict(edit_sfnt(font, {{"hmtx", std::nullopt}})), kNoOutlines);
  // A real CFF-flavoured OpenType font passes.
  const std::string inter_otf = read_file("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
  ASSERT_FALSE(inter_otf.empty());
  EXPECT_EQ(verdict(inter_otf), "ok");
}

TEST(CheckEmbeddable, EmbeddingPermissions) {
  const std::pair<uint16_t, bool> cases[] = {{0, true},       {0x0008, true},  {0x0100, true},  {0x0002, false},
                                             {0x0004, false}, {0x0200, false}, {0x0208, false}, {0x0001, true}};
  for (auto [fs_type, accepted] : cases) {
    FontRecipe recipe;
    recipe.fs_type = fs_type;
    EXPECT_EQ(verdict(build_font(recipe)),
              accepted ? "ok" : "this font's embedding permissions prohibit editable outline embedding")
        << fs_type;
  }
  FontRecipe no_os2;
  no_os2.tables["OS/2"] = std::nullopt;
  EXPECT_EQ(verdict(build_font(no_os2)), "ok");
  // A table shorter than 78 bytes is not read.
  FontRecipe short_os2;
  short_os2.fs_type = 0x0002;
  const std::string f = build_font(short_os2);
  EXPECT_EQ(verdict(edit_sfnt(f, {{"OS/2", split_sfnt(f)["OS/2"].substr(0, 77)}})), "ok");
}

TEST(CheckEmbeddable, UnicodeMapAndUnits) {
  FontRecipe zero_units;
  zero_units.units_per_em = 0;
  EXPECT_EQ(verdict(build_font(zero_units)), kNoMapping);
  FontRecipe mac_only;
  mac_only.cmap = cmap_table({{1, 0, cmap_format0({{0x41, 1}})}});
  EXPECT_EQ(verdict(build_font(mac_only)), kNoMapping);
  FontRecipe to_notdef;
  to_notdef.unicode = {{'A', 0}};
  EXPECT_EQ(verdict(build_font(to_notdef)), kNoMapping);
}

TEST(CheckEmbeddable, MappingCountLimit) {
  FontRecipe recipe;
  recipe.cmap = cmap_table({{3, 10, cmap_format13({{0x10000, 0x10000 + 65533, 1}, {0x30000, 0x30100, 0}})}});
  EXPECT_EQ(verdict(build_font(recipe)), "ok");
  recipe.cmap = cmap_table({{3, 10, cmap_format13({{0x10000, 0x10000 + 65534, 1}})}});
  EXPECT_EQ(verdict(build_font(recipe)), "the selected font has too many Unicode mappings for one PDF font");

  auto program = FontProgram::parse(build_font(recipe));
  ASSERT_TRUE(program);
  EXPECT_EQ(count_glyph_mappings(program->unicode_mappings(), 10), 10u);
  EXPECT_EQ(count_glyph_mappings(program->unicode_mappings(), 100000), 65535u);
}

TEST(CheckEmbeddable, BuiltinFacesAreEmbeddable) {
  for (std::string_view data : {inter_regular_data(), inter_semibold_data(), dancing_script_data()}) {
    EXPECT_EQ(verdict(data), "ok");
  }
}

}  // namespace
}  // namespace quillet::fonts
