#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "cos/parser.hpp"

using namespace quillet;
using namespace quillet::cos;

namespace {

struct Parsed {
  Result<Object> result;
  size_t pos;
};

Parsed parse(ByteView text) {
  Parser p(text);
  auto r = p.parse_object(0);
  return {std::move(r), p.pos};
}

Object ok(ByteView text) {
  auto r = parse(text).result;
  EXPECT_TRUE(r) << "input: " << text << " error: " << (r ? "" : r.error().message());
  return r ? std::move(*r) : Object();
}

void expect_error(ByteView text, const std::string& message, uint64_t offset) {
  auto r = parse(text).result;
  ASSERT_FALSE(r) << "input: " << text;
  EXPECT_EQ(r.error().kind(), Error::Kind::Syntax);
  EXPECT_EQ(r.error().text(), message) << "input: " << text;
  EXPECT_EQ(r.error().offset(), offset) << "input: " << text;
}

}  // namespace

TEST(Lexer, PrimitivesSkipCommentsAndRespectTokenBoundaries) {
  Parser p("  % note\r\n obj<<");
  EXPECT_TRUE(p.eat_keyword("obj"));
  EXPECT_EQ(p.pos, 14u);

  Parser glued(" objx");
  EXPECT_FALSE(glued.eat_keyword("obj"));
  EXPECT_EQ(glued.pos, 1u);  // the white space stays skipped

  Parser at_end("obj");
  EXPECT_TRUE(at_end.eat_keyword("obj"));
  EXPECT_FALSE(Parser("ob").eat_keyword("obj"));

  Parser r("ab\x80#1(x");
  EXPECT_EQ(r.read_regular(), "ab\x80#1");
  EXPECT_EQ(r.read_regular(), "");
  EXPECT_EQ(r.pos, 5u);

  Parser c("% comment without end");
  c.skip_whitespace();
  EXPECT_TRUE(c.at_end());
}

