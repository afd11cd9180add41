#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "xref_fixture.hpp"

using namespace quillet::cos;
using xref_fixture::Entries;
using xref_fixture::make_document;
using xref_fixture::PdfBuilder;

namespace {

// Both readers at one offset.
struct Read {
  XrefMap entries;
  std::vector<uint32_t> suspects;
  std::vector<std::string> notes;
  Result<std::variant<ScannedXrefSection, XrefNotRepresentable>> scanned;
  Result<ParsedXrefSection> parsed;

  Read(const Document& doc, uint64_t offset)
      : scanned(doc.scan_xref_section(offset)), parsed(doc.parse_xref_section(offset, entries, suspects, notes)) {}

  bool representable() const { return scanned && std::holds_alternative<ScannedXrefSection>(*scanned); }
  const ScannedXrefSection& section() const { return std::get<ScannedXrefSection>(*scanned); }
  // The entries the raw section gives for the numbers it lists.
  XrefMap raw_entries(const Document& doc) const {
    XrefMap out;
    std::vector<uint32_t> numbers;
    section().section.numbers(numbers);
    for (uint32_t n : numbers) {
      if (auto e = section().section.entry(n, *doc.file)) out.emplace(n, *e);
    }
    return out;
  }
};

void expect_syntax(const Result<ParsedXrefSection>& r, std::string_view message, uint64_t offset) {
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), Error::Kind::Syntax);
  EXPECT_EQ(r.error().text(), message);
  EXPECT_EQ(r.error().offset(), offset);
}

template <class T>
std::string error_text(const Result<T>& r) {
  return r ? std::string("no error") : r.error().message();
}

// A file with the section text at a known offset.
struct TextFile {
  std::string text;
  uint64_t at;
  TextFile(std::string_view before, std::string_view section, std::string_view after = "") {
    text = "%PDF-1.7\n" + std::string(before);
    at = text.size();
    text += section;
    text += after;
  }
};

// A section the raw form cannot hold: the scan says so, and the parse reads
// it into the map with these entries and suspects.
void expect_read_into_map(const TextFile& f, const char* name, const XrefMap& entries,
                          const std::vector<uint32_t>& suspects) {
  Read r(make_document(f.text), f.at);
  ASSERT_TRUE(r.scanned) << name << ": " << error_text(r.scanned);
  EXPECT_FALSE(r.representable()) << name;
  ASSERT_TRUE(r.parsed) << name << ": " << error_text(r.parsed);
  EXPECT_EQ(r.entries, entries) << name;
  EXPECT_EQ(r.suspects, suspects) << name;
}

}  // namespace

TEST(ScanXrefSection, StandardTableBothReaders) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t o3 = b.object(3, "42", 2);
  uint64_t at = b.table({{0, XrefEntry::free(65535)},
                         {1, XrefEntry::in_use(o1, 0)},
                         {3, XrefEntry::in_use(o3, 2)},
                         {4, XrefEntry::free(1)}},
                        "/Size 5 /Root 1 0 R");
  Document doc = make_document(b.finish(at));
  Read r(doc, at);
  ASSERT_TRUE(r.representable()) << error_text(r.scanned);
  const ScannedXrefSection& s = r.section();
  EXPECT_FALSE(s.is_stream);
  EXPECT_FALSE(s.section.is_stream());
  EXPECT_EQ(s.trailer.get_integer("Size"), 5);
  ASSERT_EQ(s.section.subsections.size(), 2u);
  EXPECT_EQ(s.section.subsections[0].stride, 20u);
  EXPECT_EQ(s.section.subsections[0].count, 2u);
  EXPECT_EQ(s.section.subsections[1].first, 3u);
  EXPECT_EQ(s.section.rows, 4u);
  EXPECT_EQ(s.section.max_number, 4u);
  EXPECT_TRUE(s.section.has_entries);
  EXPECT_FALSE(s.section.renumbered);

  ASSERT_TRUE(r.parsed) << error_text(r.parsed);
  EXPECT_FALSE(r.parsed->is_stream);
  EXPECT_EQ(r.parsed->trailer, s.trailer);
  XrefMap want{{0, XrefEntry::free(65535)},
               {1, XrefEntry::in_use(o1, 0)},
               {3, XrefEntry::in_use(o3, 2)},
               {4, XrefEntry::free(1)}};
  EXPECT_EQ(r.entries, want);
  EXPECT_EQ(r.raw_entries(doc), want);
  EXPECT_TRUE(r.suspects.empty());
  EXPECT_TRUE(r.notes.empty());
}

