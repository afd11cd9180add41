// Embedding whole programs as Type0 fonts: the objects written, the CMaps,
// widths, limits, and the reuse of equal fonts and font files.

#include "fonts/embed.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "fonts/faces.hpp"
#include "fonts/markers.hpp"
#include "fonts/program.hpp"
#include "program_fixture.hpp"

namespace quillet::fonts {
namespace {

using namespace testing;
using cos::Dictionary;
using cos::Object;

const Object& deref(const cos::Document& doc, const Object& ref, cos::ObjectRef& keep) {
  keep = doc.resolve(ref);
  return *keep;
}

struct Embedded {
  Dictionary type0, cid_font, descriptor;
  std::string to_unicode, glyph_map;  // decoded streams
  cos::ObjectId font_file{};
};

Embedded read_embedded(const cos::Document& doc, const Dictionary& resources, const std::string& name) {
  Embedded e;
  cos::ObjectRef keep;
  e.type0 = *deref(doc, *resources.get(name), keep).as_dict();
  e.cid_font = *deref(doc, e.type0.get("DescendantFonts")->as_array()->front(), keep).as_dict();
  e.descriptor = *deref(doc, *e.cid_font.get("FontDescriptor"), keep).as_dict();
  e.to_unicode = *deref(doc, *e.type0.get("ToUnicode"), keep).as_stream()->decode();
  const Object* map = e.cid_font.get("CIDToGIDMap");
  if (!map) map = e.type0.get("Encoding");
  if (map->is_reference()) e.glyph_map = *deref(doc, *map, keep).as_stream()->decode();
  const Object* file = e.descriptor.get("FontFile2");
  if (!file) file = e.descriptor.get("FontFile3");
  e.font_file = *file->as_reference();
  return e;
}

std::vector<std::string> keys(const Dictionary& d) {
  std::vector<std::string> out;
  for (const auto& [k, v] : d) out.push_back(k);
  return out;
}

std::string test_font(uint16_t units_per_em = 2000) {
  FontRecipe recipe;
  recipe.units_per_em = units_per_em;
  recipe.glyphs = {triangle(100), triangle(1000), triangle(1500), triangle(500)};
  recipe.unicode = {{'A', 1}, {'B', 2}, {0x1F600, 3}};
  return build_font(recipe);
}

constexpr std::string_view kGlyphsHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /QLGlyphs def\n/CMapType 1 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kUnicodeHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /QLUnicode def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kTrailer = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

std::string glyph_lines(const std::vector<GlyphMapping>& m) {
  std::string out;
  for (size_t i = 0; i < m.size(); ++i) out += fmt::format("<{:04X}> {}\n", i + 1, m[i].glyph);
  return out;
}

TEST(PdfFontName, KeepsAsciiLettersDigitsHyphensUnderscores) {
  EXPECT_EQ(pdf_font_name("Inter"), "Inter");
  EXPECT_EQ(pdf_font_name("Sample Sans Pro"), "SampleSansPro");
  EXPECT_EQ(pdf_font_name("My-Font_2 (Bold)"), "My-Font_2Bold");
  EXPECT_EQ(pdf_font_name("\u65E5\u672C"), "");
}

TEST(EmbedFont, TrueTypeProgramObjects) {
  cos::Document doc;
  Dictionary resources;
  const std::string program = test_font();
  const size_t before = doc.object_numbers().size();
  auto name = embed_font(doc, resources, program, "Test Sans");
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "QLFull0");
  EXPECT_EQ(doc.object_numbers().size(), before + 6);