TEST(Parser, ReferencesAndTheIntegersThatAreNot) {
  struct Case {
    const char* text;
    Object expected;
    size_t pos;
  };
  const Case cases[] = {
      {"1 0 R", Object::reference(1, 0), 5},
      {"1 0 Rx", Object::integer(1), 1},
      {"1 0R", Object::integer(1), 1},
      {"4294967296 0 R", Object::integer(4294967296), 10},
      {"4294967295 0 R", Object::reference(4294967295u, 0), 14},
      {"1 70000 R", Object::reference(1, 65535), 9},
      {"1 99999999999 R", Object::reference(1, 0), 15},
      {"-1 0 R", Object::integer(-1), 2},
      {"7 % c\n 2 %d\n R]", Object::reference(7, 2), 14},
      {"1 2 3 R", Object::integer(1), 1},
  };
  for (const auto& c : cases) {
    auto [r, pos] = parse(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, c.expected) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

// A number's reference lookahead reads the token after it; the next element
// of an array reuses that token, which must read exactly as a fresh read would.
TEST(Parser, RunsOfNumbersAndReferences) {
  const auto i = [](int64_t v) { return Object::integer(v); };
  struct Case {
    const char* text;
    Array expected;
  };
  const Case cases[] = {
      {"[1 2 3]", {i(1), i(2), i(3)}},
      {"[1 2 3 R 4]", {i(1), Object::reference(2, 3), i(4)}},
      {"[1 2 R 3 4 5 0 R]", {Object::reference(1, 2), i(3), i(4), Object::reference(5, 0)}},
      {"[0 [500 600] 7 8 9]", {i(0), Object(Array{i(500), i(600)}), i(7), i(8), i(9)}},
      {"[1 2.5 3 4.]", {i(1), Object::real(2.5), i(3), Object::real(4.0)}},
      {"[1 2%c\n3 4 R]", {i(1), i(2), Object::reference(3, 4)}},
  };
  for (const auto& c : cases) {
    auto [r, pos] = parse(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, Object(c.expected)) << c.text;
    EXPECT_EQ(pos, std::string_view(c.text).size()) << c.text;
  }
  expect_error("[1 22abc]", "bad number 22abc", 3);
  expect_error("[1 2\xff]", "bad number", 5);
  // Too large for a reference: the R after the lookahead is still read.
  expect_error("[4294967296 7 R]", "unexpected keyword R", 14);
}

TEST(Parser, NumbersAreReadTolerantly) {
  struct Case {
    const char* text;
    Object expected;
  };
  const Case cases[] = {
      {"--5", Object::integer(-5)},
      {"+5", Object::integer(5)},
      {"++5", Object::integer(5)},
      {"-0", Object::integer(0)},
      {"-9223372036854775808", Object::integer(std::numeric_limits<int64_t>::min())},
      {"-.5", Object::real(-0.5)},
      {"4.", Object::real(4.0)},
      {"1.5abc", Object::real(1.5)},
      {"1.2.3", Object::real(1.2)},
      {"1.e5", Object::real(100000.0)},
      {"1.5e", Object::real(1.5)},
      {"1.5e+2x", Object::real(150.0)},
      {"+-.25", Object::real(-0.25)},
      {"--.5", Object::real(-0.5)},
      {".", Object::real(0.0)},
      {"-.", Object::real(0.0)},
      {"0.1", Object::real(0.1)},
      {"1e5", Object::real(100000.0)},
      {"99999999999999999999", Object::real(1e20)},
      {"1e400", Object::real(INFINITY)},
      {"-1e400", Object::real(-INFINITY)},
      {"1e-400", Object::real(0.0)},
      {"1.0e400", Object::real(INFINITY)},
      {"-inf", Object::real(-INFINITY)},
      {"+Infinity", Object::real(INFINITY)},
  };
  for (const auto& c : cases) EXPECT_EQ(ok(c.text), c.expected) << c.text;
  auto nan = ok("+NaN").as_real();
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));

  expect_error("---5", "bad number ---5", 0);
  expect_error("-", "bad number -", 0);
  expect_error("+", "bad number +", 0);
  expect_error("[ 12abc", "bad number 12abc", 2);
  expect_error("1e", "bad number 1e", 0);
  expect_error("12\xff ", "bad number", 3);
  expect_error("1.\xc3", "bad number", 3);
}

TEST(Parser, LiteralStrings) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"(a(b)c)", "a(b)c"},
      {"(\\101\\0612)", "A12"},
      {"(\\777)", "\xff"},
      {"(\\0053)",
       "\x05"
       "3"},
      {"(\\q\\(\\)\\\\)", "q()\\"},
      {"(\\b\\f\\n\\r\\t)", "\x08\x0c\n\r\t"},
      {"(a\r\nb\rc\nd)", "a\nb\nc\nd"},
      {"(a\\\r\nb\\\rc\\\nd)", "abcd"},
      {"(\\\r)", ""},
      {"()", ""},
  };
  for (const auto& c : cases) {
    Object o = ok(c.text);
    ASSERT_TRUE(o.as_string()) << c.text;
    EXPECT_EQ(o.as_string()->bytes, c.bytes) << c.text;
    EXPECT_FALSE(o.as_string()->hex);
  }
  auto [r, pos] = parse("(a) x");
  EXPECT_EQ(pos, 3u);
  expect_error("(abc", "unterminated string", 4);
  expect_error("(a(b)", "unterminated string", 5);
  expect_error("(abc\\", "unterminated string", 5);
}

