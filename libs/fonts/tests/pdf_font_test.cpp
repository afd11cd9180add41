#include "fonts/pdf_font.hpp"

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "fonts/encoding.hpp"

using namespace quillet;
using namespace quillet::fonts;
using namespace std::literals;

namespace {

using Entries = std::vector<cos::Dictionary::Entry>;
cos::Dictionary dict(Entries e) { return cos::Dictionary(std::move(e)); }
cos::Object obj(Entries e) { return cos::Object(cos::Dictionary(std::move(e))); }
cos::Object name(std::string_view n) { return cos::Object::name(n); }
cos::Object num(double v) {
  return v == static_cast<int64_t>(v) ? cos::Object::integer(static_cast<int64_t>(v)) : cos::Object::real(v);
}
cos::Object arr(std::vector<cos::Object> a) { return cos::Object(cos::Array(std::move(a))); }
cos::Object stream(std::string data) { return cos::Object(cos::Stream(cos::Dictionary(), std::move(data))); }
cos::Object ref(uint32_t n) { return cos::Object::reference(n, 0); }

struct Fixture : ::testing::Test {
  cos::Document doc;
  PdfFont load(Entries e) { return PdfFont::load(doc, dict(std::move(e))); }
  // A Type0 font with an Identity encoding and the given descendant entries.
  PdfFont type0(Entries descendant, Entries top = {}) {
    top.emplace_back("Subtype", name("Type0"));
    top.emplace_back("DescendantFonts", arr({obj(std::move(descendant))}));
    return load(std::move(top));
  }
};

using PdfFontLoad = Fixture;

TEST_F(PdfFontLoad, DefaultFont) {
  const PdfFont& d = default_font();
  EXPECT_EQ(d.name, "Helvetica");
  EXPECT_FALSE(d.cid);
  EXPECT_EQ(d.default_width, 500);
  EXPECT_EQ(d.standard, kHelvetica);
  EXPECT_EQ(d.to_unicode.encoding().size(), 95u);
  EXPECT_EQ(d.reverse.size(), 95u);
  EXPECT_EQ(d.glyph_width('A'), 0.667);
  EXPECT_EQ(d.glyph_width(0x7F), 0.5);  // no standard width: 500 scaled
  EXPECT_EQ(d.decode_codes("Hi!"), "Hi!");
  EXPECT_EQ(d.encode_text("Hi"), "Hi");
  EXPECT_EQ(d.encode_text("\u00E9"), std::nullopt);
}

TEST_F(PdfFontLoad, EmptyDictionary) {
  PdfFont f = load({});
  EXPECT_EQ(f.name, "");
  EXPECT_FALSE(f.cid);
  EXPECT_EQ(f.standard, kHelvetica);
  EXPECT_TRUE(f.widths.empty());
  EXPECT_EQ(f.default_width, 0);
  EXPECT_EQ(f.ascent, 0.9);
  EXPECT_EQ(f.descent, -0.25);
  EXPECT_EQ(f.width_scale, 0.001);
  EXPECT_EQ(f.to_unicode.encoding().size(), 149u);
  EXPECT_EQ(f.reverse.size(), 149u);
  EXPECT_EQ(f.reverse.at(U'\u2019'), 0x27u);
}

TEST_F(PdfFontLoad, NamesSubsetTagsAndStyle) {
  PdfFont f = load({{"Subtype", name("TrueType")}, {"BaseFont", name("ABCDEF+Arial-BoldMT")}});
  EXPECT_TRUE(f.subset);
  EXPECT_EQ(f.name, "ABCDEF+Arial-BoldMT");
  EXPECT_TRUE(f.bold);
  EXPECT_FALSE(f.italic);
  EXPECT_EQ(f.standard, kHelveticaBold);

  EXPECT_FALSE(load({{"BaseFont", name("ABCDE+Arial")}}).subset);
  EXPECT_TRUE(load({{"BaseFont", name("Foo-Oblique")}}).italic);
  EXPECT_EQ(load({{"BaseFont", name("Calibri")}}).standard, kHelvetica);
  // With Widths the standard font is not used.
  EXPECT_EQ(load({{"BaseFont", name("Courier")}, {"Widths", arr({num(600)})}}).standard, kNoStandardFont);
  // Invalid UTF-8 in a name.
  EXPECT_EQ(load({{"BaseFont", name("A\xFF")}}).name, "A\uFFFD");
}

TEST_F(PdfFontLoad, SimpleWidthsAndDescriptor) {
  uint32_t w = doc.add_object(arr({num(250), name("x"), num(300)}));
  uint32_t fd = doc.add_object(obj({{"MissingWidth", num(111)},
                                    {"Ascent", num(2000)},
                                    {"Descent", num(-1000)},
                                    {"FontWeight", num(600)},
                                    {"ItalicAngle", num(-12)}}));
  PdfFont f = load({{"FirstChar", num(32)}, {"Widths", ref(w)}, {"FontDescriptor", ref(fd)}});
  EXPECT_EQ(f.first_char, 32u);
  EXPECT_EQ(f.widths, (std::vector<double>{250, 0, 300}));
  EXPECT_EQ(f.default_width, 111);
  EXPECT_EQ(f.ascent, 1.5);
  EXPECT_EQ(f.descent, -0.6);
  EXPECT_TRUE(f.bold);
  EXPECT_TRUE(f.italic);
  EXPECT_DOUBLE_EQ(f.glyph_width(32), 0.25);
  EXPECT_DOUBLE_EQ(f.glyph_width(33), 0);
  EXPECT_DOUBLE_EQ(f.glyph_width(40), 0.111);

  PdfFont g = load({{"FirstChar", num(-5)},
                    {"FontDescriptor",
                     obj({{"Flags", num(-1)}, {"Ascent", num(200)}, {"Descent", num(0)}, {"ItalicAngle", num(0.1)}})}});
  EXPECT_EQ(g.first_char, 0u);
  EXPECT_EQ(g.ascent, 0.9);
  EXPECT_EQ(g.descent, -0.25);
  EXPECT_FALSE(g.bold);
  EXPECT_FALSE(g.italic);
  EXPECT_TRUE(load({{"FontDescriptor", obj({{"Flags", num(262144)}})}}).bold);
  EXPECT_TRUE(load({{"FontDescriptor", obj({{"Flags", num(64)}})}}).italic);
}

TEST_F(PdfFontLoad, Type3Metrics) {
  Entries base{{"Subtype", name("Type3")},
               {"FontMatrix", arr({num(0.001), num(0), num(0), num(0.001), num(0), num(0)})},
               {"FontBBox", arr({num(0), num(-200), num(800), num(900)})}};
  PdfFont f = load(base);
  EXPECT_EQ(f.width_scale, 0.001);
  EXPECT_DOUBLE_EQ(f.ascent, 0.9);
  EXPECT_DOUBLE_EQ(f.descent, -0.2);
  EXPECT_EQ(f.standard, kNoStandardFont);

  Entries with_fd = base;
  with_fd.emplace_back("FontDescriptor", obj({{"Ascent", num(700)}, {"FontName", name("T3Name")}}));
  PdfFont g = load(with_fd);
  EXPECT_DOUBLE_EQ(g.ascent, 0.7);
  EXPECT_DOUBLE_EQ(g.descent, -0.2);  // no Descent: kept
  EXPECT_EQ(g.name, "T3Name");

  Entries scaled{{"Subtype", name("Type3")},
                 {"FontMatrix", arr({num(0.01), num(0), num(0), num(0.01), num(0), num(0)})},
                 {"FirstChar", num(65)},
                 {"Widths", arr({num(50)})}};
  PdfFont h = load(scaled);
  EXPECT_DOUBLE_EQ(h.glyph_width(65), 0.5);
  EXPECT_DOUBLE_EQ(h.glyph_width(66), 0);  // MissingWidth 0 scaled
}

TEST_F(PdfFontLoad, CompositeWidths) {
  PdfFont f = type0({{"W", arr({num(1), arr({num(500), num(600)}), num(10), num(20), num(700)})}});
  EXPECT_TRUE(f.cid);
  EXPECT_EQ(f.code_length, 2u);
  EXPECT_EQ(f.default_width, 1000);
  EXPECT_EQ(f.cid_widths.size(), 2u);
  EXPECT_EQ(f.cid_widths.at(1), 500);
  EXPECT_EQ(f.cid_widths.at(2), 600);
  ASSERT_EQ(f.w_ranges.size(), 1u);
  EXPECT_EQ(f.w_ranges[0], (WidthRange{10, 20, 700}));
  EXPECT_DOUBLE_EQ(f.glyph_width(15), 0.7);
  EXPECT_DOUBLE_EQ(f.glyph_width(2), 0.6);
  EXPECT_DOUBLE_EQ(f.glyph_width(3), 1.0);

  EXPECT_TRUE(type0({{"W", arr({num(1), num(2)})}}).w_ranges.empty());
  PdfFont bad = type0({{"W", arr({name("a"), num(1), arr({num(500)})})}});
  EXPECT_TRUE(bad.cid_widths.empty());
  EXPECT_TRUE(bad.w_ranges.empty());

  PdfFont dw = type0({{"DW", num(333)}});
  EXPECT_TRUE(dw.dw_given);
  EXPECT_DOUBLE_EQ(dw.glyph_width(7), 0.333);
  // The earliest W range wins.
  PdfFont overlap = type0({{"W", arr({num(0), num(10), num(100), num(5), num(20), num(200)})}});
  EXPECT_DOUBLE_EQ(overlap.glyph_width(7), 0.1);
  EXPECT_DOUBLE_EQ(overlap.glyph_width(15), 0.2);
}

TEST_F(PdfFontLoad, EncodingCMap) {
  uint32_t enc = doc.add_object(
      stream("2 begincodespacerange <8140> <9FFC> <00> <80> <00> <FFFF> endcodespacerange\n"
             "1 begincidrange <8140> <817E> 633 <41> <5A> +34 <50> <60> 9999999999 endcidrange\n"
             "1 begincidchar <82> 7 endcidchar"));
  PdfFont f = type0({}, {{"Encoding", ref(enc)}});
  ASSERT_EQ(f.code_space.kind, CodeSpace::Kind::Ranges);
  ASSERT_EQ(f.code_space.ranges.size(), 2u);
  EXPECT_EQ(f.code_space.ranges[0].bytes, 1u);
  EXPECT_EQ(f.code_space.ranges[1].bytes, 2u);
  EXPECT_EQ(f.code_length, 2u);
  EXPECT_EQ(f.cid_ranges.size(), 3u);
  EXPECT_EQ(f.cid_of(0x8141), 634u);
  EXPECT_EQ(f.cid_of(0x42), 35u);
  EXPECT_EQ(f.cid_of(0x82), 7u);
  EXPECT_EQ(f.cid_of(0x30), 0u);

  auto codes = f.split_codes("\x41\x81\x40\xA0");
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0], (CharCode{0x41, 1}));
  EXPECT_EQ(codes[1], (CharCode{0x8140, 2}));
  EXPECT_EQ(codes[2], (CharCode{0xA0, 1}));
}

