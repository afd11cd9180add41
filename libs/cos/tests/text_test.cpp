#include <gtest/gtest.h>

#include "cos/text.hpp"

using namespace quillet;
using namespace quillet::cos;
using namespace std::string_literals;

TEST(TextString, Decode) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xFE\xFF\x00\x41\x00"s, "A"},
      {"\xFE\xFF", ""},
      {"\xFE\xFF\xD8\x00\x00\x41"s,
       "\xEF\xBF\xBD"
       "A"},
      {"\xFE\xFF\xFE\xFF\x00\x41"s, "A"},
      {"\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"\xFE\xFF\xDC\x00"s, "\xEF\xBF\xBD"},
      {"\xEF\xBB\xBF\x41", "A"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\x41\xFF\x42",
       "A\xEF\xBF\xBD"
       "B"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xE9", "\xC3\xA9"},
      {"\x80", "\xE2\x80\xA2"},
      {"\x9F", "\xEF\xBF\xBD"},
      {"\x18", "\xCB\x98"},
      {"\xA0", "\xE2\x82\xAC"},
      {"\xFE", "\xC3\xBE"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text_string(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TextString, Encode) {
  EXPECT_EQ(encode_text_string("Hello").bytes, "Hello");
  EXPECT_EQ(encode_text_string("a\tb\nc").bytes, "a\tb\nc");
  EXPECT_EQ(encode_text_string("\xC3\xA9").bytes, "\xFE\xFF\x00\xE9"s);
  EXPECT_EQ(encode_text_string("\xF0\x9F\x98\x80").bytes, "\xFE\xFF\xD8\x3D\xDE\x00"s);
  EXPECT_EQ(encode_text_string("\x7F").bytes, "\xFE\xFF\x00\x7F"s);
  EXPECT_FALSE(encode_text_string("\xC3\xA9").hex);
  // Round trip through both forms.
  for (std::string t : {"Tiếng Việt", "plain text", "שלום"})
    EXPECT_EQ(decode_text_string(encode_text_string(t).bytes), t);
}

TEST(PdfDate, Formats) {
  EXPECT_EQ(pdf_date(0), "D:19700101000000Z");
  EXPECT_EQ(pdf_date(-1), "D:19691231235959Z");
  EXPECT_EQ(pdf_date(1700000000), "D:20231114221320Z");
  EXPECT_EQ(pdf_date(951782400), "D:20000229000000Z");
}
