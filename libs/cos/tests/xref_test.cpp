#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cos/xref.hpp"

using namespace quillet::cos;

namespace {

using Entry = std::optional<XrefEntry>;

XrefSection stream_section(std::string data, std::array<uint64_t, 3> w, std::vector<XrefSubsection> subs) {
  XrefSection s;
  s.widths = w;
  s.subsections = std::move(subs);
  s.data = std::make_shared<const Bytes>(std::move(data));
  for (const auto& sub : s.subsections) s.rows += sub.count;
  s.max_number = XrefSection::max_listed_number(s.subsections).value_or(0);
  s.has_entries = s.has_usable_entries();
  return s;
}

// A table section over `file` whose rows start at the first "\n" + row text.
XrefSection table_section(ByteView file, uint32_t first, uint32_t count, uint64_t stride) {
  XrefSection s;
  uint64_t start = file.find('\n') + 1;
  s.subsections.push_back(XrefSubsection{start, stride, first, count});
  s.rows = count;
  s.max_number = first + count - 1;
  s.has_entries = true;
  return s;
}

// A one-row table section reading `row`.
Entry table_row_entry(const std::string& row) {
  std::string file = "xref\n" + row + "\ntrailer\n";
  return table_section(file, 9, 1, 1).entry(9, file);
}

std::vector<uint32_t> listed(const XrefSection& s) {
  std::vector<uint32_t> out;
  s.numbers(out);
  return out;
}

}  // namespace

TEST(XrefSection, StreamRowsDecodeByKind) {
  // W = [1 2 2]: type, field 2, field 3.
  std::string rows = std::string("\x00\x00\x00\x00\x05", 5)     // 0: Free gen 5
                     + std::string("\x01\x01\x00\x00\x02", 5)   // 1: InUse 256 gen 2
                     + std::string("\x02\x00\x09\x00\x03", 5)   // 2: Compressed in 9 at 3
                     + std::string("\x01\x00\x00\x00\x00", 5)   // 3: type 1, offset 0: nothing
                     + std::string("\x03\x00\x10\x00\x00", 5);  // 4: type 3: nothing
  XrefSection s = stream_section(rows, {1, 2, 2}, {{0, 5, 10, 5}});
  EXPECT_EQ(s.entry(10, {}), XrefEntry::free(5));
  EXPECT_EQ(s.entry(11, {}), XrefEntry::in_use(256, 2));
  EXPECT_EQ(s.entry(12, {}), XrefEntry::compressed(9, 3));
  EXPECT_EQ(s.entry(13, {}), std::nullopt);
  EXPECT_EQ(s.entry(14, {}), std::nullopt);
  EXPECT_EQ(s.entry(9, {}), std::nullopt);
  EXPECT_EQ(s.entry(15, {}), std::nullopt);
}

TEST(XrefSection, StreamFieldDefaultsAndClamping) {
  // W = [0 3 1]: every row has type 1.
  XrefSection implied = stream_section(std::string("\x00\x00\x11\x00", 4), {0, 3, 1}, {{0, 4, 0, 1}});
  EXPECT_EQ(implied.entry(0, {}), XrefEntry::in_use(17, 0));

  // Generation 70000 clamps to 65535.
  XrefSection big_gen = stream_section(std::string("\x01\x00\x11\x01\x11\x70", 6), {1, 2, 3}, {{0, 6, 0, 1}});
  EXPECT_EQ(big_gen.entry(0, {}), XrefEntry::in_use(17, 65535));

  // A compressed row whose stream number needs five bytes.
  XrefSection wide = stream_section(std::string("\x02\x01\x00\x00\x00\x00\x07", 7), {1, 5, 1}, {{0, 7, 0, 1}});
  EXPECT_EQ(wide.entry(0, {}), XrefEntry::compressed(4294967295u, 7));

  // No type column and no generation column.
  XrefSection two = stream_section(std::string("\x00\x20", 2), {0, 2, 0}, {{0, 2, 3, 1}});
  EXPECT_EQ(two.entry(3, {}), XrefEntry::in_use(32, 0));
}

