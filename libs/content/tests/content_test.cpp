#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content.hpp"

using namespace quillet;
using namespace quillet::content;
using cos::Object;

namespace {

std::vector<std::string> operators(const Content& c) {
  std::vector<std::string> ops;
  for (const auto& op : c.operations) ops.push_back(op.operator_);
  return ops;
}

using Ops = std::vector<std::string>;

}  // namespace

TEST(ContentParse, SkippedCountsWhatCouldNotBeRead) {
  struct Case {
    const char* text;
    Ops ops;
    uint64_t skipped;
  };
  const Case cases[] = {
      {"", {}, 0},
      {" \n % only a comment\r\n\t", {}, 0},
      {"1 2 3 4 5 6", {}, 6},
      {"q ) Q", {"q", "Q"}, 1},
      {"q } ] > { Q", {"q", "Q"}, 4},
      {"q (abc", {"q"}, 4},
      {"q (a(b) Tj Q", {"q"}, 10},
      // The unclosed [ is skipped alone and its elements become operands.
      {"[(a) 1 (b) TJ", {"TJ"}, 1},
      // <4G>: the < alone, then "4G" (a bad number, one byte), then the
      // operator G, then the stray >.
      {"/F1 12 Tf <4G> Tj", {"Tf", "G", "Tj"}, 3},
      {"1 2 Td 7", {"Td"}, 1},
      {"--5 ---5 m", {"m"}, 1},  // the first - of ---5, then --5 reads
      {"true false null foo TRUE Null", {"foo", "TRUE", "Null"}, 0},
  };
  for (const auto& c : cases) {
    Content content = Content::parse(c.text);
    EXPECT_EQ(operators(content), c.ops) << c.text;
    EXPECT_EQ(content.skipped, c.skipped) << c.text;
    EXPECT_EQ(content.inline_fallbacks, 0u) << c.text;
  }

  // A bad number token longer than 64 bytes is skipped whole.
  std::string long_token = "1" + std::string(70, 'x');
  Content long_number = Content::parse(long_token + " Q");
  EXPECT_EQ(operators(long_number), Ops{"Q"});
  EXPECT_EQ(long_number.skipped, long_token.size());
}

TEST(ContentParse, OperandsAndOffsets) {
  std::string text = "10 20 m\n30 40 l S";
  Content c = Content::parse(text);
  ASSERT_EQ(operators(c), (Ops{"m", "l", "S"}));
  const Operation& lineto = c.operations[1];
  EXPECT_EQ(lineto.operands, (std::vector<Object>{Object::integer(30), Object::integer(40)}));
  EXPECT_EQ(lineto.start, text.find("30"));
  EXPECT_EQ(lineto.end, text.find(" S"));
  EXPECT_EQ(c.operations[2].start, text.size() - 1);
  EXPECT_EQ(c.operations[2].end, text.size());
  EXPECT_TRUE(c.operations[2].operands.empty());

  Content bdc = Content::parse("/Span <</ActualText (x) /MCID 3>> BDC EMC");
  ASSERT_EQ(operators(bdc), (Ops{"BDC", "EMC"}));
  ASSERT_EQ(bdc.operations[0].operands.size(), 2u);
  EXPECT_TRUE(bdc.operations[0].operands[0].is_name("Span"));
  EXPECT_EQ(bdc.operations[0].operands[1].as_dict()->get_integer("MCID"), 3);

  // No operator table: operands go to whatever keyword follows them.
  Content cm = Content::parse("1 0 0 cm 1 0 R gs \x80\xff");
  ASSERT_EQ(operators(cm), (Ops{"cm", "gs", "\x80\xff"}));
  EXPECT_EQ(cm.operations[0].operands.size(), 3u);
  EXPECT_EQ(cm.operations[1].operands, std::vector<Object>{Object::reference(1, 0)});

  // Comments between operands lie inside the operation's source text.
  std::string commented = "1 % one\n2 Td";
  Content td = Content::parse(commented);
  ASSERT_EQ(td.operations.size(), 1u);
  EXPECT_EQ(td.operations[0].start, 0u);
  EXPECT_EQ(td.operations[0].end, commented.size());
}

TEST(ContentParse, CommentFlagsPerPosition) {
  // Two streams joined with a space after each: "q %c" and "Q". The comment
  // runs on to the end, swallowing Q.
  std::string joined = "q %c Q ";
  std::vector<uint64_t> ends = {5, 7};
  Content c = Content::parse(joined, ends);
  EXPECT_EQ(operators(c), Ops{"q"});
  EXPECT_EQ(c.comment_flags, (std::vector<FlagPair>{{0, 1}, {1, 1}}));

  struct Case {
    const char* text;
    std::vector<uint64_t> positions;
    std::vector<FlagPair> flags;
  };
  const Case cases[] = {
      // Ended comment in the first stream: nothing crosses a boundary.
      {"q %c\n Q ", {6, 8}, {{0, 0}, {0, 0}}},
      // A position at 0 is tested with the byte at offset 0.
      {"%c\nq ", {0, 5}, {{0, 1}, {1, 0}}},
      // The second stream begins inside the comment the first one opened.
      {"q %a b\nQ ", {5, 9}, {{0, 1}, {1, 0}}},
      // Comments inside operands set nothing.
      {"[1 %c\n 2] d <</A %c\n 1>> gs ", {6, 20, 28}, {{0, 0}, {0, 0}, {0, 0}}},
      {"", {}, {}},
      {"q Q", {0, 2, 3}, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& k : cases) {
    Content content = Content::parse(k.text, k.positions);
    EXPECT_EQ(content.comment_flags, k.flags) << k.text;
  }
}

TEST(ContentParse, HostileInputStaysLinear) {
  // Each [ or << fails only at the end of the data; re-reading everything
  // after every one of them would take quadratic time.
  for (std::string unit : {"[", "<<", "[1 ", "<</A "}) {
    std::string text;
    while (text.size() < 100000) text += unit;
    Content c = Content::parse(text);
    EXPECT_TRUE(c.operations.empty());
    EXPECT_GT(c.skipped, 0u);
  }
  Content deep = Content::parse(std::string(100000, '[') + "] Q");
  EXPECT_GT(deep.skipped, 0u);
}