TEST(ScanXrefSection, RowLayouts) {
  struct Case {
    const char* name;
    const char* rows;  // rows of objects 0 to 2
    bool representable;
  };
  const Case cases[] = {
      {"19-byte rows", "0000000000 65535 f\r0000000100 00000 n\r0000000200 00000 n\r", true},
      {"comments between rows", "0000000000 65535 f %a\n0000000100 00000 n %b\n0000000200 00000 n %c\n", true},
      {"fields split by comments", "000 %x\n65535 f\n100 %x\n00000 n\n200 %x\n00000 n\n", true},
      {"one row with an extra blank", "0000000000 65535 f \n0000000100 00000 n  \n0000000200 00000 n \n", false},
  };
  for (const Case& c : cases) {
    TextFile f("", std::string("xref\n0 3\n") + c.rows, "trailer\n<< /Size 3 >>\n");
    Document doc = make_document(f.text);
    Read r(doc, f.at);
    XrefMap want{{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(100, 0)}, {2, XrefEntry::in_use(200, 0)}};
    ASSERT_TRUE(r.scanned) << c.name << ": " << error_text(r.scanned);
    EXPECT_EQ(r.representable(), c.representable) << c.name;
    if (r.representable()) {
      EXPECT_EQ(r.raw_entries(doc), want) << c.name;
    }
    ASSERT_TRUE(r.parsed) << c.name << ": " << error_text(r.parsed);
    EXPECT_EQ(r.entries, want) << c.name;
  }
}

TEST(ScanXrefSection, SubsectionNumberedFromOneIsReadFromZero) {
  // The first row is object 0's free entry and the second points at "1 0 obj".
  for (uint64_t junk : {0, 7}) {
    PdfBuilder b(std::string(junk, 'j'));
    uint64_t o1 = b.object(1, "<< >>");
    uint64_t o2 = b.object(2, "<< >>");
    uint64_t at = b.here();
    b.raw(fmt::format("xref\n1 3\n0000000000 65535 f\r\n{:010} 00000 n\r\n{:010} 00000 n\r\ntrailer\n<< /Size 3 >>\n",
                      o1, o2));
    Document doc = make_document(b.finish(at), junk);
    Read r(doc, at + junk);
    ASSERT_TRUE(r.representable()) << error_text(r.scanned);
    EXPECT_TRUE(r.section().section.renumbered);
    EXPECT_EQ(r.section().section.subsections[0].first, 0u);
    XrefMap want{{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}, {2, XrefEntry::in_use(o2, 0)}};
    EXPECT_EQ(r.raw_entries(doc), want);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.entries, want);
    EXPECT_EQ(r.notes, std::vector<std::string>{fmt::format(
                           "xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0",
                           at + junk)});
  }

  // The same rows pointing at another object stay numbered from 1.
  PdfBuilder b;
  uint64_t o7 = b.object(7, "<< >>");
  uint64_t at = b.here();
  b.raw(fmt::format("xref\n1 2\n0000000000 65535 f\r\n{:010} 00000 n\r\ntrailer\n<< /Size 3 >>\n", o7));
  Document doc = make_document(b.finish(at));
  Read r(doc, at);
  ASSERT_TRUE(r.representable());
  EXPECT_FALSE(r.section().section.renumbered);
  EXPECT_EQ(r.entries, (XrefMap{{1, XrefEntry::free(65535)}, {2, XrefEntry::in_use(o7, 0)}}));
  EXPECT_TRUE(r.notes.empty());
}