TEST(Parser, HexStrings) {
  EXPECT_EQ(ok("<41 4>"), Object::string("\x41\x40", true));
  EXPECT_EQ(ok("<\n6a6B\t>"), Object::string("jk", true));
  EXPECT_EQ(ok("<>"), Object::string("", true));
  expect_error("<4G>", "invalid hex digit", 3);
  expect_error("<41%>", "invalid hex digit", 4);
  expect_error("<41", "unterminated hex string", 3);
  // Pairs split by white space, an odd digit before the end, and damage
  // after whole pairs read as they would one digit at a time.
  EXPECT_EQ(ok("<4 14\r\n2 4>"), Object::string("AB@", true));
  EXPECT_EQ(ok("<41424>"), Object::string("AB@", true));
  expect_error("<4142Z1>", "invalid hex digit", 6);
  expect_error("<41424", "unterminated hex string", 6);
  std::string digits, bytes;
  for (int k = 0; k < 4096; ++k) {
    digits += fmt::format("{:02X}{}", k % 256, k % 97 == 0 ? " " : "");
    bytes.push_back(static_cast<char>(k % 256));
  }
  EXPECT_EQ(ok("<" + digits + ">"), Object::string(bytes, true));
}

TEST(Parser, Names) {
  struct Case {
    const char* text;
    Bytes bytes;
    size_t pos;
  };
  const Case cases[] = {
      {"/A#20B", "A B", 6}, {"/A#2", "A#2", 4}, {"/A#2G", "A#2G", 5},         {"/#41#4a", "AJ", 7},
      {"/]", "", 1},        {"/a/b", "a", 2},   {"/\x80\xff", "\x80\xff", 3},
  };
  for (const auto& c : cases) {
    auto [r, pos] = parse(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, Object(Name{c.bytes})) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST(Parser, KeywordsAndStrayBytes) {
  EXPECT_EQ(ok(" true"), Object::boolean(true));
  EXPECT_EQ(ok("false]"), Object::boolean(false));
  EXPECT_EQ(ok("null"), Object::null());
  expect_error("True", "unexpected keyword True", 0);
  expect_error("  nullx", "unexpected keyword nullx", 2);
  expect_error("\xff\xfe", "unexpected keyword \xEF\xBF\xBD\xEF\xBF\xBD", 0);
  for (char c : {')', '>', ']', '{', '}'}) {
    auto [r, pos] = parse(std::string(" ") + c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), fmt::format("unexpected byte 0x{:02x}", c));
    EXPECT_EQ(r.error().offset(), 1u);
    EXPECT_EQ(pos, 2u);
  }
  expect_error("", "unexpected end of data", 0);
  expect_error(" % only a comment\n", "unexpected end of data", 18);

  auto [r, pos] = parse("Tj rest");
  EXPECT_EQ(pos, 2u);  // past the refused run
}

TEST(Parser, Dictionaries) {
  Object d = ok("<</A 1 /B (x) /A 2>>");
  ASSERT_TRUE(d.as_dict());
  ASSERT_EQ(d.as_dict()->len(), 2u);
  EXPECT_EQ(d.as_dict()->entries()[0].first, "A");
  EXPECT_EQ(*d.as_dict()->get("A"), Object::integer(2));

  Object only_key = ok("<</A>>");
  EXPECT_EQ(*only_key.as_dict()->get("A"), Object::null());

  // Stray tokens in key position are read and dropped.
  Object stray = ok("<<1 /A 2>>");
  ASSERT_EQ(stray.as_dict()->len(), 1u);
  EXPECT_EQ(*stray.as_dict()->get("A"), Object::integer(2));
  Object junk = ok("<< ) > (s) [1] /K /V>>");
  ASSERT_EQ(junk.as_dict()->len(), 1u);
  EXPECT_TRUE(junk.as_dict()->get("K")->is_name("V"));

  Object nested = ok("<</Kids [1 0 R 2 0 R] /Sub <</X true>> /Empty <<>> >>");
  EXPECT_EQ(nested.as_dict()->get("Kids")->as_array()->size(), 2u);
  EXPECT_TRUE(nested.as_dict()->get("Sub")->as_dict()->get("X")->as_bool());

  expect_error("<</A 1", "unterminated dictionary", 6);
  expect_error("<</A", "unexpected end of data", 4);
  expect_error("<</A )>>", "unexpected byte 0x29", 5);
}

TEST(Parser, Arrays) {
  Object a = ok("[1 2.5 /N (s) <00> [true] <<>> null 3 0 R]");
  ASSERT_TRUE(a.as_array());
  EXPECT_EQ(a.as_array()->size(), 9u);
  EXPECT_EQ((*a.as_array())[8], Object::reference(3, 0));
  EXPECT_EQ(ok("[]"), Object(Array{}));
  expect_error("[1 2", "unterminated array", 4);
  expect_error("[1 ) 2]", "unexpected byte 0x29", 3);
  expect_error("[1 Tj]", "unexpected keyword Tj", 3);
}

TEST(Parser, NestingBeyondTheLimitIsDroppedInsideArrays) {
  std::string text = std::string(200, '[') + "1" + std::string(200, ']');
  auto [r, pos] = parse(text);
  ASSERT_TRUE(r);
  const Object* o = &*r;
  size_t levels = 0;
  while (o->as_array() && !o->as_array()->empty()) {
    ++levels;
    o = &o->as_array()->front();
  }
  // Depths 0 to 128 hold arrays; what lies deeper, the 1 included, is gone.
  EXPECT_EQ(levels, kMaxNestingDepth);
  EXPECT_TRUE(o->as_array() && o->as_array()->empty());

  // Content past the limit is dropped token by token up to the closing
  // bracket, whatever it holds.
  std::string tokens = std::string(130, '[') + "1 (a) /N <</K 2>> x" + std::string(130, ']');
  auto [tr, tpos] = parse(tokens);
  ASSERT_TRUE(tr);
  EXPECT_EQ(tpos, tokens.size() - 1);  // the innermost array took the first ]

  Parser p("1");
  auto deep = p.parse_object(kMaxNestingDepth + 1);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text(), "nesting too deep");
  EXPECT_EQ(p.pos, 0u);
  EXPECT_EQ(p.count, 0u);

  // In value position the refusal is an error.
  std::string dicts;
  for (int i = 0; i < 200; ++i) dicts += "<</A ";
  auto [dr, dpos] = parse(dicts);
  ASSERT_FALSE(dr);
  EXPECT_EQ(dr.error().text(), "nesting too deep");
}