  const Embedded e = read_embedded(doc, resources, *name);
  EXPECT_EQ(keys(e.type0),
            (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding", "DescendantFonts", "ToUnicode"}));
  EXPECT_TRUE(e.type0.get("Subtype")->is_name("Type0"));
  EXPECT_TRUE(e.type0.get("BaseFont")->is_name("TestSans"));
  EXPECT_TRUE(e.type0.get("Encoding")->is_name("Identity-H"));
  EXPECT_EQ(keys(e.cid_font), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "CIDSystemInfo",
                                                        "FontDescriptor", "CIDToGIDMap", "W"}));
  EXPECT_TRUE(e.cid_font.get("Subtype")->is_name("CIDFontType2"));
  const Dictionary& info = *e.cid_font.get("CIDSystemInfo")->as_dict();
  EXPECT_EQ(keys(info), (std::vector<std::string>{"Registry", "Ordering", "Supplement"}));
  EXPECT_EQ(info.get("Ordering")->as_string()->bytes, "Identity");
  // Characters A, B and U+1F600, in character order; widths at 2000 units per em.
  EXPECT_EQ(e.glyph_map, std::string("\0\0\0\1\0\2\0\3", 8));
  const cos::Array w = *e.cid_font.get("W")->as_array();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], Object::integer(1));
  EXPECT_EQ(w[1], Object(cos::Array{Object::real(500), Object::real(750), Object::real(250)}));
  EXPECT_EQ(e.to_unicode, std::string(kUnicodeHeader) +
                              "3 beginbfchar\n<0001> <0041>\n<0002> <0042>\n<0003> <D83DDE00>\nendbfchar\n" +
                              std::string(kTrailer));

  EXPECT_EQ(keys(e.descriptor),
            (std::vector<std::string>{"Type", "FontName", "FontFamily", "Flags", "ItalicAngle", "Ascent", "Descent",
                                      "CapHeight", "StemV", "FontBBox", "FontFile2"}));
  EXPECT_EQ(e.descriptor.get("FontFamily")->as_string()->bytes, "Test Sans");
  EXPECT_EQ(*e.descriptor.get("Ascent"), Object::real(425));  // hhea 850 at 2000 units per em
  EXPECT_EQ(*e.descriptor.get("Descent"), Object::real(-110));
  EXPECT_EQ(*e.descriptor.get("CapHeight"), Object::real(350));
  EXPECT_EQ(*e.descriptor.get("FontBBox"),
            Object(cos::Array{Object::real(-5), Object::real(-10), Object::real(300), Object::real(350)}));

  cos::ObjectRef file_object = doc.get_object(e.font_file.num);
  const cos::Stream& file = *file_object->as_stream();
  EXPECT_EQ(keys(file.dict), (std::vector<std::string>{"Length1", "QLFullFont", "Filter"}));
  EXPECT_EQ(*file.dict.get("Length1"), Object::integer(static_cast<int64_t>(program.size())));
  EXPECT_EQ(*file.decode(), program);
  // The two generated CMap streams carry no keys of their own.
  EXPECT_TRUE(doc.get_object(e.type0.get("ToUnicode")->as_reference()->num)->as_stream()->dict.empty());
}

TEST(EmbedFont, CffProgramObjects) {
  cos::Document doc;
  Dictionary resources;
  const std::string_view program = dancing_script_data();
  const std::vector<GlyphMapping> mappings = {{"b", 0}, {"a", 0}, {"A", 0}};
  auto parsed = FontProgram::parse(program);
  ASSERT_TRUE(parsed);
  std::vector<GlyphMapping> m;
  for (const auto& g : mappings) m.push_back({g.text, parsed->glyph_for_char(static_cast<char32_t>(g.text[0]))});
  m.push_back({"\u00E6", m[1].glyph});  // a second character drawn with the glyph of a
  auto name = embed_cid_font(doc, resources, program, "Dancing Script", m);
  ASSERT_TRUE(name) << name.error();
  const Embedded e = read_embedded(doc, resources, *name);
  EXPECT_TRUE(e.cid_font.get("Subtype")->is_name("CIDFontType0"));
  EXPECT_FALSE(e.cid_font.get("CIDToGIDMap"));
  EXPECT_TRUE(e.descriptor.get("FontFile3"));
  EXPECT_FALSE(e.descriptor.get("FontFile2"));
  EXPECT_EQ(e.glyph_map,
            std::string(kGlyphsHeader) + "4 begincidchar\n" + glyph_lines(m) + "endcidchar\n" + std::string(kTrailer));

  // One pair per distinct glyph, ascending.
  std::map<uint32_t, double> expected;
  const double scale = 1000.0 / parsed->units_per_em();
  for (const auto& g : m) expected[g.glyph] = *parsed->advance_width(g.glyph) * scale;
  cos::Array w;
  for (auto [g, width] : expected) {
    w.push_back(Object::integer(g));
    w.push_back(Object(cos::Array{Object::real(width)}));
  }
  EXPECT_EQ(*e.cid_font.get("W"), Object(std::move(w)));
  cos::ObjectRef file = doc.get_object(e.font_file.num);
  EXPECT_TRUE(file->as_stream()->dict.get("Subtype")->is_name("OpenType"));
}

