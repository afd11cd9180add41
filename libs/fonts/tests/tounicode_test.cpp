#include "fonts/tounicode.hpp"

#include <gtest/gtest.h>

using namespace quillet::fonts;

namespace {

ToUnicodeMap parse(std::string_view cmap) {
  ToUnicodeMap m;
  m.parse_cmap(cmap);
  return m;
}

std::vector<CMapToken> tokens(std::string_view data) {
  CMapCursor cur{data, 0};
  std::vector<CMapToken> out;
  while (auto t = next_cmap_token(cur)) out.push_back(*t);
  return out;
}

using K = CMapToken::Kind;

TEST(CMapTokens, Kinds) {
  auto t = tokens("%comment\n<00 4\n1> <041> <> <0G> << >> > ) { } (a(b)\\)c) /Name 12 begin");
  const std::vector<CMapToken> expected{
      {K::Hex, std::string("\x00\x41", 2)},
      {K::InvalidHex, ""},
      {K::InvalidHex, ""},
      {K::InvalidHex, ""},
      {K::Other, "<<"},
      {K::Other, ">>"},
      {K::Other, ">"},
      {K::Other, ")"},
      {K::Other, "{"},
      {K::Other, "}"},
      {K::Other, "(a(b)\\)c)"},
      {K::Other, "/Name"},
      {K::Other, "12"},
      {K::Other, "begin"},
  };
  EXPECT_EQ(t, expected);

  auto t2 = tokens("<0041> (unterminated");
  ASSERT_EQ(t2.size(), 2u);
  EXPECT_EQ(t2[1], (CMapToken{K::Other, "(unterminated"}));
  EXPECT_EQ(tokens("<4142")[0].kind, K::InvalidHex);
}

TEST(CMapTokens, Delimiters) {
  auto t = tokens("[<01>/a/b]endbfrange");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].kind, K::ArrayStart);
  EXPECT_EQ(t[1], (CMapToken{K::Hex, "\x01"}));
  EXPECT_EQ(t[2], (CMapToken{K::Other, "/a"}));
  EXPECT_EQ(t[3], (CMapToken{K::Other, "/b"}));
  EXPECT_EQ(t[4].kind, K::ArrayEnd);
  EXPECT_EQ(t[5], (CMapToken{K::Other, "endbfrange"}));
}

TEST(ToUnicode, BfcharAndBfrangeOrder) {
  auto m = parse("1 beginbfchar <0041> <0061> endbfchar");
  EXPECT_EQ(m.lookup(0x41), "a");
  EXPECT_EQ(m.lookup(0x42), std::nullopt);

  // A later bfchar overrides a range; an earlier one is overridden by it.
  auto later = parse("beginbfrange <0000> <00FF> <0041> endbfrange beginbfchar <0005> <0042> endbfchar");
  EXPECT_EQ(later.lookup(0x05), "B");
  EXPECT_EQ(later.lookup(0x06), "G");
  auto earlier = parse("beginbfchar <0005> <0042> endbfchar beginbfrange <0000> <00FF> <0041> endbfrange");
  EXPECT_EQ(earlier.lookup(0x05), "F");
}

TEST(ToUnicode, RangeDestinations) {
  auto pair = parse("beginbfrange <0000> <0001> <D83DDE00> endbfrange");
  EXPECT_EQ(pair.lookup(0), "\U0001F600");
  EXPECT_EQ(pair.lookup(1), "\U0001F601");

  auto wrap = parse("beginbfrange <0000> <FFFF> <0000> endbfrange beginbfrange <0010> <0020> <FFFF> endbfrange");
  EXPECT_EQ(wrap.lookup(0xFFFF), "\uFFFF");
  EXPECT_EQ(wrap.lookup(0x10), "\uFFFF");
  EXPECT_EQ(wrap.lookup(0x11), std::string("\0", 1));  // FFFF + 1 wraps to 0000

  // 65537 codes: skipped with a string destination, read with an array.
  auto too_wide = parse("beginbfrange <0000> <010000> <0041> endbfrange");
  EXPECT_EQ(too_wide.lookup(0), std::nullopt);
  auto array = parse("beginbfrange <0000> <010000> [<0041> <0042>] endbfrange");
  EXPECT_EQ(array.lookup(1), "B");

  auto extra = parse("beginbfrange <0010> <0012> [<0041> /x <0043> <0044> <0045>] <0020> <0020> <005A> endbfrange");
  EXPECT_EQ(extra.lookup(0x10), "A");
  EXPECT_EQ(extra.lookup(0x11), std::nullopt);
  EXPECT_EQ(extra.lookup(0x12), "C");
  EXPECT_EQ(extra.lookup(0x13), std::nullopt);
  EXPECT_EQ(extra.lookup(0x20), "Z");  // the section goes on after the array

  auto three = parse("beginbfchar <0001> <004100> endbfchar");
  EXPECT_EQ(three.lookup(1), std::string("A\0", 2));
}