TEST_F(PdfFontLoad, ToUnicodeIdentityAndStreams) {
  PdfFont plain = type0({});
  EXPECT_TRUE(plain.to_unicode.empty());
  EXPECT_EQ(plain.cid_of(0x1234), 0x1234u);

  PdfFont id = type0({}, {{"ToUnicode", name("Identity-H")}});
  EXPECT_EQ(id.to_unicode.lookup(0x0041), "A");
  EXPECT_EQ(id.to_unicode.lookup(0x00E9), "\u00E9");
  EXPECT_EQ(id.to_unicode.lookup(0x4E2D), "\u4E2D");
  EXPECT_EQ(id.to_unicode.lookup(0xD800), std::nullopt);
  EXPECT_EQ(id.to_unicode.lookup(0x0085), std::nullopt);
  EXPECT_EQ(id.to_unicode.lookup(0x001F), std::nullopt);
  EXPECT_EQ(id.decode_codes(std::string("\x00\x48\x00\x69", 4)), "Hi");
  EXPECT_EQ(id.encode_text("Hi"), std::string("\x00\x48\x00\x69", 4));

  // A simple font gets no identity map.
  PdfFont simple = load({{"ToUnicode", name("Identity-H")}});
  EXPECT_EQ(simple.to_unicode.ranges().size(), 0u);

  uint32_t tu = doc.add_object(stream("beginbfchar <41> <00DF> endbfchar"));
  PdfFont s = load({{"ToUnicode", ref(tu)}});
  EXPECT_EQ(s.decode_codes("AB"), "\u00DFB");  // B from the encoding text map
}