TEST(ScanXrefSection, TableErrors) {
  struct Case {
    std::string section;
    std::string message;
    std::string error_after;  // the error offset is just past this text's first occurrence
  };
  const Case cases[] = {
      {"xref\n4294967295 2\n", "invalid xref object range", "4294967295 2"},
      {"xref\n-1 1\n0000000000 00000 f\r\n", "invalid xref object range", "-1 1"},
      {"xref\n0 -1\n", "invalid xref object range", "0 -1"},
      {"xref\n0 10000001\n", "invalid xref object range", "0 10000001"},
      {"xref\n0 3\n0000000000 65535 f\r\n0000000100 00000 n\r\ntrailer\n<< >>\n", "bad xref entry", "trailer\n"},
      {"xref\n0 1\n0000000100 00000 x\r\ntrailer\n<< >>\n", "bad xref entry", " x"},
      {"xref\n0 1\n00000001z0 00000 n\r\ntrailer\n<< >>\n", "bad xref entry", " n"},
      {"xref\n0 1\n0000000000 65535 f\r\n", "bad xref subsection header", "f\r\n"},
      {"xref\n0 /One\n", "bad xref subsection header", "/One"},
      {"xref\n0 0\ntrailer\n[1 2]\n", "trailer is not a dictionary", "[1 2]"},
  };
  for (const Case& c : cases) {
    TextFile f("", c.section);
    Document doc = make_document(f.text);
    Read r(doc, f.at);
    uint64_t want_at = f.text.find(c.error_after, f.at) + c.error_after.size();
    expect_syntax(r.parsed, c.message, want_at);
    ASSERT_FALSE(r.scanned) << c.section;
    EXPECT_EQ(r.scanned.error(), r.parsed.error()) << c.section;
  }

  // The largest object number fits.
  TextFile last("", "xref\n4294967295 1\n0000000009 00000 n\r\ntrailer\n<< >>\n");
  Read r(make_document(last.text), last.at);
  ASSERT_TRUE(r.representable()) << error_text(r.scanned);
  EXPECT_EQ(r.section().section.max_number, 4294967295u);
  EXPECT_EQ(r.entries, (XrefMap{{4294967295u, XrefEntry::in_use(9, 0)}}));
}

TEST(ScanXrefSection, IrregularTablesGoToTheMap) {
  struct Case {
    const char* name;
    std::string section;
    XrefMap entries;
    std::vector<uint32_t> suspects;
  };
  const std::string trailer = "trailer\n<< /Size 20 >>\n";
  const Case cases[] = {
      {"in use at offset 0", "xref\n0 1\n0000000000 00000 n\r\n12 1\n0000000000 00000 n\r\n" + trailer, {}, {12}},
      {"overlapping subsections",
       "xref\n3 2\n0000000030 00000 n\r\n0000000040 00000 n\r\n4 1\n0000000050 00000 n\r\n" + trailer,
       {{3, XrefEntry::in_use(30, 0)}, {4, XrefEntry::in_use(40, 0)}},
       {4}},
      {"descending subsections",
       "xref\n5 1\n0000000050 00000 n\r\n3 1\n0000000030 00000 n\r\n" + trailer,
       {{3, XrefEntry::in_use(30, 0)}, {5, XrefEntry::in_use(50, 0)}},
       {}},
  };
  for (const Case& c : cases) expect_read_into_map(TextFile("", c.section), c.name, c.entries, c.suspects);

  // Object 0 in use at offset 0 is ignored by both readers.
  TextFile zero("", "xref\n0 2\n0000000000 00000 n\r\n0000000010 00000 n\r\n" + trailer);
  Read r(make_document(zero.text), zero.at);
  ASSERT_TRUE(r.representable());
  EXPECT_EQ(r.entries, (XrefMap{{1, XrefEntry::in_use(10, 0)}}));
  EXPECT_TRUE(r.suspects.empty());
}

TEST(ScanXrefSection, RawTableRowLimit) {
  // More rows than a raw section holds: answered before reading any row.
  TextFile f("", fmt::format("xref\n0 {}\n", kMaxRawXrefRows + 1));
  Read r(make_document(f.text), f.at);
  ASSERT_TRUE(r.scanned) << error_text(r.scanned);
  EXPECT_FALSE(r.representable());
  EXPECT_FALSE(r.parsed);  // the map reader finds the rows missing
}

TEST(ScanXrefSection, TrailerMayBeAStream) {
  TextFile f("", "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 /Length 2 >>\nstream\nab\nendstream\n");
  Read r(make_document(f.text), f.at);
  ASSERT_TRUE(r.representable()) << error_text(r.scanned);
  EXPECT_EQ(r.section().trailer.get_integer("Size"), 1);
}

namespace {

std::string rows_121(std::initializer_list<std::array<int, 3>> rows) {
  std::string out;
  for (auto [t, f2, f3] : rows) {
    out += static_cast<char>(t);
    out += static_cast<char>(f2 >> 8);
    out += static_cast<char>(f2 & 0xFF);
    out += static_cast<char>(f3);
  }
  return out;
}

// A file holding one cross-reference stream object with the dictionary body
// and data given.
TextFile stream_file(std::string_view dict, std::string_view data) {
  return TextFile(
      "", fmt::format("9 0 obj\n<< {} /Length {} >>\nstream\n{}\nendstream\nendobj\n", dict, data.size(), data));
}

}  // namespace