TEST(ToUnicode, MalformedGroupsAreSkipped) {
  auto m = parse(
      "beginbfchar <041> <0061> <0042> <> <0043> <0G> <0044> (A) <0045> <0065> endbfchar "
      "beginbfrange <0050> <0040> <0041> <0060> <0061> (x) endbfrange "
      "beginbfchar <0046> <0066>");  // truncated: the last complete group counts
  EXPECT_EQ(m.lookup(0x42), std::nullopt);
  EXPECT_EQ(m.lookup(0x43), std::nullopt);
  EXPECT_EQ(m.lookup(0x44), std::nullopt);
  EXPECT_EQ(m.lookup(0x45), "e");
  EXPECT_EQ(m.lookup(0x45 + 0x10), std::nullopt);
  EXPECT_EQ(m.lookup(0x60), std::nullopt);
  EXPECT_EQ(m.lookup(0x46), "f");
}

TEST(ToUnicode, LongCodesAndEncodingFallback) {
  auto m = parse("beginbfrange <00010000> <00010010> <0041> endbfrange beginbfchar <00020000> <0042> endbfchar");
  EXPECT_EQ(m.lookup(0x10001), "B");
  EXPECT_EQ(m.lookup(0x20000), "B");
  EXPECT_EQ(m.lookup(0x20001), std::nullopt);

  m.set_encoding(EncodingText{{0x20001, "z"}, {0x41, "q"}});
  EXPECT_EQ(m.lookup(0x20001), "z");
  EXPECT_EQ(m.lookup(0x41), "q");
  EXPECT_EQ(m.lookup(0x10000), "A");  // the map's own entries come first
}

TEST(ToUnicode, EntryBudget) {
  std::string cmap = "beginbfchar\n";
  cmap.reserve(20 * (kCMapEntryBudget + 2));
  char line[32];
  for (uint32_t i = 0; i <= kCMapEntryBudget; ++i) {
    snprintf(line, sizeof line, "<%08X> <0041>\n", i);
    cmap += line;
  }
  cmap += "endbfchar\n";
  auto m = parse(cmap);
  EXPECT_EQ(m.singles().size(), kCMapEntryBudget);
  EXPECT_EQ(m.lookup(kCMapEntryBudget - 1), "A");
  EXPECT_EQ(m.lookup(kCMapEntryBudget), std::nullopt);
}

TEST(ToUnicode, AdditionsChargeTheBudget) {
  ToUnicodeMap m;
  uint64_t budget = 3;
  uint32_t sequence = 0;
  EXPECT_TRUE(m.add_range(budget, sequence, 0x10, 0x20, {0x41}));
  EXPECT_FALSE(m.add_range(budget, sequence, 0x30, 0x40, {0x42}));  // needs 2, 1 left
  EXPECT_TRUE(m.add_single(budget, sequence, 0x15, "x"));
  EXPECT_FALSE(m.add_single(budget, sequence, 0x16, "y"));
  EXPECT_EQ(sequence, 2u);
  m.rebuild_tables();
  EXPECT_EQ(m.lookup(0x15), "x");  // the later definition
  EXPECT_EQ(m.lookup(0x16), "G");
  EXPECT_EQ(m.lookup(0x30), std::nullopt);

  uint32_t top = UINT32_MAX;
  uint64_t more = 2;
  EXPECT_TRUE(m.add_single(more, top, 1, "z"));
  EXPECT_EQ(top, UINT32_MAX);  // saturates
}

TEST(ToUnicode, Utf16Helpers) {
  EXPECT_EQ(utf16be_units(std::string("\x00\x41\x42", 3)), (std::vector<uint16_t>{0x0041, 0x4200}));
  EXPECT_EQ(utf16be_units(std::string(600, 'a')).size(), kMaxDestinationUnits);
  EXPECT_EQ(utf16be_text("\xD8\x3D"), "\uFFFD");
  EXPECT_EQ(utf16_destination(ToUnicodeRange{{}, 0, 5, 1}, 3), "");
  EXPECT_EQ(utf16_destination(ToUnicodeRange{{0x0041}, 10, 20, 1}, 5), "A");  // below low: offset 0
}

}  // namespace