// A bitmap font as TeX writes it: a Type 3 font whose glyphs are named by
// their codes.
TEST_F(PdfFontLoad, Type3GlyphsNamedByTheirCodes) {
  const std::string text = "A LaTeX article";
  cos::Array diffs;
  cos::Dictionary procs;
  const uint32_t proc = doc.add_object(stream("500 0 0 0 500 700 d1 0 0 500 700 re f"));
  for (unsigned char c : std::string("A LTXaceilrt")) {
    const std::string glyph = "a" + std::to_string(c);
    diffs.push_back(num(c));
    diffs.push_back(name(glyph));
    procs.insert(glyph, ref(proc));
  }
  Entries font{{"Subtype", name("Type3")},
               {"FontMatrix", arr({num(0.001), num(0), num(0), num(0.001), num(0), num(0)})},
               {"FontBBox", arr({num(0), num(0), num(500), num(700)})},
               {"CharProcs", cos::Object(std::move(procs))},
               {"Encoding", obj({{"Type", name("Encoding")}, {"Differences", cos::Object(diffs)}})}};
  PdfFont f = load(font);
  EXPECT_EQ(f.decode_codes(text), text);
  EXPECT_EQ(f.encode_text("LaTeX"), "LaTeX");

  // A ToUnicode entry still decides its code.
  uint32_t tu = doc.add_object(stream("1 beginbfchar <41> <00C5> endbfchar"));
  font.emplace_back("ToUnicode", ref(tu));
  EXPECT_EQ(load(font).decode_codes("A La"), "\u00C5 La");

  // One name outside the pattern leaves every numbered name without text.
  diffs.push_back(name("bullet2"));
  font[4].second = obj({{"Differences", cos::Object(diffs)}});
  font.pop_back();
  EXPECT_EQ(load(font).decode_codes(text), "");
}