TEST(ScanXrefSection, StreamSubsections) {
  std::string five = rows_121({{1, 10, 0}, {1, 20, 0}, {1, 30, 0}, {1, 40, 0}, {1, 50, 0}});
  struct Case {
    const char* dict;
    std::string data;
    std::vector<uint32_t> numbers;
  };
  const Case cases[] = {
      {"/Type /XRef /W [1 2 1] /Size 5", five, {0, 1, 2, 3, 4}},
      {"/Type /XRef /W [1 2 1] /Size 5 /Index [0 3 10 2]", five, {0, 1, 2, 10, 11}},
      {"/Type /XRef /W [1 2 1] /Size 5 /Index [0 3 10 2 40]", five, {0, 1, 2, 10, 11}},
      {"/Type /XRef /W [1 2 1] /Size 5 /Index [0 3.0 /X 10 2]", five, {0, 1, 2, 10, 11}},
      {"/Type /XRef /W [1 2 1] /Size -3", five, {}},
  };
  for (const Case& c : cases) {
    TextFile f = stream_file(c.dict, c.data);
    Document doc = make_document(f.text);
    Read r(doc, f.at);
    ASSERT_TRUE(r.representable()) << c.dict << ": " << error_text(r.scanned);
    EXPECT_TRUE(r.section().is_stream);
    std::vector<uint32_t> numbers;
    r.section().section.numbers(numbers);
    EXPECT_EQ(numbers, c.numbers) << c.dict;
    ASSERT_TRUE(r.parsed) << c.dict;
    EXPECT_TRUE(r.parsed->is_stream);
    std::vector<uint32_t> keys;
    for (const auto& [n, e] : r.entries) keys.push_back(n);
    EXPECT_EQ(keys, c.numbers) << c.dict;
    EXPECT_EQ(r.raw_entries(doc), r.entries) << c.dict;
    EXPECT_EQ(r.section().section.rows, c.numbers.size()) << c.dict;
  }
}

TEST(ScanXrefSection, StreamDataCutShort) {
  // Three rows while five are announced (a trailing partial row is never
  // read): those three go into the map and the two missing numbers are
  // suspects, so the open can find their objects by their headers.
  std::string five = rows_121({{1, 10, 0}, {1, 20, 0}, {1, 30, 0}, {1, 40, 0}, {1, 50, 0}});
  const XrefMap from_five{{5, XrefEntry::in_use(10, 0)}, {6, XrefEntry::in_use(20, 0)}, {7, XrefEntry::in_use(30, 0)}};
  expect_read_into_map(stream_file("/Type /XRef /W [1 2 1] /Index [5 5]", five.substr(0, 12)), "one pair", from_five,
                       {8, 9});
  expect_read_into_map(stream_file("/Type /XRef /W [1 2 1] /Index [5 2 7 3]", five.substr(0, 12)), "two pairs",
                       from_five, {8, 9});
  expect_read_into_map(stream_file("/Type /XRef /W [1 2 1] /Size 5", five.substr(0, 14)), "partial row",
                       {{0, XrefEntry::in_use(10, 0)}, {1, XrefEntry::in_use(20, 0)}, {2, XrefEntry::in_use(30, 0)}},
                       {3, 4});
}

TEST(ScanXrefSection, StreamRowKinds) {
  std::string data = rows_121({{0, 0, 3}, {1, 0x1234, 1}, {2, 9, 4}});
  TextFile f = stream_file("/Type /XRef /W [1 2 1] /Size 3", data);
  Document doc = make_document(f.text);
  Read r(doc, f.at);
  ASSERT_TRUE(r.representable());
  XrefMap want{{0, XrefEntry::free(3)}, {1, XrefEntry::in_use(0x1234, 1)}, {2, XrefEntry::compressed(9, 4)}};
  EXPECT_EQ(r.entries, want);
  EXPECT_EQ(r.raw_entries(doc), want);
  EXPECT_EQ(r.section().section.max_number, 2u);
  EXPECT_TRUE(r.section().section.has_entries);
  EXPECT_EQ(r.section().trailer.get_integer("Size"), 3);
}