TEST(XrefSection, TruncatedStreamDataListsOnlyWholeRows) {
  // W = [1 2 1], 4 rows announced, data ends in the middle of the third.
  std::string data = std::string("\x01\x00\x10\x00", 4) + std::string("\x01\x00\x20\x00", 4) +
                     std::string("\x01\x00", 2);
  XrefSection s = stream_section(data, {1, 2, 1}, {{0, 4, 0, 4}});
  EXPECT_EQ(s.entry(1, {}), XrefEntry::in_use(32, 0));
  EXPECT_EQ(s.entry(2, {}), std::nullopt);
  EXPECT_EQ(s.entry(3, {}), std::nullopt);
  EXPECT_EQ(listed(s), (std::vector<uint32_t>{0, 1}));

  // A subsection starting past the data lists nothing.
  XrefSection past = stream_section(data, {1, 2, 1}, {{0, 4, 0, 1}, {100, 4, 5, 2}});
  EXPECT_EQ(listed(past), (std::vector<uint32_t>{0}));
  // Row width 0 lists nothing at all.
  XrefSection zero = stream_section(data, {0, 0, 0}, {{0, 0, 0, 3}});
  EXPECT_TRUE(listed(zero).empty());
  EXPECT_FALSE(zero.has_usable_entries());
}