// ---- text of composite fonts without ToUnicode ----

cos::Object system_info(std::string_view registry, std::string_view ordering) {
  return obj({{"Registry", cos::Object::string(std::string(registry))},
              {"Ordering", cos::Object::string(std::string(ordering))},
              {"Supplement", num(6)}});
}

using CompositeText = Fixture;

TEST_F(CompositeText, ShiftJisCMapSplitsCodesAndReadsTheCollection) {
  PdfFont f = type0({{"CIDSystemInfo", system_info("Adobe", "Japan1")}, {"W", arr({num(264), arr({num(500)})})}},
                    {{"Encoding", name("90ms-RKSJ-H")}});
  ASSERT_EQ(f.code_space.kind, CodeSpace::Kind::Ranges);
  EXPECT_EQ(f.code_length, 2u);
  // Two-byte kanji and kana, one-byte ASCII and half-width katakana.
  const std::string shown =
      "\x93\xFA\x96\x7B"
      "A"
      "\x82\xA0"
      "\xB1";
  auto codes = f.split_codes(shown);
  ASSERT_EQ(codes.size(), 5u);
  EXPECT_EQ(codes[0], (CharCode{0x93FA, 2}));
  EXPECT_EQ(codes[2], (CharCode{0x41, 1}));
  EXPECT_EQ(codes[4], (CharCode{0xB1, 1}));
  EXPECT_EQ(f.cid_of(0x41), 264u);
  EXPECT_EQ(f.cid_of(0x93FA), 3284u);
  EXPECT_DOUBLE_EQ(f.glyph_width(0x41), 0.5);  // W is by CID
  EXPECT_DOUBLE_EQ(f.glyph_width(0x93FA), 1.0);
  EXPECT_EQ(f.decode_codes(shown), "\u65E5\u672CA\u3042\uFF71");
  EXPECT_EQ(f.to_unicode.lookup(0x8140), "\u3000");      // CID 633, as Adobe's table has it
  EXPECT_EQ(f.to_unicode.lookup(0xFFFF), std::nullopt);  // no CID
  // Each code is written in its own length.
  EXPECT_EQ(f.encode_text("A\u65E5\uFF71"), "A\x93\xFA\xB1");

  // The vertical CMap builds on the horizontal one through usecmap: its
  // own entries win, the rest come from 90ms-RKSJ-H.
  PdfFont v = type0({{"CIDSystemInfo", system_info("Adobe", "Japan1")}}, {{"Encoding", name("90ms-RKSJ-V")}});
  EXPECT_EQ(v.cid_of(0x8141), 7887u);
  EXPECT_EQ(v.cid_of(0x93FA), 3284u);
  // Adobe's table gives a vertical form's CID its horizontal character.
  EXPECT_EQ(v.decode_codes("\x81\x41\x93\xFA"), "\u3001\u65E5");

  // A descendant that names no collection keeps that of the CMap; one that
  // names another collection is read by it.
  EXPECT_EQ(type0({}, {{"Encoding", name("90ms-RKSJ-H")}}).decode_codes("\x93\xFA"), "\u65E5");
  EXPECT_EQ(type0({{"CIDSystemInfo", system_info("Adobe", "Identity")}}, {{"Encoding", name("90ms-RKSJ-H")}})
                .decode_codes("\x93\xFA"),
            "");
}