TEST(ScanXrefSection, CompressedStreamWithPredictor) {
  // Rows of W [1 2 2] behind PNG row tags (0: none), then Flate.
  std::string rows = std::string("\x00\x00\x00\x00\xff\xff", 6) + std::string("\x00\x01\x01\x00\x00\x00", 6) +
                     std::string("\x00\x02\x00\x07\x00\x01", 6);
  Stream packed = Stream::new_flate(Dictionary(), rows);
  TextFile f = stream_file(
      "/Type /XRef /W [1 2 2] /Size 3 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>",
      packed.data.bytes());
  Document doc = make_document(f.text);
  Read r(doc, f.at);
  ASSERT_TRUE(r.representable()) << error_text(r.scanned);
  XrefMap want{{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(256, 0)}, {2, XrefEntry::compressed(7, 1)}};
  EXPECT_EQ(r.raw_entries(doc), want);
  ASSERT_TRUE(r.parsed) << error_text(r.parsed);
  EXPECT_EQ(r.entries, want);
}

TEST(ScanXrefSection, StreamWidths) {
  // /W [1 10 2] reads rows of 11 bytes: the 10 counts as 8.
  std::string row = std::string("\x01", 1) + std::string("\x00\x00\x00\x00\x00\x00\x01\x00", 8) +
                    std::string("\x00\x02", 2);
  TextFile f = stream_file("/Type /XRef /W [1 10 2] /Size 2", row + row);
  Document doc = make_document(f.text);
  Read r(doc, f.at);
  ASSERT_TRUE(r.representable()) << error_text(r.scanned);
  EXPECT_EQ(r.section().section.widths, (std::array<uint64_t, 3>{1, 8, 2}));
  XrefMap want{{0, XrefEntry::in_use(256, 2)}, {1, XrefEntry::in_use(256, 2)}};
  EXPECT_EQ(r.entries, want);
  EXPECT_EQ(r.raw_entries(doc), want);
}

TEST(ScanXrefSection, StreamRowsTheRawFormCannotHold) {
  struct Case {
    const char* name;
    const char* dict;
    std::string data;
    XrefMap entries;
    std::vector<uint32_t> suspects;
  };
  const Case cases[] = {
      {"type 7",
       "/Type /XRef /W [1 2 1] /Size 2",
       rows_121({{1, 10, 0}, {7, 1, 1}}),
       {{0, XrefEntry::in_use(10, 0)}},
       {1}},
      {"in use at offset 0", "/Type /XRef /W [1 2 1] /Size 2", rows_121({{1, 0, 0}, {1, 0, 0}}), {}, {1}},
      {"pairs out of order",
       "/Type /XRef /W [1 2 1] /Index [5 1 2 1]",
       rows_121({{1, 10, 0}, {1, 20, 0}}),
       {{2, XrefEntry::in_use(20, 0)}, {5, XrefEntry::in_use(10, 0)}},
       {}},
      {"number listed twice",
       "/Type /XRef /W [1 2 1] /Index [1 2 2 1]",
       rows_121({{1, 10, 0}, {1, 20, 0}, {1, 30, 0}}),
       {{1, XrefEntry::in_use(10, 0)}, {2, XrefEntry::in_use(20, 0)}},
       {2}},
      {"too many rows",
       "/Type /XRef /W [1 2 1] /Index [0 1 5 2000000]",
       rows_121({{1, 10, 0}}),
       {{0, XrefEntry::in_use(10, 0)}},
       {}},
  };
  for (const Case& c : cases) expect_read_into_map(stream_file(c.dict, c.data), c.name, c.entries, c.suspects);
}

