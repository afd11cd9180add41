#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <zlib.h>
#include "cos/document.hpp"
#include "cos/writer.hpp"

using namespace quillet;
using namespace quillet::cos;

namespace {

std::string written(const Object& o) {
  Bytes out;
  write_to(o, out);
  return out;
}

Dictionary dict(std::initializer_list<std::pair<const char*, Object>> entries) {
  Dictionary d;
  for (const auto& [k, v] : entries) d.insert(k, v);
  return d;
}

}  // namespace

TEST(WriteObject, Reals) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3.0, "3"},
      {-5.0, "-5"},
      {-0.0, "0"},
      {2147483647.0, "2147483647"},
      {-2147483647.0, "-2147483647"},
      {2147483648.0, "2147483648."},
      {30000000000.0, "30000000000."},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000."},
      {612.35, "612.35"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(Object::real(c.value)), c.text) << c.value;

  // Extremes still come out positional and read back as the same value.
  for (double v : {1e300, -1e300, 5e-324, 123456789.123456789}) {
    std::string text = written(Object::real(v));
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

TEST(WriteObject, Strings) {
  struct Case {
    Bytes bytes;
    bool hex;
    const char* text;
  };
  const Case cases[] = {
      {"a(b)", false, "(a\\(b\\))"},
      {"back\\slash", false, "(back\\\\slash)"},
      {Bytes("\x01"
             "ABC"),
       false, "(\\001ABC)"},  // 4 x 1 is not above 4: literal
      {Bytes("\x01\x02"
             "AB"),
       false, "<01024142>"},  // 4 x 2 is above 4: hexadecimal
      {Bytes("\xFF"), false, "<FF>"},
      {Bytes("\xE9t\xE9 et hiver"), false, "(\\351t\\351 et hiver)"},
      {"", false, "()"},
      {"", true, "<>"},
      {"ab", true, "<6162>"},
      {"\t\n\r", false, "(\\t\\n\\r)"},  // never hexadecimal for these
      {Bytes("\x08\x0C"
             "abcdefgh"),
       false, "(\\b\\fabcdefgh)"},
      {Bytes("\x7F"
             "abc"),
       false, "(\\177abc)"},
      {Bytes("ab\0cd", 5), false, "(ab\\000cd)"},
      {Bytes("x\0y", 3), false, "<780079>"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(Object::string(c.bytes, c.hex)), c.text) << c.text;
}

TEST(WriteObject, Names) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {"Type", "/Type"},
      {"A B", "/A#20B"},
      {"a#b", "/a#23b"},
      {"", "/"},
      {"()<>[]{}/%", "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
      {Bytes("\xC3\xA9\x7F\x7E", 4), "/#C3#A9#7F~"},
      {Bytes("x\0\ty", 4), "/x#00#09y"},
      {"Name-With.Dots_1", "/Name-With.Dots_1"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(Object::name(c.bytes)), c.text);
}

TEST(WriteObject, ScalarsContainersAndReferences) {
  EXPECT_EQ(written(Object::null()), "null");
  EXPECT_EQ(written(Object::boolean(true)), "true");
  EXPECT_EQ(written(Object::boolean(false)), "false");
  EXPECT_EQ(written(Object::integer(0)), "0");
  EXPECT_EQ(written(Object::integer(-42)), "-42");
  EXPECT_EQ(written(Object::integer(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(written(Object::reference(12, 3)), "12 3 R");
  EXPECT_EQ(written(Object(Array{})), "[]");
  EXPECT_EQ(written(Object(Dictionary{})), "<<>>");
  EXPECT_EQ(written(Object(Array{Object::integer(1), Object::name("N"), Object(Array{Object::null()})})),
            "[1 /N [null]]");
  Dictionary page = dict({{"Type", Object::name("Page")},
                          {"Parent", Object::reference(3, 0)},
                          {"Contents", Object(Array{Object::reference(5, 0), Object::reference(6, 0)})}});
  EXPECT_EQ(written(Object(page)), "<</Type /Page/Parent 3 0 R/Contents [5 0 R 6 0 R]>>");
}

TEST(WriteObject, StreamsGetTheLengthOfTheirBytes) {
  // A wrong Length is replaced where it stands, even an indirect one.
  Stream wrong(dict({{"Length", Object::integer(99)}, {"Filter", Object::name("X")}}), Bytes("hello"));
  EXPECT_EQ(written(Object(wrong)), "<</Length 5/Filter /X>>\nstream\nhello\nendstream");
  EXPECT_EQ(wrong.dict.get_integer("Length"), 99);  // the stream itself is untouched
  Stream indirect(dict({{"Length", Object::reference(7, 0)}}), Bytes("ab"));
  EXPECT_EQ(written(Object(indirect)), "<</Length 2>>\nstream\nab\nendstream");
  // Without Length it becomes the last entry.
  Stream none(dict({{"Type", Object::name("XObject")}}), Bytes(""));
  EXPECT_EQ(written(Object(none)), "<</Type /XObject/Length 0>>\nstream\n\nendstream");
  // A view outside its buffer writes no bytes.
  Stream broken(Dictionary{}, StreamData::view(std::make_shared<const Bytes>("0123456789"), 4, 20));
  EXPECT_EQ(written(Object(broken)), "<</Length 0>>\nstream\n\nendstream");
  Stream part(Dictionary{}, StreamData::view(std::make_shared<const Bytes>("0123456789"), 2, 5));
  EXPECT_EQ(written(Object(part)), "<</Length 3>>\nstream\n234\nendstream");
}

TEST(WriteObject, IndirectObjects) {
  Bytes out = "x";
  write_indirect_object(4, 2, Object::integer(7), out);
  EXPECT_EQ(out, "x4 2 obj\n7\nendobj\n");
  out.clear();
  write_indirect_object(1, 0, Object(Stream(Dictionary{}, Bytes("q"))), out);
  EXPECT_EQ(out, "1 0 obj\n<</Length 1>>\nstream\nq\nendstream\nendobj\n");
}

TEST(XrefTable, RowsRunsAndHead) {
  struct Case {
    XrefRows rows;
    bool with_head;
    const char* text;
  };
  const Case cases[] = {
      {{}, false, "xref\n0 0\n"},
      {{}, true, "xref\n0 1\n0000000000 65535 f \n"},
      {{{1, {17, 0, true}}, {2, {1234, 0, true}}, {5, {0, 1, false}}},
       true,
       "xref\n0 3\n0000000000 65535 f \n0000000017 00000 n \n0000001234 00000 n \n"
       "5 1\n0000000000 00001 f \n"},
      {{{7, {0, 1, false}}, {9, {98765, 3, true}}, {10, {123, 0, true}}},
       false,
       "xref\n7 1\n0000000000 00001 f \n9 2\n0000098765 00003 n \n0000000123 00000 n \n"},
  };
  for (const auto& c : cases) {
    Bytes out;
    write_xref_table(out, c.rows, c.with_head);
    EXPECT_EQ(out, c.text);
  }
  Bytes out;
  Dictionary trailer = dict({{"Size", Object::integer(3)}});
  write_table_tail(out, trailer, 17);
  EXPECT_EQ(out, "trailer\n<</Size 3>>\nstartxref\n17\n%%EOF\n");
}

namespace {

struct DecodedXrefStream {
  std::string dict_text;
  std::vector<std::array<uint64_t, 3>> rows;
  uint64_t offset = 0;  // of the stream object, from startxref
};

// Reads back what write_xref_stream produced, given the row widths.
DecodedXrefStream decode_xref_stream(const Bytes& out, size_t stream_at, unsigned w2, unsigned w3) {
  DecodedXrefStream r;
  size_t dict_begin = out.find("<<", stream_at);
  size_t data_begin = out.find(">>\nstream\n", dict_begin);
  r.dict_text = out.substr(dict_begin, data_begin + 2 - dict_begin);
  data_begin += 10;
  size_t data_end = out.find("\nendstream\nendobj\nstartxref\n", data_begin);
  Bytes d(1 << 16, '\0');
  uLongf d_len = d.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(d.data()), &d_len,
                       reinterpret_cast<const Bytef*>(out.data() + data_begin), data_end - data_begin),
            Z_OK);
  d.resize(d_len);
  const size_t width = 1 + w2 + w3;
  EXPECT_EQ(d.size() % (width + 1), 0u);
  std::vector<uint8_t> prev(width, 0);
  for (size_t pos = 0; pos + width + 1 <= d.size(); pos += width + 1) {
    EXPECT_EQ(d[pos], '\x02');
    std::vector<uint8_t> row(width);
    for (size_t i = 0; i < width; ++i) row[i] = static_cast<uint8_t>(d[pos + 1 + i] + prev[i]);
    auto field = [&](size_t at, unsigned w) {
      uint64_t v = 0;
      for (unsigned i = 0; i < w; ++i) v = (v << 8) | row[at + i];
      return v;
    };
    r.rows.push_back({field(0, 1), field(1, w2), field(1 + w2, w3)});
    prev = row;
  }
  size_t sx = out.find("startxref\n", data_end);
  r.offset = std::stoull(out.substr(sx + 10));
  return r;
}

}  // namespace

TEST(XrefStream, FullSaveShape) {
  // A full save: offsets in [256, 65535], generations small, no Prev.
  Bytes out(300, ' ');
  Dictionary trailer = dict({{"Root", Object::reference(1, 0)}, {"W", Object::integer(9)}});
  XrefMap entries{{1, XrefEntry::in_use(17, 0)},
                  {2, XrefEntry::compressed(4, 0)},
                  {3, XrefEntry::compressed(4, 1)},
                  {4, XrefEntry::in_use(200, 0)}};
  write_xref_stream(out, 0, trailer, entries, 5);
  EXPECT_EQ(trailer.get_integer("Size"), 6);
  // The head entry's generation 65535 makes w3 two bytes.
  auto r = decode_xref_stream(out, 300, 2, 2);
  EXPECT_EQ(r.offset, 300u);
  EXPECT_EQ(out.substr(300, 10), "5 0 obj\n<<");
  EXPECT_EQ(r.dict_text,
            "<</Root 1 0 R/W [1 2 2]/Type /XRef/Size 6/Index [0 6]/Filter /FlateDecode"
            "/DecodeParms <</Predictor 12/Columns 5>>/Length " +
                std::to_string(out.find("\nendstream", 300) - out.find("stream\n", 300) - 7) + ">>");
  std::vector<std::array<uint64_t, 3>> expected{{0, 0, 65535}, {1, 17, 0},  {2, 4, 0},
                                                {2, 4, 1},     {1, 200, 0}, {1, 300, 0}};
  EXPECT_EQ(r.rows, expected);
  EXPECT_TRUE(out.ends_with("\nendstream\nendobj\nstartxref\n300\n%%EOF\n"));
}

TEST(XrefStream, UpdateWithPrevAndRuns) {
  Bytes out;
  Dictionary trailer = dict({{"Prev", Object::integer(1000)}, {"Size", Object::integer(3)}});
  XrefMap entries{{3, XrefEntry::free(1)}, {9, XrefEntry::in_use(20000, 0)}, {10, XrefEntry::compressed(9, 300)}};
  write_xref_stream(out, 70000, trailer, entries, 11);
  // 70000 needs three bytes; index 300 needs two; Prev means no head entry.
  auto r = decode_xref_stream(out, 0, 3, 2);
  EXPECT_NE(r.dict_text.find("<</Prev 1000/Size 12/Type /XRef/W [1 3 2]/Index [3 1 9 3]/Filter"), std::string::npos)
      << r.dict_text;
  std::vector<std::array<uint64_t, 3>> expected{{0, 0, 1}, {1, 20000, 0}, {2, 9, 300}, {1, 70000, 0}};
  EXPECT_EQ(r.rows, expected);
  EXPECT_EQ(r.offset, 70000u);
  EXPECT_EQ(trailer.get_integer("Size"), 12);
}

TEST(XrefStream, FieldWidths) {
  struct Case {
    uint64_t offset;
    unsigned w2;
  };
  // A free entry alone, small and large offsets.
  for (const Case& c : {Case{0, 1}, Case{255, 1}, Case{256, 2}, Case{16777215, 3}, Case{16777216, 4}}) {
    Bytes out;
    Dictionary trailer = dict({{"Prev", Object::integer(1)}});
    write_xref_stream(out, c.offset, trailer, XrefMap{{1, XrefEntry::free(0)}}, 2);
    auto r = decode_xref_stream(out, 0, c.w2, 1);
    EXPECT_NE(r.dict_text.find("/W [1 " + std::to_string(c.w2) + " 1]"), std::string::npos) << c.offset;
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][1], c.offset);
  }
}

TEST(TrailerId, KeptWhenTwoElementsElseMadeFresh) {
  // Any two-element array counts as an ID.
  Dictionary kept = dict({{"ID", Object(Array{Object::integer(1), Object::null()})}});
  ensure_trailer_id(kept, kDefaultIdSeed, next_document_nonce(), "content");
  EXPECT_EQ(written(*kept.get("ID")), "[1 null]");

  std::set<Bytes> ids;
  for (Object bad : {Object::null(), Object::string("single"),
                     Object(Array{Object::string("a"), Object::string("b"), Object::string("c")})}) {
    Dictionary t = dict({{"Root", Object::reference(1, 0)}, {"ID", bad}, {"Size", Object::integer(2)}});
    ensure_trailer_id(t, kDefaultIdSeed, next_document_nonce(), "the same content");
    ASSERT_EQ(t.index_of("ID"), 1u);  // replaced where it stood
    const Array* a = t.get("ID")->as_array();
    ASSERT_TRUE(a && a->size() == 2);
    ASSERT_TRUE((*a)[0].as_string() && (*a)[0].as_string()->hex);
    EXPECT_EQ((*a)[0], (*a)[1]);
    EXPECT_EQ((*a)[0].as_string()->bytes.size(), 16u);
    ids.insert((*a)[0].as_string()->bytes);
    std::string text = written(*t.get("ID"));
    EXPECT_EQ(text.size(), 1 + 34 + 1 + 34 + 1) << text;
  }
  // Same seed, same content, every document a different identifier: two
  // documents never share an /ID (and so never an encryption key).
  EXPECT_EQ(ids.size(), 3u);

  Dictionary empty_a, empty_b, empty_a_again;
  const uint64_t a = next_document_nonce();
  ensure_trailer_id(empty_a, kDefaultIdSeed, a, "");
  ensure_trailer_id(empty_b, kDefaultIdSeed, next_document_nonce(), "");
  ensure_trailer_id(empty_a_again, kDefaultIdSeed, a, "");
  EXPECT_EQ(empty_a.index_of("ID"), 0u);
  EXPECT_NE(*empty_a.get("ID"), *empty_b.get("ID"));
  // The same document written again keeps its bytes.
  EXPECT_EQ(*empty_a.get("ID"), *empty_a_again.get("ID"));
}

TEST(FullSaveHelpers, RebuiltKeysAndRenumbering) {
  for (const char* k : {"W", "ID", "Info", "Prev", "Root", "Size", "Type", "Index", "Filter", "Length", "Encrypt",
                        "XRefStm", "DecodeParms"}) {
    EXPECT_TRUE(is_rebuilt_trailer_key(k)) << k;
  }
  for (const char* k : {"Custom", "Perms", "", "Roots", "id"}) EXPECT_FALSE(is_rebuilt_trailer_key(k)) << k;

  NumberMap numbers{{{5, 0}, 1}, {{9, 2}, 2}};
  auto buffer = std::make_shared<const Bytes>("stream bytes");
  Stream s(dict({{"Ref", Object::reference(9, 2)}, {"Other", Object::reference(9, 0)}}),
           StreamData::view(buffer, 0, 6));
  Object in(Array{Object::reference(5, 0), Object(dict({{"K", Object::reference(5, 1)}, {"Z", Object::integer(3)}})),
                  Object(s)});
  Object out = renumber_references(in, numbers);
  EXPECT_EQ(written(out), "[1 0 R <</K null/Z 3>> <</Ref 2 0 R/Other null/Length 6>>\nstream\nstream\nendstream]");
  // Stream bytes are shared, not copied.
  EXPECT_EQ((*out.as_array())[2].as_stream()->data.buffer, buffer);
  EXPECT_EQ(written(renumber_references(Object::string("s"), numbers)), "(s)");
}