TEST(XrefSection, TableRowFields) {
  struct Case {
    const char* row;
    Entry want;
  };
  const Case cases[] = {
      {"0000000017 00000 n", XrefEntry::in_use(17, 0)},
      {"+17 00000 n", XrefEntry::in_use(17, 0)},
      {"-17 00000 n", std::nullopt},
      {"17x 00000 n", std::nullopt},
      {"0000000000 00000 n", std::nullopt},
      {"++17 00000 n", std::nullopt},
      {"18446744073709551615 0 n", XrefEntry::in_use(18446744073709551615ull, 0)},
      {"18446744073709551616 0 n", std::nullopt},
      {"17 zz n", XrefEntry::in_use(17, 0)},
      {"17 70000 n", XrefEntry::in_use(17, 65535)},
      {"17 99999999999 n", XrefEntry::in_use(17, 0)},  // too long for 32 bits
      {"17 \xff\xfe n", std::nullopt},                 // not UTF-8
      {"17 00001 F", std::nullopt},
      {"17 00001 nn", std::nullopt},
      {"17 00001", std::nullopt},
      {"garbage 00003 f", XrefEntry::free(3)},
      {"  %c\n 0000000017 %c\r 00002\t\tn", XrefEntry::in_use(17, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(table_row_entry(c.row), c.want) << c.row;
}

TEST(XrefSection, TableLookupUsesTheStride) {
  std::string file = "xref\n0000000000 65535 f\r\n0000000100 00000 n\r\n0000000200 00001 n\r\ntrailer\n";
  XrefSection s = table_section(file, 0, 3, 20);
  EXPECT_EQ(s.entry(0, file), XrefEntry::free(65535));
  EXPECT_EQ(s.entry(1, file), XrefEntry::in_use(100, 0));
  EXPECT_EQ(s.entry(2, file), XrefEntry::in_use(200, 1));
  EXPECT_EQ(s.entry(3, file), std::nullopt);
  // A row position at or past the file's end reads nothing.
  XrefSection past = s;
  past.subsections[0].start = file.size();
  EXPECT_EQ(past.entry(0, file), std::nullopt);
  // A stride that overflows reads nothing.
  XrefSection huge = s;
  huge.subsections[0].stride = uint64_t{1} << 63;
  EXPECT_EQ(huge.entry(2, file), std::nullopt);
}

TEST(XrefSection, LookupAcrossSubsections) {
  std::string data;
  for (int i = 0; i < 6; ++i) data += std::string{'\x01', '\x00', static_cast<char>(10 + i), '\x00'};
  XrefSection s = stream_section(data, {1, 2, 1}, {{0, 4, 0, 2}, {8, 4, 10, 3}, {20, 4, 4294967295u, 1}});
  EXPECT_EQ(s.entry(1, {}), XrefEntry::in_use(11, 0));
  EXPECT_EQ(s.entry(2, {}), std::nullopt);
  EXPECT_EQ(s.entry(10, {}), XrefEntry::in_use(12, 0));
  EXPECT_EQ(s.entry(12, {}), XrefEntry::in_use(14, 0));
  EXPECT_EQ(s.entry(13, {}), std::nullopt);
  EXPECT_EQ(s.entry(4294967295u, {}), XrefEntry::in_use(15, 0));
  EXPECT_EQ(listed(s), (std::vector<uint32_t>{0, 1, 10, 11, 12, 4294967295u}));
  EXPECT_EQ(s.max_number, 4294967295u);
}

TEST(XrefSection, NumbersNeverPassTheLargestObjectNumber) {
  XrefSection s;
  s.subsections = {{0, 20, 4294967294u, 5}};
  EXPECT_EQ(listed(s), (std::vector<uint32_t>{4294967294u, 4294967295u}));
}

TEST(XrefSection, MaxListedNumber) {
  EXPECT_EQ(XrefSection::max_listed_number({}), std::nullopt);
  EXPECT_EQ(XrefSection::max_listed_number({{0, 1, 7, 0}}), 7u);
  EXPECT_EQ(XrefSection::max_listed_number({{0, 1, 3, 4}, {0, 1, 1, 2}}), 6u);
  EXPECT_EQ(XrefSection::max_listed_number({{0, 1, 5, 1}, {0, 1, 4294967295u, 2}}), 5u);
  EXPECT_EQ(XrefSection::max_listed_number({{0, 1, 4294967295u, 2}}), std::nullopt);
}

TEST(XrefSection, UsableStreamEntries) {
  // Only object 0's "in use at offset 0" row: nothing usable.
  XrefSection none = stream_section(std::string("\x01\x00\x00", 3), {1, 1, 1}, {{0, 3, 0, 1}});
  EXPECT_FALSE(none.has_entries);
  XrefSection free_row = stream_section(std::string("\x00\x00\x00", 3), {1, 1, 1}, {{0, 3, 0, 1}});
  EXPECT_TRUE(free_row.has_entries);
  XrefSection no_subsections = stream_section(std::string("\x00\x00\x00", 3), {1, 1, 1}, {});
  EXPECT_FALSE(no_subsections.has_entries);
  // Type 1 through a zero-width type column with a real offset.
  XrefSection implied = stream_section(std::string("\x05\x00", 2), {0, 1, 1}, {{0, 2, 0, 1}});
  EXPECT_TRUE(implied.has_entries);
}

TEST(XrefSection, ReadField) {
  std::string row("\x01\x02\x03\x04", 4);
  EXPECT_EQ(XrefSection::read_field(row, 0, 0, 1), 1u);
  EXPECT_EQ(XrefSection::read_field(row, 1, 2, 0), 0x0203u);
  EXPECT_EQ(XrefSection::read_field(row, 0, 4, 0), 0x01020304u);
}

namespace {

// Two revisions: the newer (a table whose stream completes it) first.
struct TwoRevisions {
  std::string file =
      "xref\n"
      "0000000000 65535 f\r\n"  // 0
      "0000000300 00000 n\r\n"  // 1
      "0000000000 00001 f\r\n"  // 2: free in the newest revision
      "0000000333 00000 n\r\n"  // 3
      "0000000000 00000 f\r\n"  // 4: free in the table, compressed in the stream
      "trailer\n";
  Xref xref;

  TwoRevisions() {
    XrefSectionPair newest{table_section(file, 0, 5, 20), std::nullopt};
    // The hybrid stream: objects 4 and 5 compressed, 3 in use elsewhere.
    newest.hybrid = stream_section(
        std::string("\x01\x01\x11\x00", 4) + std::string("\x02\x00\x08\x02", 4) + std::string("\x02\x00\x08\x03", 4),
        {1, 2, 1}, {{0, 4, 3, 3}});
    // The older revision: 2 and 3 in use, 6 free.
    std::string older = std::string("\x01\x00\x50\x00", 4) + std::string("\x01\x00\x60\x00", 4) +
                        std::string("\x00\x00\x00\x00", 4) + std::string("\x00\x00\x00\x00", 4) +
                        std::string("\x00\x00\x00\x00", 4);
    XrefSectionPair oldest{stream_section(older, {1, 2, 1}, {{0, 4, 2, 5}}), std::nullopt};
    std::vector<XrefSectionPair> pairs;
    pairs.push_back(std::move(newest));
    pairs.push_back(std::move(oldest));
    xref = Xref::from_sections(std::move(pairs));
  }
};

}  // namespace

TEST(Xref, SectionsAreSearchedNewestFirst) {
  TwoRevisions t;
  EXPECT_FALSE(t.xref.is_map());
  EXPECT_EQ(t.xref.entry(1, t.file), XrefEntry::in_use(300, 0));
  EXPECT_EQ(t.xref.entry(2, t.file), XrefEntry::free(1));           // a newer Free hides an older InUse
  EXPECT_EQ(t.xref.entry(3, t.file), XrefEntry::in_use(333, 0));    // the table wins over its stream
  EXPECT_EQ(t.xref.entry(4, t.file), XrefEntry::compressed(8, 2));  // the stream fills a Free table row
  EXPECT_EQ(t.xref.entry(5, t.file), XrefEntry::compressed(8, 3));  // and a number the table lacks
  EXPECT_EQ(t.xref.entry(6, t.file), XrefEntry::free(0));
  EXPECT_EQ(t.xref.entry(7, t.file), std::nullopt);  // above every section: no entry, not Free
  EXPECT_EQ(t.xref.in_use_numbers(t.file), (std::vector<uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(t.xref.max_number(), 6u);
  EXPECT_TRUE(t.xref.has_entries());
}

TEST(Xref, NumberListedInUseTwiceIsCountedOnce) {
  std::string row("\x01\x00\x10\x00", 4);
  std::vector<XrefSectionPair> pairs;
  pairs.push_back({stream_section(row, {1, 2, 1}, {{0, 4, 3, 1}}), std::nullopt});
  pairs.push_back({stream_section(row + row, {1, 2, 1}, {{0, 4, 2, 2}}), std::nullopt});
  Xref xref = Xref::from_sections(std::move(pairs));
  EXPECT_EQ(xref.in_use_numbers({}), (std::vector<uint32_t>{2, 3}));
}

TEST(Xref, MapForm) {
  Xref empty;
  EXPECT_TRUE(empty.is_map());
  EXPECT_FALSE(empty.has_entries());
  EXPECT_EQ(empty.max_number(), 0u);
  EXPECT_EQ(empty.entry(0, {}), std::nullopt);

  Xref xref = Xref::from_map(
      {{1, XrefEntry::in_use(10, 0)}, {4, XrefEntry::free(2)}, {9, XrefEntry::compressed(1, 0)}});
  EXPECT_TRUE(xref.is_map());
  EXPECT_EQ(xref.entry(4, {}), XrefEntry::free(2));
  EXPECT_EQ(xref.entry(5, {}), std::nullopt);
  EXPECT_EQ(xref.in_use_numbers({}), (std::vector<uint32_t>{1, 9}));
  EXPECT_EQ(xref.max_number(), 9u);
  EXPECT_TRUE(xref.has_entries());
  ASSERT_NE(xref.map(), nullptr);
  EXPECT_EQ(xref.map()->size(), 3u);
}