TEST(EmbedFont, ReusesEqualFontsAndFontFiles) {
  cos::Document doc;
  Dictionary page1;
  const std::string program = test_font();
  ASSERT_EQ(embed_font(doc, page1, program, "Test Sans"), "QLFull0");
  const auto objects = doc.object_numbers();
  const Dictionary page1_before = page1;
  EXPECT_EQ(embed_font(doc, page1, program, "Test Sans"), "QLFull0");
  EXPECT_EQ(doc.object_numbers(), objects);
  EXPECT_EQ(page1, page1_before);

  // Another mapping list: a new font under the next name, on the same font file.
  const std::vector<GlyphMapping> shaped = {{"A", 1}};
  ASSERT_EQ(embed_cid_font(doc, page1, program, "Test Sans", shaped), "QLFull1");
  EXPECT_EQ(doc.object_numbers().size(), objects.size() + 5);
  const cos::ObjectId file = read_embedded(doc, page1, "QLFull0").font_file;
  EXPECT_EQ(read_embedded(doc, page1, "QLFull1").font_file, file);
  // Another family name is another font.
  ASSERT_EQ(embed_cid_font(doc, page1, program, "Other", shaped), "QLFull2");

  // Another page's dictionary finds the font file through the document scan.
  Dictionary page2;
  ASSERT_EQ(embed_font(doc, page2, program, "Test Sans"), "QLFull0");
  EXPECT_EQ(read_embedded(doc, page2, "QLFull0").font_file, file);
}

TEST(EmbedFont, NeverSharesFontFilesWrittenByOthers) {
  cos::Document doc;
  const std::string program = test_font();
  Dictionary foreign;
  foreign.insert("Length1", Object::integer(static_cast<int64_t>(program.size())));
  const uint32_t foreign_num = doc.add_object(Object(cos::Stream(foreign, program)));
  Dictionary resources;
  ASSERT_TRUE(embed_font(doc, resources, program, "Test Sans"));
  EXPECT_NE(read_embedded(doc, resources, "QLFull0").font_file.num, foreign_num);
}

TEST(EmbedFont, ResourceNameFillsTheFirstGap) {
  cos::Document doc;
  Dictionary resources;
  resources.insert("QLFull0", Object::null());
  resources.insert("QLFull2", Object::null());
  EXPECT_EQ(embed_font(doc, resources, test_font(), "Test Sans"), "QLFull1");
}

TEST(EmbedCidFont, CMapBlocksAndTexts) {
  cos::Document doc;
  Dictionary resources;
  std::vector<GlyphMapping> m(101, GlyphMapping{"A", 1});
  m[0] = {"", 2};
  m[1] = {"\U0001F600", 3};
  auto name = embed_cid_font(doc, resources, test_font(), "Test Sans", m);
  ASSERT_TRUE(name) << name.error();
  const Embedded e = read_embedded(doc, resources, *name);
  EXPECT_NE(e.to_unicode.find("100 beginbfchar\n<0001> <>\n<0002> <D83DDE00>\n<0003> <0041>\n"), std::string::npos);
  EXPECT_NE(e.to_unicode.find("endbfchar\n1 beginbfchar\n<0065> <0041>\nendbfchar\nendcmap"), std::string::npos);
  EXPECT_EQ(e.glyph_map.size(), 2u * 102);
  EXPECT_EQ(e.cid_font.get("W")->as_array()->at(1).as_array()->size(), 101u);
}

