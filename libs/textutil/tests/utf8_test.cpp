#include <gtest/gtest.h>

#include <vector>

#include "textutil/utf8.hpp"

namespace quillet::textutil {
namespace {

std::u32string decode(std::string_view s, std::vector<bool>* valid = nullptr) {
  std::u32string out;
  for_each_code_point(s, [&](char32_t c, bool ok) {
    out.push_back(c);
    if (valid) valid->push_back(ok);
  });
  return out;
}

TEST(Utf8, EncodesEveryLengthAndReplacesWhatIsNoCharacter) {
  EXPECT_EQ(utf8_of(U'A'), "A");
  EXPECT_EQ(utf8_of(0xE9), "\xC3\xA9");
  EXPECT_EQ(utf8_of(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(utf8_of(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_of(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_of(0x110000), "\xEF\xBF\xBD");
  std::string all;
  for (char32_t c : {U'A', char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600)}) append_utf8(all, c);
  EXPECT_EQ(decode(all), (std::u32string{U'A', 0xE9, 0x20AC, 0x1F600}));
}

// Each maximal invalid subpart is one U+FFFD (the Unicode recommendation).
TEST(Utf8, DecodesInvalidInputByMaximalSubparts) {
  struct Case {
    std::string_view in;
    std::u32string out;
  };
  const Case cases[] = {
      {"\xE2\x82", {0xFFFD}},  // truncated
      {"\xE2\x82"
       "A",
       {0xFFFD, U'A'}},                                        // interrupted
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong lead
      {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xF0\x9F\x98", {0xFFFD}},
      {"\x80"
       "a\xFF",
       {0xFFFD, U'a', 0xFFFD}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.out) << testing::PrintToString(c.in);
  std::vector<bool> valid;
  decode("a\xE2\x82", &valid);
  EXPECT_EQ(valid, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quillet::textutil