TEST_F(CompositeText, UnicodeCMapsGiveTheCodesOwnCharacters) {
  PdfFont gb = type0({{"CIDSystemInfo", system_info("Adobe", "GB1")}}, {{"Encoding", name("UniGB-UCS2-H")}});
  EXPECT_EQ(gb.cid_of(0x4E2D), 4559u);
  EXPECT_EQ(gb.decode_codes(std::string("\x4E\x2D\x00\x41\x30\x00", 6)), "\u4E2DA\u3000");
  EXPECT_EQ(gb.to_unicode.lookup(0xD800), std::nullopt);
  // The codes without a CID in the CMap have none.
  EXPECT_EQ(gb.to_unicode.lookup(0xE000), std::nullopt);

  struct Case {
    std::string_view cmap, ordering, shown, text;
  };
  const Case cases[] = {
      // A surrogate pair is one four-byte code.
      {"UniJIS-UTF16-H", "Japan1", "\xD8\x42\xDF\xB7\x00\x41"sv, "\U00020BB7A"},
      {"UniAKR-UTF8-H", "KR", "\xE4\xB8\xAD\x41", "\u4E2DA"},
      {"UniAKR-UTF32-H", "KR", "\x00\x00\xAC\x00"sv, "\uAC00"},
      // A private-use code (a Hong Kong character) is read by its CID.
      {"UniCNS-UTF16-H", "CNS1", "\x80\xE1\xE6\x87", "\u80E1\U0002555B"},
  };
  for (const Case& c : cases) {
    PdfFont f = type0({{"CIDSystemInfo", system_info("Adobe", c.ordering)}}, {{"Encoding", name(c.cmap)}});
    EXPECT_EQ(f.decode_codes(c.shown), c.text) << c.cmap;
  }

  // A ToUnicode map decides alone: codes it leaves out have no text.
  uint32_t tu = doc.add_object(stream("1 beginbfchar <4E2D> <0058> endbfchar"));
  PdfFont with_map = type0({{"CIDSystemInfo", system_info("Adobe", "GB1")}},
                           {{"Encoding", name("UniGB-UCS2-H")}, {"ToUnicode", ref(tu)}});
  EXPECT_EQ(with_map.decode_codes(std::string("\x4E\x2D\x00\x41", 4)), "X");
  EXPECT_TRUE(with_map.to_unicode.encoding().empty());
}