TEST(EmbedCidFont, EmptyMappingList) {
  cos::Document doc;
  Dictionary resources;
  ASSERT_TRUE(embed_cid_font(doc, resources, test_font(), "Test Sans", {}));
  const Embedded e = read_embedded(doc, resources, "QLFull0");
  EXPECT_EQ(e.to_unicode, std::string(kUnicodeHeader) + std::string(kTrailer));
  EXPECT_EQ(e.glyph_map, std::string("\0\0", 2));
  EXPECT_EQ(*e.cid_font.get("W"), Object(cos::Array{Object::integer(1), Object(cos::Array{})}));

  Dictionary cff_resources;
  ASSERT_TRUE(embed_cid_font(doc, cff_resources, dancing_script_data(), "Dancing Script", {}));
  const Embedded c = read_embedded(doc, cff_resources, "QLFull0");
  EXPECT_EQ(c.glyph_map, std::string(kGlyphsHeader) + std::string(kTrailer));
  EXPECT_EQ(*c.cid_font.get("W"), Object(cos::Array{}));
}

TEST(EmbedCidFont, RefusalsWriteNothing) {
  const std::string program = test_font();
  std::string long_text(4097, 'a');
  struct Case {
    std::vector<GlyphMapping> mappings;
    std::string family;
    const char* message;
  };
  const Case cases[] = {
      {{{"A", 1}, {"x", 0}}, "Test", "font contains an unavailable shaped glyph"},
      {{{"A", 4}}, "Test", "font contains an unavailable shaped glyph"},
      {{{"A", 70000}}, "Test", "font glyph limit"},
      {{{long_text, 1}}, "Test", "shaped font mapping exceeds its budget"},
      {{{"A", 1}}, "\u65E5\u672C", "the font family name is invalid"},
      {{{"A", 1}}, std::string(129, 'F'), "the font family name is invalid"},
  };
  for (const Case& c : cases) {
    cos::Document doc;
    Dictionary resources;
    const auto objects = doc.object_numbers();
    auto r = embed_cid_font(doc, resources, program, c.family, c.mappings);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(doc.object_numbers(), objects);
    EXPECT_TRUE(resources.empty());
  }
  cos::Document doc;
  Dictionary resources;
  EXPECT_TRUE(embed_cid_font(doc, resources, program, std::string(128, 'F'),
                             std::vector<GlyphMapping>{{std::string(4096, 'a'), 1}}));
  EXPECT_EQ(embed_font(doc, resources, "not a font", "Test").error(),
            "select a standalone TrueType/OpenType font (not a font collection)");
}

TEST(EmbedCidFont, AdvanceLimit) {
  for (auto [advance, ok] : {std::pair<uint16_t, bool>{16000, true}, {16001, false}}) {
    FontRecipe recipe;
    recipe.glyphs = {triangle(), triangle(advance)};
    cos::Document doc;
    Dictionary resources;
    auto r = embed_cid_font(doc, resources, build_font(recipe), "Test", std::vector<GlyphMapping>{{"A", 1}});
    EXPECT_EQ(r.has_value(), ok) << advance;
    if (!ok) {
      EXPECT_EQ(r.error(), "font contains an invalid advance");
    }
  }
}

TEST(EmbedCidFont, MappingCountLimit) {
  const std::string program = test_font();
  std::vector<GlyphMapping> m(kMaxGlyphMappingCount, GlyphMapping{"A", 1});
  cos::Document doc;
  Dictionary resources;
  auto name = embed_cid_font(doc, resources, program, "Test", m);
  ASSERT_TRUE(name) << name.error();
  EXPECT_NE(read_embedded(doc, resources, *name).to_unicode.find("<FFFE> <0041>\nendbfchar"), std::string::npos);
  m.push_back({"A", 1});
  EXPECT_EQ(embed_cid_font(doc, resources, program, "Test", m).error(), "shaped font mapping exceeds its budget");
}

TEST(CharMappings, UnicodeMapInCharacterOrder) {
  EXPECT_EQ(char_mappings(test_font()), (std::vector<GlyphMapping>{{"A", 1}, {"B", 2}, {"\U0001F600", 3}}));
  EXPECT_TRUE(char_mappings("junk").empty());
}

}  // namespace
}  // namespace quillet::fonts
