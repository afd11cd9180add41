#include "fonts/encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "cos/document.hpp"

using namespace quillet;
using namespace quillet::fonts;

namespace {

cos::Dictionary dict(std::vector<cos::Dictionary::Entry> entries) { return cos::Dictionary(std::move(entries)); }
cos::Object name(std::string_view n) { return cos::Object::name(n); }
cos::Object num(int64_t i) { return cos::Object::integer(i); }

size_t count(const char32_t* table) { return static_cast<size_t>(std::count_if(table, table + 256, [](char32_t c) { return c != 0; })); }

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
  };
  for (const auto& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.text) << c.name;
}

TEST(Encodings, BaseTableChoice) {
  cos::Document doc;
  EXPECT_EQ(simple_font_encoding(doc, dict({})).size(), 149u);

  for (const char* symbolic : {"Symbol", "SymbolMT", "ZapfDingbats"})
    EXPECT_TRUE(simple_font_encoding(doc, dict({{"BaseFont", name(symbolic)}})).empty()) << symbolic;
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
    return simple_font_encoding(doc, dict({{"Encoding", cos::Object(dict({{"Differences", cos::Object(std::move(diffs))}}))}}));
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

}  // namespace