TEST(Parser, ContainersPastTheLimitStopAtObjectKeywords) {
  // An over-deep container that never closes ends at the next object's
  // keyword instead of dropping the rest of the data.
  const std::string deep = std::string(130, '[') + " 1 2 ";
  for (const char* keyword : {"endobj", "obj"}) {
    std::string text = deep + keyword + " 2 0 obj ] ]";
    auto [r, pos] = parse(text);
    ASSERT_FALSE(r) << keyword;
    EXPECT_EQ(r.error().text(), "unterminated array");
    EXPECT_EQ(r.error().offset(), deep.size());
    EXPECT_EQ(pos, deep.size());
  }
  std::string dicts = std::string(kMaxNestingDepth, '[') + "<< 1 2 endobj >>";
  auto [dr, dpos] = parse(dicts);
  ASSERT_FALSE(dr);
  EXPECT_EQ(dr.error().text(), "unterminated dictionary");
  EXPECT_EQ(dr.error().offset(), dicts.find("endobj"));
  // Keywords that merely contain the letters are dropped like any run.
  EXPECT_TRUE(parse(std::string(130, '[') + "objx endobj2" + std::string(130, ']')).result);

  // As an indirect object it reads as null, since its endobj is where it stopped.
  std::string indirect = "1 0 obj " + deep + "endobj 2 0 obj (x) endobj";
  auto one = parse_indirect_object(indirect, 0);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->object.is_null());
}

TEST(Parser, ObjectCountLimit) {
  Parser p("[1 2 3]");
  p.count = kMaxObjectCount - 2;
  auto r = p.parse_object(0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "object too large");

  Parser d("<< 1 2 /A 3>>");
  d.count = kMaxObjectCount - 1;
  auto dr = d.parse_object(0);
  ASSERT_FALSE(dr);
  EXPECT_EQ(dr.error().text(), "object too large");

  Parser fine("[1 2 3]");
  fine.count = kMaxObjectCount - 4;
  EXPECT_TRUE(fine.parse_object(0));
}

