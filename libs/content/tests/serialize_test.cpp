#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/content.hpp"

using namespace quillet;
using namespace quillet::content;
using cos::Object;

namespace {

std::vector<Object> ints(std::initializer_list<int64_t> values) {
  std::vector<Object> out;
  for (int64_t v : values) out.push_back(Object::integer(v));
  return out;
}

// Operations equal apart from where they came from.
void expect_same_operations(const std::vector<Operation>& a, const std::vector<Operation>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].operator_, b[i].operator_) << i;
    EXPECT_EQ(a[i].operands, b[i].operands) << i << " " << a[i].operator_;
    EXPECT_EQ(a[i].inline_image, b[i].inline_image) << i;
  }
}

}  // namespace

TEST(ContentWrite, OperationsAndInlineImages) {
  Operation cm("cm", ints({1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(cm.start, 0u);
  EXPECT_EQ(cm.end, 0u);
  EXPECT_FALSE(cm.inline_image);
  Bytes out;
  cm.write_to(out);
  EXPECT_EQ(out, "1 0 0 1 10 20 cm\n");

  Operation q("q");
  Bytes q_out;
  q.write_to(q_out);
  EXPECT_EQ(q_out, "q\n");

  Operation tj("Tj", {Object::string("a(b")});
  Operation tf("Tf", {Object::name("F 1"), Object::real(9.5)});
  EXPECT_EQ(serialize(std::vector<Operation>{tf, tj}), "/F#201 9.5 Tf\n(a\\(b) Tj\n");

  cos::Dictionary dict;
  dict.insert("W", Object::integer(1));
  dict.insert("H", Object::integer(1));
  dict.insert("BitsPerComponent", Object::integer(8));
  dict.insert("CS", Object::name("G"));
  Operation bi("BI");
  bi.inline_image = InlineImage{dict, "\x7f"};
  Bytes bi_out;
  bi.write_to(bi_out);
  EXPECT_EQ(bi_out, "BI /W 1 /H 1 /BitsPerComponent 8 /CS /G ID \x7f\nEI\n");

  EXPECT_EQ(serialize({}), "");
}

TEST(ContentWrite, RoundTripsThroughParse) {
  const char* fixtures[] = {
      "q 1 0 0 1 72 720 cm BT /F1 12 Tf 0 -14.5 Td (Hello \\(world\\)) Tj ET Q",
      "[(A) -120 <0041> 33.25] TJ /Span <</MCID 0 /Alt (x)>> BDC EMC",
      "0.5 g 10 10 m 20 20 l h f* /GS0 gs /Im1 Do true false null pop",
      "q BI /W 4 /H 2 /CS /G /BPC 8 ID abcdEIgh\nEI Q",
      "BI /W 2 /H 1 /F /A85 ID 9j~>\nEI BI /IM true /W 8 /H 1 /D [1 0] ID \xff\nEI",
  };
  for (const char* text : fixtures) {
    Content first = Content::parse(text);
    EXPECT_EQ(first.skipped, 0u) << text;
    Bytes written = serialize(first.operations);
    Content second = Content::parse(written);
    EXPECT_EQ(second.skipped, 0u) << written;
    expect_same_operations(first.operations, second.operations);
    EXPECT_EQ(serialize(second.operations), written);
  }
}

// Found by the content fuzzer: numbers past the range of a double read as
// infinity, which is written as 0 (no reader takes "inf" as a number), so such
// content comes back with 0 in their place.
TEST(ContentWrite, NumbersOutOfRangeComeBackAsZero) {
  Content first = Content::parse("7e548 -1e999 2.5 cm");
  ASSERT_EQ(first.operations.size(), 1u);
  ASSERT_EQ(first.operations[0].operands.size(), 3u);
  EXPECT_TRUE(std::isinf(*first.operations[0].operands[0].as_real()));
  const Bytes written = serialize(first.operations);
  EXPECT_EQ(written, "0 0 2.5 cm\n");
  EXPECT_EQ(Content::parse(written).skipped, 0u);
}

TEST(ContentHelpers, StreamIndexAndPaddedFlags) {
  JoinedContent joined{"q 1 0 0 1 0 0 cm Q ", {9, 11}};
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 0}, {8, 0}, {9, 1}, {10, 1}, {11, 1}, {500, 1}};
  for (auto [offset, index] : cases) EXPECT_EQ(stream_index_at(joined, offset), index) << offset;
  EXPECT_EQ(stream_index_at(JoinedContent{}, 7), 0u);

  JoinedContent three{"q Q x ", {2, 4, 6}};
  Content parsed = Content::parse(three.bytes);
  EXPECT_EQ(parsed.flags_padded(three), (std::vector<FlagPair>{{0, 0}, {0, 0}, {0, 0}}));
  Content flagged = Content::parse("q %c Q ", std::vector<uint64_t>{5});
  EXPECT_EQ(flagged.flags_padded(three), (std::vector<FlagPair>{{0, 1}, {0, 0}, {0, 0}}));
  EXPECT_EQ(flagged.flags_padded(JoinedContent{}), flagged.comment_flags);  // never shortened
}

TEST(ContentHelpers, MatrixOperandsAndTransformedRects) {
  EXPECT_FALSE(matrix_operands(ints({1, 2, 3, 4, 5})));
  EXPECT_FALSE(matrix_operands(ints({1, 2, 3, 4, 5, 6, 7})));
  std::vector<Object> with_name = ints({1, 0, 0, 1, 0});
  with_name.push_back(Object::name("x"));
  EXPECT_FALSE(matrix_operands(with_name));
  std::vector<Object> mixed = ints({2, 0, 0, 3});
  mixed.push_back(Object::real(0.5));
  mixed.push_back(Object::integer(-4));
  EXPECT_EQ(matrix_operands(mixed), (Matrix{2, 0, 0, 3, 0.5, -4}));

  // The trailing readers skip what comes before their operands.
  std::vector<Object> seven = with_name;
  seven.insert(seven.begin(), Object::name("y"));
  EXPECT_FALSE(matrix_from_trailing_operands(seven));
  EXPECT_FALSE(matrix_from_trailing_operands(ints({1, 2, 3, 4, 5})));
  std::vector<Object> prefixed = mixed;
  prefixed.insert(prefixed.begin(), Object::name("y"));
  EXPECT_EQ(matrix_from_trailing_operands(prefixed), (Matrix{2, 0, 0, 3, 0.5, -4}));
  EXPECT_EQ(last_four_numbers(prefixed), (std::array<double, 4>{0, 3, 0.5, -4}));
  EXPECT_FALSE(last_four_numbers(ints({1, 2, 3})));
  EXPECT_FALSE(last_four_numbers(with_name));

  EXPECT_EQ(transform_rect({1, 0, 0, 1, 0, 0}, {10, 20, 0, 5}), (Rect{0, 5, 10, 20}));
  EXPECT_EQ(transform_rect({0, 1, -1, 0, 0, 0}, {0, 0, 10, 20}), (Rect{-20, 0, 0, 10}));
  EXPECT_EQ(transform_rect({2, 0, 0, 2, 5, 7}, {1, 1, 2, 2}), (Rect{7, 9, 9, 11}));

  // NaN coordinates are left out; all NaN leaves the starting extremes.
  const double nan = std::nan("");
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(transform_rect({nan, 0, 0, 1, 0, 0}, {0, 0, 1, 1}), (Rect{big, 0, -big, 1}));
}