TEST_F(CompositeText, IdentityEncodingReadsTheCollection) {
  // Identity-H: each two-byte code is its CID, read by Adobe-Japan1's table.
  PdfFont f = type0({{"CIDSystemInfo", system_info("Adobe", "Japan1")}}, {{"Encoding", name("Identity-H")}});
  EXPECT_EQ(f.code_space.kind, CodeSpace::Kind::TwoByte);
  EXPECT_EQ(f.decode_codes(std::string("\x03\x4B\x03\x4A\x00\x22\x35\x8A", 8)), "\u3042\u3041A\U00020BB7");
  EXPECT_EQ(f.to_unicode.lookup(0), std::nullopt);  // CID 0
  // The lowest CID Adobe's table gives a character writes it (526, a
  // proportional form of 842).
  EXPECT_EQ(f.encode_text("\u3042A"), std::string("\x02\x0E\x00\x22", 4));

  // Today's reading where no collection is known: no text.
  for (const cos::Object& info : {system_info("Adobe", "Identity"), system_info("Other", "Japan1")})
    EXPECT_TRUE(type0({{"CIDSystemInfo", info}}, {{"Encoding", name("Identity-H")}}).to_unicode.empty());
  EXPECT_TRUE(type0({}, {{"Encoding", name("Identity-H")}}).to_unicode.empty());
  // A CMap the library does not carry keeps two-byte codes and CIDs.
  PdfFont unknown = type0({{"CIDSystemInfo", system_info("Adobe", "Japan1")}}, {{"Encoding", name("Foo-H")}});
  EXPECT_EQ(unknown.code_space.kind, CodeSpace::Kind::TwoByte);
  EXPECT_EQ(unknown.decode_codes(std::string("\x03\x4B", 2)), "\u3042");
}

TEST_F(CompositeText, EmbeddedCMapsBuildOnPredefinedOnes) {
  // usecmap in the stream, and the UseCMap entry of its dictionary: the
  // stream's own entries come first.
  uint32_t by_operator = doc.add_object(stream("/90ms-RKSJ-H usecmap\n1 begincidchar <93FA> 843 endcidchar"));
  cos::Dictionary d;
  d.insert("UseCMap", name("90ms-RKSJ-H"));
  uint32_t by_entry = doc.add_object(cos::Object(cos::Stream(std::move(d), "1 begincidchar <93FA> 843 endcidchar")));
  for (uint32_t enc : {by_operator, by_entry}) {
    PdfFont f = type0({{"CIDSystemInfo", system_info("Adobe", "Japan1")}}, {{"Encoding", ref(enc)}});
    EXPECT_EQ(f.cid_of(0x93FA), 843u);
    EXPECT_EQ(f.cid_of(0x967B), 3722u);
    EXPECT_EQ(f.decode_codes("\x93\xFA\x96\x7B"
                             "A"),
              "\u3042\u672CA");
  }
  // A name that is not a carried CMap adds nothing.
  uint32_t other = doc.add_object(stream("/Foo-H usecmap\n1 begincodespacerange <00> <FF> endcodespacerange"));
  PdfFont f = type0({}, {{"Encoding", ref(other)}});
  EXPECT_TRUE(f.cid_ranges.empty());
  EXPECT_EQ(f.code_length, 1u);
}