// ---- Indirect objects ----------------------------------------------------------

namespace {

Stream stream_of(const Result<IndirectObject>& r) {
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  if (!r || !r->object.as_stream()) {
    ADD_FAILURE() << "not a stream";
    return {};
  }
  return *r->object.as_stream();
}

}  // namespace

TEST(IndirectObject, HeaderAndBody) {
  std::string text = "junk 12 3 obj\n(x)\nendobj";
  auto r = parse_indirect_object(text, 5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->num, 12u);
  EXPECT_EQ(r->gen, 3u);
  EXPECT_EQ(r->object, Object::string("x"));

  auto clamped = parse_indirect_object("+4294967296 70000 obj null", 0);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->num, 4294967295u);
  EXPECT_EQ(clamped->gen, 65535u);

  struct Bad {
    const char* text;
    uint64_t offset;
    const char* message;
    uint64_t at;
  };
  const Bad bad[] = {
      {"x 0 obj 1", 0, "expected object header", 0},
      {"  1 -0 obj 1", 1, "expected object header", 1},
      {"18446744073709551616 0 obj 1", 0, "expected object header", 0},
      {"1 0 obj", 40, "expected object header", 40},
      {"1 0  ob 1", 0, "expected 'obj'", 5},
      {"1 0 objx", 0, "expected 'obj'", 4},
      {"1 0 obj (x", 0, "unterminated string", 10},
      {"1 0 obj << /A endobj", 0, "unexpected keyword endobj", 14},
  };
  for (const auto& b : bad) {
    auto e = parse_indirect_object(b.text, b.offset);
    ASSERT_FALSE(e) << b.text;
    EXPECT_EQ(e.error().text(), b.message) << b.text;
    EXPECT_EQ(e.error().offset(), b.at) << b.text;
  }
}

TEST(IndirectObject, EmptyOrDamagedBodyBeforeEndobjIsNull) {
  for (const char* text : {"1 0 obj endobj", "1 0 obj\n% nothing\nendobj", "1 0 obj ) endobj"}) {
    auto r = parse_indirect_object(text, 0);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->object, Object::null()) << text;
  }
}

TEST(IndirectObject, StreamDataStartsAfterTheEndOfLine) {
  struct Case {
    const char* text;
    Bytes data;
  };
  const Case cases[] = {
      {"1 0 obj <<>> stream\r\nabc\r\nendstream", "abc"}, {"1 0 obj <<>> stream\nabc\nendstream", "abc"},
      {"1 0 obj <<>> stream  \t\nabc\rendstream", "abc"}, {"1 0 obj <<>> stream\r\rabc endstream", "\rabc "},
      {"1 0 obj <<>> stream abc\nendstream", " abc"},     {"1 0 obj <<>> stream\nendstream", ""},
      {"1 0 obj <<>> stream\n\nendstream", ""},           {"1 0 obj <</Length 3>> stream  x\nendstream", "  x"},
  };
  for (const auto& c : cases) {
    Stream s = stream_of(parse_indirect_object(c.text, 0));
    EXPECT_EQ(s.data.bytes(), c.data) << c.text;
    EXPECT_EQ(s.dict.get_integer("Length"), static_cast<int64_t>(c.data.size())) << c.text;
  }
}