TEST(ScanXrefSection, StreamErrors) {
  struct Case {
    const char* dict;
    const char* message;
  };
  const Case cases[] = {
      {"/Type /XRefs /W [1 2 1] /Size 1", "stream at startxref is not /Type /XRef"},
      {"/W [1 2 1] /Size 1", "stream at startxref is not /Type /XRef"},
      {"/Type /XRef /W [1 2] /Size 1", "xref stream /W invalid"},
      {"/Type /XRef /W 4 /Size 1", "xref stream /W invalid"},
      {"/Type /XRef /Size 1", "xref stream /W invalid"},
      {"/Type /XRef /W [0 0 0] /Size 1", "xref stream row width 0"},
      {"/Type /XRef /W [-1 /A 0.5] /Size 1", "xref stream row width 0"},
      {"/Type /XRef /W [1 2 1] /Index [4294967295 2]", "invalid xref object range"},
      {"/Type /XRef /W [1 2 1] /Index [0 1 3 -1]", "invalid xref object range"},
      {"/Type /XRef /W [1 2 1] /Index [-1 1]", "invalid xref object range"},
  };
  for (const Case& c : cases) {
    TextFile f = stream_file(c.dict, rows_121({{1, 10, 0}}));
    Read r(make_document(f.text), f.at);
    expect_syntax(r.parsed, c.message, f.at);
    ASSERT_FALSE(r.scanned) << c.dict;
    EXPECT_EQ(r.scanned.error(), r.parsed.error()) << c.dict;
  }

  // The map reader reaches a bad pair only after the decoding; the raw
  // reader checks the pairs first.
  TextFile f = stream_file("/Type /XRef /W [1 2 1] /Index [0 1 4294967295 2]", rows_121({{1, 10, 0}}));
  Read small_limit(make_document(f.text, 0, 2), f.at);
  ASSERT_FALSE(small_limit.parsed);
  EXPECT_EQ(small_limit.parsed.error().kind(), Error::Kind::Decode);
  ASSERT_FALSE(small_limit.scanned);
  EXPECT_EQ(small_limit.scanned.error().text(), "invalid xref object range");
}

TEST(ScanXrefSection, DecodeLimitOfTheDocument) {
  std::string data = rows_121({{1, 10, 0}, {1, 20, 0}, {1, 30, 0}});
  TextFile f = stream_file("/Type /XRef /W [1 2 1] /Size 3", data);
  Read over(make_document(f.text, 0, data.size() - 1), f.at);
  ASSERT_FALSE(over.scanned);
  EXPECT_EQ(over.scanned.error().kind(), Error::Kind::Decode);
  ASSERT_FALSE(over.parsed);
  EXPECT_EQ(over.parsed.error(), over.scanned.error());
  Read exact(make_document(f.text, 0, data.size()), f.at);
  EXPECT_TRUE(exact.representable());
  EXPECT_TRUE(exact.parsed);
}

TEST(ScanXrefSection, WhatStandsAtTheOffset) {
  TextFile not_stream("", "9 0 obj\n<< /Type /XRef /W [1 2 1] >>\nendobj\n");
  Read a(make_document(not_stream.text), not_stream.at);
  expect_syntax(a.parsed, "expected xref table or stream", not_stream.at);
  EXPECT_EQ(a.scanned.error(), a.parsed.error());

  // Whatever the object parser says about the bytes there is the error.
  TextFile junk("", "hello world\n");
  Read b(make_document(junk.text), junk.at);
  expect_syntax(b.parsed, "expected object header", junk.at);

  // An offset past the end of the file.
  TextFile empty("", "");
  Read c(make_document(empty.text), empty.at + 100);
  ASSERT_FALSE(c.parsed);
  ASSERT_FALSE(c.scanned);

  // "xref" must stand alone as a keyword.
  TextFile glued("", "xref0 0\ntrailer\n<< >>\n");
  Read d(make_document(glued.text), glued.at);
  ASSERT_FALSE(d.parsed);
  EXPECT_NE(d.parsed.error().text(), "bad xref subsection header");
}

TEST(XrefSectionHelpers, FieldWidths) {
  Array w{Object::integer(1),  Object::integer(9), Object::real(2.0),  Object::real(2.5),
          Object::integer(-3), Object::name("A"),  Object::integer(0), Object::real(1e300)};
  EXPECT_EQ(field_widths(w), (std::vector<uint64_t>{1, 8, 2, 0, 0, 0, 0, 8}));
}

TEST(XrefSectionHelpers, IndexNumbers) {
  Array index{Object::integer(4),  Object::real(3.0),   Object::real(2.5),   Object::name("A"),
              Object::real(1e300), Object::integer(-7), Object::real(-1e300)};
  EXPECT_EQ(index_numbers(index), (std::vector<int64_t>{4, 3, 9223372036854775807, -7, INT64_MIN}));
}

TEST(XrefSectionHelpers, ObjectOneHeader) {
  std::string file = "%PDF-1.7\n1 0 obj\n<< >>\nendobj\n2 0 obj 1 endobj 1 x obj";
  EXPECT_TRUE(is_object_one_header_at(file, 9));
  EXPECT_TRUE(is_object_one_header_at(file, 8));  // white space before it is skipped
  EXPECT_FALSE(is_object_one_header_at(file, file.find("2 0 obj")));
  EXPECT_FALSE(is_object_one_header_at(file, file.find("1 x")));
  EXPECT_FALSE(is_object_one_header_at(file, file.size()));
}
