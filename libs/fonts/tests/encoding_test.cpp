#include "fonts/encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "cos/document.hpp"
#include "program_fixture.hpp"

using namespace quillet;
using namespace quillet::fonts;

namespace {

cos::Dictionary dict(std::vector<cos::Dictionary::Entry> entries) { return cos::Dictionary(std::move(entries)); }
cos::Object name(std::string_view n) { return cos::Object::name(n); }
cos::Object num(int64_t i) { return cos::Object::integer(i); }

size_t count(const char32_t* table) {
  return static_cast<size_t>(std::count_if(table, table + 256, [](char32_t c) { return c != 0; }));
}

TEST(Encodings, PublishedTables) {
  EXPECT_EQ(count(STANDARD_ENCODING), 149u);
  EXPECT_EQ(count(WIN_ANSI_ENCODING), 218u);
  EXPECT_EQ(count(MAC_ROMAN_ENCODING), 223u);
  EXPECT_EQ(STANDARD_ENCODING[0x27], U'\u2019');
  EXPECT_EQ(STANDARD_ENCODING[0x60], U'\u2018');
  EXPECT_EQ(STANDARD_ENCODING[0xA4], U'\u2044');
  EXPECT_EQ(STANDARD_ENCODING[0xA9], U'\'');
  EXPECT_EQ(STANDARD_ENCODING[0xF5], U'\u0131');
  EXPECT_EQ(WIN_ANSI_ENCODING[0xA0], U' ');
  EXPECT_EQ(WIN_ANSI_ENCODING[0xAD], U'-');
  EXPECT_EQ(WIN_ANSI_ENCODING[0x80], U'\u20AC');
  for (int c : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(WIN_ANSI_ENCODING[c], 0u) << c;
  EXPECT_EQ(MAC_ROMAN_ENCODING[0xDB], U'\u20AC');
  EXPECT_EQ(MAC_ROMAN_ENCODING[0xF0], U'\uF8FF');
  EXPECT_EQ(MAC_ROMAN_ENCODING[0xCA], U' ');
  EXPECT_TRUE(std::is_sorted(std::begin(GLYPH_NAMES), std::end(GLYPH_NAMES),
                             [](const GlyphName& a, const GlyphName& b) { return a.name < b.name; }));
  // The symbolic core fonts' own encodings, by their AFM codes and names.
  EXPECT_EQ(count(SYMBOL_ENCODING), 189u);
  EXPECT_EQ(SYMBOL_ENCODING[0x22], U'\u2200');  // universal
  EXPECT_EQ(SYMBOL_ENCODING[0x61], U'\u03B1');  // alpha
  EXPECT_EQ(SYMBOL_ENCODING[0xA0], U'\u20AC');  // Euro
  EXPECT_EQ(SYMBOL_ENCODING[0xE5], U'\u2211');  // summation
  EXPECT_EQ(count(ZAPF_DINGBATS_ENCODING), 202u);
  EXPECT_EQ(ZAPF_DINGBATS_ENCODING[0x20], U' ');
  EXPECT_EQ(ZAPF_DINGBATS_ENCODING[0x21], U'\u2701');  // a1
  EXPECT_EQ(ZAPF_DINGBATS_ENCODING[0x48], U'\u2605');  // a35, black star
  EXPECT_EQ(ZAPF_DINGBATS_ENCODING[0xAC], U'\u2460');  // a120, circled digit one
}

TEST(Encodings, GlyphNames) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"A", "A"},
      {"Euro", "\u20AC"},
      {"fi", "\uFB01"},
      {"minus", "\u2212"},
      {"mu", "\u00B5"},
      {"nbspace", "\u00A0"},
      {"sfthyphen", "\u00AD"},
      {"uni00410042", "AB"},
      {"uni00e9", "\u00E9"},
      {"u1F600", "\U0001F600"},
      {"u00E9", "\u00E9"},
      {"f_i", "fi"},
      {"a.sc", "a"},
      {".notdef", std::nullopt},
      {"uniD800", std::nullopt},
      {"Uni0041", std::nullopt},
      {"u12", std::nullopt},
      {"A_foo", std::nullopt},
      {"A__B", std::nullopt},
      {"u110000", std::nullopt},
      {"", std::nullopt},
      // Names of the Adobe Glyph List beyond the Latin table, alone, with a
      // suffix and in ligatures.
      {"alpha", "\u03B1"},
      {"universal", "\u2200"},
      {"Omega", "\u2126"},
      {"ubreve", "\u016D"},
      {"afii10017", "\u0410"},
      {"alpha.alt", "\u03B1"},
      {"alpha_beta", "\u03B1\u03B2"},
      {"f_f_i", "ff\u0069"},
      {"uni2200_alpha", "\u2200\u03B1"},
      {"lamedholamdagesh", "\u05DC\u05B9\u05BC"},
      {"alpha_", std::nullopt},
      {"Alpha_foo", std::nullopt},
      {"g3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.text) << c.name;
}

TEST(Encodings, BaseTableChoice) {
  cos::Document doc;
  EXPECT_EQ(simple_font_encoding(doc, dict({})).size(), 149u);

  // Symbol and ZapfDingbats without a base encoding use their own, under
  // any Differences.
  for (const char* symbol : {"Symbol", "SymbolMT", "Symbol,Bold"}) {
    auto e = simple_font_encoding(doc, dict({{"BaseFont", name(symbol)}}));
    EXPECT_EQ(e.size(), 189u) << symbol;
    EXPECT_EQ(e.at(0x61), "\u03B1") << symbol;
    EXPECT_EQ(e.at(0x22), "\u2200") << symbol;
  }
  auto dingbats = simple_font_encoding(doc, dict({{"BaseFont", name("ZapfDingbats")}}));
  EXPECT_EQ(dingbats.size(), 202u);
  EXPECT_EQ(dingbats.at(0x33), "\u2713");  // a19, check mark
  auto symbol_diffs = simple_font_encoding(
      doc, dict({{"BaseFont", name("Symbol")},
                 {"Encoding", cos::Object(dict({{"Differences", cos::Object(cos::Array{num(0x62), name("A")})}}))}}));
  EXPECT_EQ(symbol_diffs.at(0x61), "\u03B1");
  EXPECT_EQ(symbol_diffs.at(0x62), "A");
  EXPECT_TRUE(
      simple_font_encoding(doc, dict({{"BaseFont", name("Symbol")}, {"Encoding", name("MacExpertEncoding")}})).empty());
  auto win = simple_font_encoding(doc, dict({{"BaseFont", name("Symbol")}, {"Encoding", name("WinAnsiEncoding")}}));
  EXPECT_EQ(win.size(), 218u);
  EXPECT_EQ(win.at(0xA0), " ");
  EXPECT_EQ(win.at(0xAD), "-");
  EXPECT_FALSE(win.contains(0x81));

  EXPECT_TRUE(simple_font_encoding(doc, dict({{"Encoding", name("MacExpertEncoding")}})).empty());
  EXPECT_EQ(simple_font_encoding(doc, dict({{"Encoding", name("Identity-H")}})).size(), 149u);
  auto mac = simple_font_encoding(doc, dict({{"Encoding", name("MacRomanEncoding")}}));
  EXPECT_EQ(mac.at(0xCA), " ");

  // An encoding dictionary behind a reference, with its base encoding.
  uint32_t enc = doc.add_object(cos::Object(dict({{"BaseEncoding", name("WinAnsiEncoding")}})));
  auto via_ref = simple_font_encoding(doc, dict({{"Encoding", cos::Object::reference(enc, 0)}}));
  EXPECT_EQ(via_ref.at(0x80), "\u20AC");
}

TEST(Encodings, Differences) {
  cos::Document doc;
  auto with_diffs = [&](cos::Array diffs) {
    return simple_font_encoding(
        doc, dict({{"Encoding", cos::Object(dict({{"Differences", cos::Object(std::move(diffs))}}))}}));
  };
  auto e = with_diffs({num(32), name("space"), name("a.sc"), name("foo.bar")});
  EXPECT_EQ(e.at(32), " ");
  EXPECT_EQ(e.at(33), "a");
  EXPECT_FALSE(e.contains(34));  // StandardEncoding's quotedbl removed
  EXPECT_EQ(e.at(35), "#");

  auto lead = with_diffs({name("A"), name("B")});
  EXPECT_EQ(lead.at(0), "A");
  EXPECT_EQ(lead.at(1), "B");
  EXPECT_EQ(with_diffs({num(-5), name("A")}).at(0), "A");
  auto top = with_diffs({num(4294967296LL), name("A"), name("B")});
  EXPECT_EQ(top.at(4294967295u), "B");
  EXPECT_EQ(with_diffs({num(65), name("f_i"), cos::Object::real(3.0), name("B")}).at(65), "fi");

  // Differences behind a reference are followed; its elements are not.
  uint32_t arr = doc.add_object(cos::Object(cos::Array{num(65), name("Euro")}));
  auto via_ref = simple_font_encoding(
      doc, dict({{"Encoding", cos::Object(dict({{"Differences", cos::Object::reference(arr, 0)}}))}}));
  EXPECT_EQ(via_ref.at(65), "\u20AC");
}

TEST(Encodings, NumberedGlyphNames) {
  cos::Document doc;
  auto with_diffs = [&](cos::Array diffs) {
    return simple_font_encoding(
        doc, dict({{"Encoding", cos::Object(dict({{"Differences", cos::Object(std::move(diffs))}}))}}));
  };
  auto names = [](std::initializer_list<std::pair<int64_t, std::string_view>> list) {
    cos::Array a;
    for (const auto& [code, n] : list) {
      a.push_back(num(code));
      a.push_back(name(n));
    }
    return a;
  };
  using Texts = std::vector<std::pair<uint32_t, std::optional<std::string>>>;
  struct Case {
    cos::Array diffs;
    Texts texts;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      // Decimal numbers that are their codes, read as Unicode (Latin-1);
      // control codes get nothing.
      {names({{65, "a65"}, {39, "a39"}, {96, "a96"}, {200, "a200"}, {11, "a11"}, {127, "a127"}, {150, "a150"}}),
       {{65, "A"}, {39, "'"}, {96, "`"}, {200, "\u00C8"}, {11, none}, {127, none}, {150, none}}},
      {names({{33, "c033"}, {34, "c034"}}), {{33, "!"}, {34, "\""}}},
      // Hexadecimal: a hex letter in one number, or digits that spell the
      // codes only in hexadecimal.
      {names({{32, "C20"}, {44, "C2c"}, {255, "Cff"}}), {{32, " "}, {44, ","}, {255, "\u00FF"}}},
      {names({{32, "C20"}, {65, "C41"}}), {{32, " "}, {65, "A"}}},
      // Listed names keep their own text, .notdef stays empty.
      {names({{65, "a65"}, {66, "B"}, {67, ".notdef"}}), {{65, "A"}, {66, "B"}, {67, none}}},
      // Numbers that are not their codes (glyph indexes) give nothing.
      {names({{1, "g24"}, {2, "g381"}, {65, "g3"}}), {{1, none}, {2, none}, {65, none}}},
      // Nor does a font that mixes the pattern with other unknown names, or
      // two prefixes.
      {names({{65, "a65"}, {66, "a66"}, {67, "square"}}), {{65, none}, {66, none}, {67, none}}},
      {names({{65, "a65"}, {66, "b66"}}), {{65, none}, {66, none}}},
      {names({{65, "65"}}), {{65, none}}},
  };
  for (const Case& c : cases) {
    auto e = with_diffs(c.diffs);
    for (const auto& [code, text] : c.texts) {
      auto it = e.find(code);
      EXPECT_EQ(it == e.end() ? none : std::optional<std::string>(it->second), text)
          << "code " << code << " of " << c.diffs[1].as_name().value_or("");
    }
  }
}

// ---- the own encodings of embedded programs ----

// Type 1 encryption (eexec: 55665, charstrings: 4330) behind four leading bytes.
std::string type1_encrypt(std::string_view plain, uint16_t r) {
  std::string out;
  auto put = [&](uint8_t p) {
    const uint8_t c = static_cast<uint8_t>(p ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    out += static_cast<char>(c);
  };
  for (int i = 0; i < 4; ++i) put(0);
  for (char ch : plain) put(static_cast<uint8_t>(ch));
  return out;
}

// A Type 1 program (cleartext part, binary eexec part) with one blank glyph
// per name; `encoding` is either StandardEncoding or dup/put lines.
std::string type1_program(const std::vector<std::pair<int, std::string>>& encoding, bool standard = false) {
  std::string clear =
      "%!PS-AdobeFont-1.0: QType1 001.000\n12 dict begin\n/FontName /QType1 def\n/FontType 1 def\n"
      "/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 500 700} readonly def\n";
  if (standard) {
    clear += "/Encoding StandardEncoding def\n";
  } else {
    clear += "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    for (const auto& [code, glyph] : encoding) clear += "dup " + std::to_string(code) + " /" + glyph + " put\n";
    clear += "readonly def\n";
  }
  clear += "currentdict end\ncurrentfile eexec\n";
  std::vector<std::string> glyphs{".notdef"};
  for (const auto& [_, glyph] : encoding) glyphs.push_back(glyph);
  const std::string charstring = type1_encrypt("\x8B\xF8\x88\x0D\x0E", 4330);  // 0 500 hsbw endchar
  std::string priv =
      "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
      "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/MinFeature{16 16}ND\n"
      "/password 5839 def\n/BlueValues[]ND\n2 index /CharStrings " +
      std::to_string(glyphs.size()) + " dict dup begin\n";
  for (const auto& g : glyphs)
    priv += "/" + g + " " + std::to_string(charstring.size()) + " RD " + charstring + " ND\n";
  priv += "end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n";
  std::string zeros;
  for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
  return clear + type1_encrypt(priv, 55665) + "\n" + zeros + "cleartomark\n";
}

// A bare CFF program (FontFile3 /Type1C) whose own encoding gives code 0x38
// the glyph universal, 0x41 alpha and 0x42 B. Made with fontTools'
// FontBuilder (setupCFF), the top dictionary's Encoding set to those names,
// the CFF table compiled on its own.
const std::string kCustomCff(
    "\x01\x00\x04\x01\x00\x01\x01\x01\x06\x51\x54\x65\x73\x74\x00\x01\x01\x01\x15\xf8\x1d\x02\x8b\x8b\xf8"
    "\x24\xf9\x50\x05\xce\x0f\xd5\x10\x8b\xf7\x13\x12\xda\x11\x00\x03\x01\x01\x0a\x0f\x14\x75\x6e\x69\x76"
    "\x65\x72\x73\x61\x6c\x61\x6c\x70\x68\x61\x51\x54\x65\x73\x74\x00\x00\x00\x01\x87\x01\x88\x00\x23\x00"
    "\x03\x38\x41\x42\x00\x04\x01\x01\x0b\x15\x1f\x29\xf8\x88\x8b\x16\xf8\x24\xf9\x50\x06\x0e\xf8\x88\x8b"
    "\x16\xf8\x24\xf9\x50\x06\x0e\xf8\x88\x8b\x16\xf8\x24\xf9\x50\x06\x0e\xf8\x88\x8b\x16\xf8\x24\xf9\x50"
    "\x06\x0e",
    127);

// A post table of format 2 naming glyph 1 alpha and glyph 2 universal.
std::string post_with_names() {
  using fonts::testing::put16;
  using fonts::testing::put32;
  std::string post;
  put32(post, 0x00020000);
  for (int i = 0; i < 7; ++i) put32(post, 0);
  put16(post, 3);
  put16(post, 0);
  put16(post, 258);
  put16(post, 259);
  post +=
      "\x05"
      "alpha"
      "\x09"
      "universal";
  return post;
}

// A TrueType program whose cmap is `cmap` and whose glyphs 1 and 2 are
// alpha and universal.
std::string truetype_program(std::string cmap) {
  fonts::testing::FontRecipe recipe;
  recipe.cmap = std::move(cmap);
  recipe.tables["post"] = post_with_names();
  return fonts::testing::build_font(recipe);
}

struct EmbeddedEncoding : ::testing::Test {
  cos::Document doc;
  // A simple font embedding `program` under `file_key`, with extra entries.
  EncodingText load(std::string subtype, std::string_view file_key, std::string program, int64_t flags,
                    std::vector<cos::Dictionary::Entry> extra = {}) {
    const uint32_t file = doc.add_object(cos::Object(cos::Stream(cos::Dictionary(), std::move(program))));
    const uint32_t fd = doc.add_object(cos::Object(dict({{"Type", name("FontDescriptor")},
                                                         {"Flags", num(flags)},
                                                         {std::string(file_key), cos::Object::reference(file, 0)}})));
    std::vector<cos::Dictionary::Entry> entries{{"Subtype", name(subtype)},
                                                {"FontDescriptor", cos::Object::reference(fd, 0)}};
    for (auto& e : extra) entries.push_back(std::move(e));
    return simple_font_encoding(doc, dict(std::move(entries)));
  }
};

const EncodingText kUniversalAlpha{{0x38, "\u2200"}, {0x41, "\u03B1"}};

TEST_F(EmbeddedEncoding, Type1ProgramsGiveTheirOwnEncoding) {
  const std::string custom = type1_program({{0x38, "universal"}, {0x41, "alpha"}});
  EXPECT_EQ(load("Type1", "FontFile", custom, 4), kUniversalAlpha);
  // The symbolic flag does not matter, nor a standard font's name.
  EXPECT_EQ(load("Type1", "FontFile", custom, 32), kUniversalAlpha);
  EXPECT_EQ(load("Type1", "FontFile", custom, 4, {{"BaseFont", name("Symbol")}}), kUniversalAlpha);

  // Differences without a base encoding go on top of the program's own.
  auto diffs = load(
      "Type1", "FontFile", custom, 4,
      {{"Encoding",
        cos::Object(dict({{"Differences", cos::Object(cos::Array{num(0x41), name("beta"), name("B")})}}))}});
  EXPECT_EQ(diffs, (EncodingText{{0x38, "\u2200"}, {0x41, "\u03B2"}, {0x42, "B"}}));

  // A base encoding the dictionary names holds.
  EXPECT_EQ(load("Type1", "FontFile", custom, 4, {{"Encoding", name("WinAnsiEncoding")}}).size(), 218u);
  auto mac = load("Type1", "FontFile", custom, 4,
                  {{"Encoding", cos::Object(dict({{"BaseEncoding", name("MacRomanEncoding")}}))}});
  EXPECT_EQ(mac.size(), 223u);
  EXPECT_EQ(mac.at(0x41), "A");

  // A program whose own encoding is StandardEncoding.
  EXPECT_EQ(load("Type1", "FontFile", type1_program({{0x41, "A"}}, true), 32).size(), 149u);
}

TEST_F(EmbeddedEncoding, CffProgramGivesItsOwnEncoding) {
  EXPECT_EQ(load("Type1", "FontFile3", kCustomCff, 4), (EncodingText{{0x38, "\u2200"}, {0x41, "\u03B1"}, {0x42, "B"}}));
}

TEST_F(EmbeddedEncoding, SymbolicTrueTypeProgramsGiveTheirCmapCodes) {
  using fonts::testing::cmap_format0;
  using fonts::testing::cmap_format12;
  using fonts::testing::cmap_table;
  // (3,0) in the 0xF000 range, and (1,0).
  const std::string windows = truetype_program(cmap_table({{3, 0, cmap_format12({{0xF041, 1}, {0xF038, 2}})}}));
  EXPECT_EQ(load("TrueType", "FontFile2", windows, 4), kUniversalAlpha);
  EXPECT_EQ(
      load("TrueType", "FontFile2", truetype_program(cmap_table({{1, 0, cmap_format0({{0x41, 1}, {0x38, 2}})}})), 4),
      kUniversalAlpha);
  // A nonsymbolic font, or a program without a symbol or Roman cmap, or
  // without glyph names: StandardEncoding.
  EXPECT_EQ(load("TrueType", "FontFile2", windows, 32).size(), 149u);
  EXPECT_EQ(load("TrueType", "FontFile2", truetype_program(cmap_table({{3, 1, cmap_format12({{0x41, 1}})}})), 4).size(),
            149u);
  fonts::testing::FontRecipe unnamed;
  unnamed.cmap = cmap_table({{3, 0, cmap_format12({{0xF041, 1}})}});
  EXPECT_EQ(load("TrueType", "FontFile2", fonts::testing::build_font(unnamed), 4).size(), 149u);
}

TEST_F(EmbeddedEncoding, UnreadableProgramsLeaveTheBaseTable) {
  EXPECT_EQ(load("Type1", "FontFile", "not a font program", 4).size(), 149u);
  EXPECT_EQ(load("Type1", "FontFile", "", 4, {{"BaseFont", name("ZapfDingbats")}}).size(), 202u);
}

}  // namespace