TEST(IndirectObject, StreamLengthIsTrustedOnlyWhenEndstreamFollows) {
  // Too short: the search finds the real end and the dictionary is corrected.
  Stream wrong = stream_of(parse_indirect_object("1 0 obj <</Length 10/F 1>>stream\nABCDEFGHIJKL\nendstream", 0));
  EXPECT_EQ(wrong.data.bytes(), "ABCDEFGHIJKL");
  EXPECT_EQ(wrong.dict.entries()[0].first, "Length");
  EXPECT_EQ(wrong.dict.get_integer("Length"), 12);

  // Short only by white space or a comment: accepted as it stands.
  Stream spaces = stream_of(parse_indirect_object("1 0 obj <</Length 5>>stream\nhello  \r\nendstream", 0));
  EXPECT_EQ(spaces.data.bytes(), "hello");
  Stream comment = stream_of(parse_indirect_object("1 0 obj <</Length 5>>stream\nhello%x\nendstream", 0));
  EXPECT_EQ(comment.data.bytes(), "hello");

  // A length that keeps "endstream" inside the data is believed.
  Stream embedded = stream_of(parse_indirect_object("1 0 obj <</Length 10>>stream\nendstream\n endstream", 0));
  EXPECT_EQ(embedded.data.bytes(), "endstream\n");

  // Negative, too long, real or missing lengths fall back to the search.
  for (const char* len : {"-1", "1000", "5.0", "/Five", "9223372036854775807"}) {
    std::string text = fmt::format("1 0 obj <</Length {}>>stream\nhello\nendstream", len);
    EXPECT_EQ(stream_of(parse_indirect_object(text, 0)).data.bytes(), "hello") << len;
  }

  // Indirect length: resolved through the callback.
  std::vector<std::pair<uint32_t, uint16_t>> asked;
  auto resolver = [&](uint32_t num, uint16_t gen) -> std::optional<int64_t> {
    asked.emplace_back(num, gen);
    return 10;
  };
  Stream resolved = stream_of(
      parse_indirect_object("1 0 obj <</Length 5 0 R>>stream\nendstream\n endstream", 0, {}, resolver));
  EXPECT_EQ(resolved.data.bytes(), "endstream\n");
  EXPECT_EQ(resolved.dict.get_integer("Length"), 10);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(5u, uint16_t{0}));

  auto nothing = [](uint32_t, uint16_t) -> std::optional<int64_t> { return std::nullopt; };
  Stream unresolved = stream_of(
      parse_indirect_object("1 0 obj <</Length 5 0 R>>stream\nendstream\n endstream", 0, {}, nothing));
  EXPECT_EQ(unresolved.data.bytes(), "");
}

TEST(IndirectObject, StreamsViewTheSharedBufferWithoutCopying) {
  auto buffer = std::make_shared<const Bytes>(
      "1 0 obj <</Length 3>> stream\nabc\nendstream endobj 2 0 obj <<>>stream\nxyz\nendstream");
  Stream s = stream_of(parse_indirect_object(*buffer, 0, buffer));
  EXPECT_EQ(s.data.buffer, buffer);
  EXPECT_EQ(s.data.start, 29u);
  EXPECT_EQ(s.data.end, 32u);
  EXPECT_EQ(s.data.bytes(), "abc");

  EndstreamIndex index(*buffer);
  size_t second = buffer->find("2 0 obj");
  Stream t = stream_of(parse_indirect_object(*buffer, second, buffer, {}, &index));
  EXPECT_EQ(t.data.buffer, buffer);
  EXPECT_EQ(t.data.bytes(), "xyz");

  // Without a buffer the bytes are copied into a buffer of their own.
  Stream copied = stream_of(parse_indirect_object(*buffer, 0));
  EXPECT_NE(copied.data.buffer, buffer);
  EXPECT_EQ(copied.data.bytes(), "abc");
}