TEST_F(PdfFontLoad, MapsCodeToChar) {
  PdfFont id = type0({}, {{"ToUnicode", name("Identity-H")}});
  EXPECT_FALSE(id.maps_code_to_char(0, U'\0'));
  EXPECT_TRUE(id.maps_code_to_char(0x41, U'A'));
  EXPECT_FALSE(id.maps_code_to_char(0x41, U'B'));

  PdfFont simple = load({{"FirstChar", num(32)}, {"Widths", arr({num(0), num(0), num(500)})}});
  EXPECT_TRUE(simple.maps_code_to_char(32, U' '));
  EXPECT_FALSE(simple.maps_code_to_char(33, U'!'));
  EXPECT_TRUE(simple.maps_code_to_char(34, U'"'));
  EXPECT_FALSE(simple.maps_code_to_char(65, U'A'));  // outside a non-empty Widths

  // Subset composite fonts: W, DW and glyph presence decide.
  Entries sub{{"BaseFont", name("ABCDEF+Foo")}, {"ToUnicode", name("Identity-H")}};
  PdfFont no_dw = type0({{"W", arr({num(0x41), arr({num(500)})})}}, sub);
  EXPECT_TRUE(no_dw.subset);
  EXPECT_TRUE(no_dw.maps_code_to_char(0x41, U'A'));
  EXPECT_FALSE(no_dw.maps_code_to_char(0x42, U'B'));
  PdfFont with_dw = type0({{"DW", num(1000)}}, sub);
  EXPECT_TRUE(with_dw.maps_code_to_char(0x42, U'B'));
  PdfFont full = type0({}, {{"BaseFont", name("Foo")}, {"ToUnicode", name("Identity-H")}});
  EXPECT_TRUE(full.maps_code_to_char(0x42, U'B'));

  PdfFont bits = no_dw;
  bits.glyph_present = {uint64_t{1} << 0x3};
  EXPECT_FALSE(bits.maps_code_to_char(0x42, U'B'));
  bits.glyph_present = {0, uint64_t{1} << (0x42 - 64)};
  EXPECT_TRUE(bits.maps_code_to_char(0x42, U'B'));
  EXPECT_FALSE(bits.maps_code_to_char(0x100, U'\u0100'));  // beyond the bit set
}

TEST_F(PdfFontLoad, LegacyIndic) {
  uint32_t deva = doc.add_object(stream("beginbfchar <41> <0915> endbfchar"));
  uint32_t latin = doc.add_object(stream("beginbfchar <41> <0041> endbfchar"));
  uint32_t range = doc.add_object(stream("beginbfrange <41> <43> <0915> endbfrange"));
  EXPECT_TRUE(load({{"BaseFont", name("ABCDEF+Kruti Dev 010")}, {"ToUnicode", ref(deva)}}).legacy_indic);
  EXPECT_TRUE(load({{"BaseFont", name("DV-TTYogesh")}, {"ToUnicode", ref(range)}}).legacy_indic);
  EXPECT_FALSE(load({{"BaseFont", name("KrutiDev")}, {"ToUnicode", ref(latin)}}).legacy_indic);
  EXPECT_FALSE(load({{"BaseFont", name("Mangal")}, {"ToUnicode", ref(deva)}}).legacy_indic);
}

TEST_F(PdfFontLoad, HostileValuesKeepDefaults) {
  uint32_t self = doc.add_object(cos::Object());
  doc.set_object(self, 0, ref(self));  // a reference to itself
  PdfFont f = load({{"Subtype", num(3)},
                    {"BaseFont", cos::Object::string("x")},
                    {"Widths", ref(self)},
                    {"FontDescriptor", ref(999)},
                    {"Encoding", ref(self)},
                    {"ToUnicode", cos::Object::integer(5)}});
  EXPECT_EQ(f.name, "");
  EXPECT_TRUE(f.widths.empty());
  EXPECT_EQ(f.standard, kHelvetica);
  PdfFont g = type0({{"W", arr({num(4294967295.0), arr({num(1), num(2), num(3)})})}},
                    {{"Encoding", stream("begincodespacerange <00> <FFFF> endcodespacerange")}});
  EXPECT_EQ(g.cid_widths.size(), 1u);
  EXPECT_EQ(g.code_space.kind, CodeSpace::Kind::TwoByte);
}

TEST(PdfFontText, SplitCodes) {
  PdfFont two = default_font();
  two.code_space = CodeSpace{CodeSpace::Kind::TwoByte, {}};
  EXPECT_TRUE(two.split_codes("").empty());
  auto codes = two.split_codes("\x01\x02\x03");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], (CharCode{0x0102, 2}));
  EXPECT_EQ(codes[1], (CharCode{0x03, 1}));

  PdfFont ranges = default_font();
  ranges.code_space = CodeSpace{CodeSpace::Kind::Ranges,
                                {{std::string(1, '\0'), "\x80", 1}, {"\x81\x40", "\x9F\xFC", 2}}};
  auto r = ranges.split_codes("\x41\x81\x40\xA0\x9F");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], (CharCode{0x41, 1}));
  EXPECT_EQ(r[1], (CharCode{0x8140, 2}));
  EXPECT_EQ(r[2], (CharCode{0xA0, 1}));  // no range: the shortest range's length
  EXPECT_EQ(r[3], (CharCode{0x9F, 1}));  // a two-byte range needs two bytes left

  PdfFont wide = default_font();
  wide.code_space = CodeSpace{CodeSpace::Kind::Ranges, {{std::string(5, '\0'), std::string(5, '\xFF'), 5}}};
  auto w = wide.split_codes(std::string("\xA0\x01\x02\x03\x04\x05", 6));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], (CharCode{0x01020304, 5}));  // more than four bytes: the last four
  EXPECT_EQ(w[1], (CharCode{0x05, 1}));        // a short last code
}