TEST(IndirectObject, StreamWithoutEndstreamEndsAtEndobj) {
  // No endstream anywhere after the data: the data runs to the endobj,
  // less the end of line before it.
  const std::string text = "1 0 obj <</Type/XRef>> stream\nabc\r\nendobj 2 0 obj <<>> stream\nxyz endobj";
  auto buffer = std::make_shared<const Bytes>(text);
  EndstreamIndex index(*buffer);
  for (const EndstreamIndex* with : std::vector<const EndstreamIndex*>{nullptr, &index}) {
    Stream s = stream_of(parse_indirect_object(*buffer, 0, buffer, {}, with));
    EXPECT_EQ(s.data.bytes(), "abc");
    EXPECT_EQ(s.dict.get_integer("Length"), 3);
    EXPECT_EQ(stream_of(parse_indirect_object(*buffer, text.find("2 0 obj"), buffer, {}, with)).data.bytes(), "xyz ");
  }
  // An endstream anywhere later still wins, even past the endobj.
  Stream later = stream_of(parse_indirect_object("1 0 obj <<>> stream\nab\nendobj\ncd\nendstream", 0));
  EXPECT_EQ(later.data.bytes(), "ab\nendobj\ncd");
  // Unless the length ends the data right before the endobj: the later
  // endstream is another object's.
  const std::string lost = "1 0 obj <</Length 2>> stream\nab\nendobj\n2 0 obj <</Length 2>> stream\ncd\nendstream";
  auto lost_buffer = std::make_shared<const Bytes>(lost);
  EndstreamIndex lost_index(*lost_buffer);
  for (const EndstreamIndex* with : std::vector<const EndstreamIndex*>{nullptr, &lost_index}) {
    EXPECT_EQ(stream_of(parse_indirect_object(*lost_buffer, 0, lost_buffer, {}, with)).data.bytes(), "ab");
  }
  // A wrong length before an endobj is not believed.
  Stream short_length = stream_of(parse_indirect_object("1 0 obj <</Length 1>> stream\nab\nendobj\nendstream", 0));
  EXPECT_EQ(short_length.data.bytes(), "ab\nendobj");
}

TEST(IndirectObject, StreamErrorsAndNonStreams) {
  auto missing = parse_indirect_object("1 0 obj <<>> stream\nabc endstrea", 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "stream without endstream");
  EXPECT_EQ(missing.error().offset(), 20u);

  std::string text = "1 0 obj <<>> stream\nabcdef\nendstream";
  auto short_buffer = std::make_shared<const Bytes>(text.substr(0, 22));
  auto past = parse_indirect_object(text, 0, short_buffer);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().text(), "stream data past the end of the file");
  EXPECT_EQ(past.error().offset(), 20u);

  // Only a dictionary can start a stream; no endobj is needed or consumed.
  auto number = parse_indirect_object("1 0 obj 5 stream\nx\nendstream", 0);
  ASSERT_TRUE(number);
  EXPECT_EQ(number->object, Object::integer(5));
  auto dict = parse_indirect_object("1 0 obj <</A 1>>", 0);
  ASSERT_TRUE(dict);
  EXPECT_TRUE(dict->object.is_dict());
}

// ---- Repair scans ----------------------------------------------------------------

TEST(RepairScans, ObjectHeaders) {
  std::string text = "1 0 obj\n<<>>\nendobj\n>2 5 obj 3 obj x4 0 obj\n7 %c\n 1 obj 1 2 3 obj";
  auto headers = scan_object_headers(text);
  std::vector<ObjectHeader> expected = {
      {0, 1, 0, 7},
      {text.find("2 5 obj"), 2, 5, text.find("2 5 obj") + 7},
      {text.find("7 %c"), 7, 1, text.find(" 1 obj") + 6},
      {text.find("2 3 obj"), 2, 3, text.size()},
  };
  EXPECT_EQ(headers, expected);

  EXPECT_TRUE(scan_object_headers("99999999999 0 obj").empty());
  EXPECT_TRUE(scan_object_headers("1 0 objx 1 0x obj 1x 0 obj").empty());
  auto big_gen = scan_object_headers("5 99999 obj");
  ASSERT_EQ(big_gen.size(), 1u);
  EXPECT_EQ(big_gen[0].gen, 0u);
}

TEST(RepairScans, HeaderGluedToBinaryBytesIsFound) {
  // The line end after the binary comment is lost: the first object's
  // number follows the binary bytes directly. Other regular bytes before a
  // digit still keep it from starting a header.
  std::string text =
      "%PDF-1.3\n%\xbf\xf7\xa2"
      "001 0 obj\n<<>>\nendobj\nx2 0 obj\n\"3 0 obj";
  auto headers = scan_object_headers(text);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].offset, text.find("001 0 obj"));
  EXPECT_EQ(headers[0].num, 1u);
}