TEST(PdfFontText, StandardWidthFallback) {
  PdfFont f = default_font();
  f.width_scale = 0.002;
  f.first_char = 0;
  f.widths = {100};
  EXPECT_DOUBLE_EQ(f.glyph_width(65), 0.667);  // not multiplied by width_scale
  EXPECT_DOUBLE_EQ(f.glyph_width(0), 0.2);
  EXPECT_DOUBLE_EQ(f.glyph_width(300), 1.0);  // default 500 scaled
  f.to_unicode.set_encoding(EncodingText{{200, "\u00E9"}, {201, "\u0100"}});
  EXPECT_DOUBLE_EQ(f.glyph_width(200), 0.556);  // WinAnsi E9 in Helvetica
  EXPECT_DOUBLE_EQ(f.glyph_width(201), 0.667);  // no WinAnsi byte: code 201 itself, Eacute
  f.standard = kSymbol;
  EXPECT_DOUBLE_EQ(f.glyph_width(0x61), 0.631);
}

TEST(PdfFontText, CompositeCodesOutsideRanges) {
  PdfFont f = default_font();
  f.cid = true;
  f.default_width = 1000;
  f.cid_ranges = {{0x10, 0x20, 100}};
  f.cid_range_index = RangeIndex::build(std::vector<std::pair<uint32_t, uint32_t>>{{0x10, 0x20}},
                                        RangeIndex::Priority::EarliestWins);
  f.cid_widths = {{0, 250}, {101, 400}};
  EXPECT_DOUBLE_EQ(f.glyph_width(0x11), 0.4);
  EXPECT_DOUBLE_EQ(f.glyph_width(0x30), 0.25);  // CID 0
}

TEST_F(PdfFontLoad, EncodeText) {
  PdfFont d = default_font();
  EXPECT_EQ(d.encode_text(""), "");
  EXPECT_EQ(d.encode_text("A\u4E2D"), std::nullopt);

  PdfFont none = type0({});
  EXPECT_EQ(none.encode_text("A"), std::nullopt);
  EXPECT_EQ(none.encode_text(""), "");

  uint32_t two = doc.add_object(
      stream("beginbfrange <0100> <0110> <0041> <0050> <0060> <0041> <0200> <0201> <D83DDE00> <0300> <0310> <DC00> "
             "endbfrange"));
  PdfFont f = type0({}, {{"ToUnicode", ref(two)}});
  EXPECT_EQ(f.encode_text("A"), std::string("\x00\x50", 2));  // the smaller code
  EXPECT_EQ(f.encode_text("B"), std::string("\x00\x51", 2));
  EXPECT_EQ(f.encode_text("\U0001F601"), std::string("\x02\x01", 2));
  EXPECT_EQ(f.encode_text("\uFFFD"), std::string("\x03\x00", 2));  // a lone surrogate reads as U+FFFD

  // A destination that reaches the surrogates only after some codes.
  uint32_t late = doc.add_object(stream("beginbfrange <0400> <0410> <D7FE> endbfrange"));
  PdfFont g = type0({}, {{"ToUnicode", ref(late)}});
  EXPECT_EQ(g.encode_text("\uFFFD"), std::string("\x04\x02", 2));
  EXPECT_EQ(g.encode_text("\uD7FF"), std::string("\x04\x01", 2));

  PdfFont one = f;
  one.code_length = 0;
  EXPECT_EQ(one.encode_text("B"), "\x51");
}

}  // namespace