TEST(RepairScans, HeaderScanStaysLinearOnCommentLinesOfDigits) {
  // Every "1" here starts a candidate whose white-space skip crosses all the
  // following comment lines; a naive scan is quadratic and never finishes.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "% 1\n";
  text += "1 0 obj";
  auto headers = scan_object_headers(text);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].offset, text.size() - 7);

  std::string one_line = "9 ";
  for (int i = 0; i < 200000; ++i) one_line += "% 1 ";
  EXPECT_TRUE(scan_object_headers(one_line).empty());
}

TEST(RepairScans, EndstreamIndexIsBuiltOnceForAllThreads) {
  std::string text = "endstream xx endstreamendstream";
  EndstreamIndex index(text);
  std::vector<std::thread> threads;
  std::vector<const std::vector<uint64_t>*> seen(4);
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { seen[t] = &index.positions(); });
  for (auto& th : threads) th.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(*seen[0], (std::vector<uint64_t>{0, 13, 22}));
  EXPECT_EQ(index.first_at_or_after(1), 13u);
  EXPECT_EQ(index.first_at_or_after(13), 13u);
  EXPECT_FALSE(index.first_at_or_after(23));

  EndstreamIndex short_data("endstrea");
  EXPECT_TRUE(short_data.positions().empty());
}

// ---- Hostile input ---------------------------------------------------------------

TEST(Parser, RandomTokenSoupNeverCrashes) {
  const char* pieces[] = {"<<",     ">>",     "[",         "]", "(", ")", "<",    ">", "/", "%",
                          "\n",     " ",      "\\",        "1", "0", "R", "-",    ".", "e", "obj",
                          "endobj", "stream", "endstream", "#", "4", "f", "\xff", "{", "}"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t len = rng() % 60;
    for (size_t i = 0; i < len; ++i) text += pieces[rng() % std::size(pieces)];
    Parser p(text);
    for (size_t start = 0; start < text.size(); ++start) {
      p.pos = start;
      p.count = 0;
      auto r = p.parse_object(0);
      ASSERT_LE(p.pos, text.size());
      if (!r) {
        ASSERT_LE(r.error().offset(), text.size());
      }
    }
    for (const auto& h : scan_object_headers(text)) (void)parse_indirect_object(text, h.offset);
    (void)parse_indirect_object(text, 0);
  }
}

// ---- Corpus ------------------------------------------------------------------------

TEST(ParserCorpus, EveryHeaderOfEveryFileParsesWithoutCrashing) {
  const char* env = std::getenv("QUILLET_CORPUS");
  std::filesystem::path root = env && *env ? env : "../shared/corpus";
  if (!std::filesystem::is_directory(root)) {
    GTEST_SKIP() << "corpus folder " << root << " not found; set QUILLET_CORPUS to run this test";
  }
  size_t files = 0, headers = 0, parsed = 0, streams = 0, failed = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root, std::filesystem::directory_options::follow_directory_symlink)) {
    if (!entry.is_regular_file()) continue;
    auto ext = entry.path().extension().string();
    if (ext != ".pdf" && ext != ".PDF") continue;
    Bytes bytes(entry.file_size(), '\0');
    std::ifstream in(entry.path(), std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    auto buffer = std::make_shared<const Bytes>(std::move(bytes));
    EndstreamIndex endstreams(*buffer);
    ++files;
    for (const auto& h : scan_object_headers(*buffer)) {
      ++headers;
      auto r = parse_indirect_object(*buffer, h.offset, buffer, {}, &endstreams);
      if (!r) {
        ++failed;
        continue;
      }
      ++parsed;
      EXPECT_EQ(r->num, h.num) << entry.path();
      if (auto s = r->object.as_stream()) {
        ++streams;
        EXPECT_EQ(s->data.buffer, buffer);
        EXPECT_EQ(s->dict.get_integer("Length"), static_cast<int64_t>(s->data.size()));
      }
    }
  }
  std::printf("corpus: %zu files, %zu object headers, %zu parsed (%zu streams), %zu parse errors\n", files, headers,
              parsed, streams, failed);
  EXPECT_GT(files, 0u);
}
