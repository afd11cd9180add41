#include "fonts/winansi.hpp"

#include <gtest/gtest.h>

using namespace quillet::fonts;

namespace {

TEST(WinAnsi, Bytes) {
  EXPECT_EQ(winansi_byte(U'\u20AC'), 0x80);
  EXPECT_EQ(winansi_byte(U'\u00E9'), 0xE9);
  EXPECT_EQ(winansi_byte(U'\u0178'), 0x9F);
  EXPECT_EQ(winansi_byte(U'\u0081'), std::nullopt);
  EXPECT_EQ(winansi_byte(U'\n'), std::nullopt);
  EXPECT_EQ(encode_winansi("\t\n\u00E9\u03A9"), "\x20\x3F\xE9\x3F");
  EXPECT_EQ(encode_winansi(""), "");
  EXPECT_EQ(first_non_winansi("\t\r\n\t"), std::nullopt);
  EXPECT_EQ(first_non_winansi("ab\u20ACc\u03A9d\u4E2D"), U'\u03A9');
}

TEST(WinAnsi, Widths) {
  EXPECT_DOUBLE_EQ(helvetica_width(" ", 10), 2.78);
  EXPECT_DOUBLE_EQ(helvetica_width("", 10), 0);
  EXPECT_DOUBLE_EQ(helvetica_width("\u4E2D", 10), 5.56);  // measured as a question mark
  EXPECT_DOUBLE_EQ(standard_font_width(kCourier, "abc", 10), 18);
  EXPECT_DOUBLE_EQ(estimated_text_width("\u4E2D\u6587", 12), 24);
  EXPECT_DOUBLE_EQ(estimated_text_width("\uFF76", 12), 6);
  EXPECT_DOUBLE_EQ(estimated_text_width("A", 10), 6.67);
}

TEST(WinAnsi, WrapLines) {
  using L = std::vector<std::string>;
  EXPECT_EQ(wrap_lines("", 10, 100), L{""});
  EXPECT_EQ(wrap_lines("a\r\nb", 10, 100), (L{"a", "b"}));
  EXPECT_EQ(wrap_lines("a\n\nb", 10, 100), (L{"a", "", "b"}));
  EXPECT_EQ(wrap_lines("a\rb", 10, 100), (L{"a", "b"}));
  EXPECT_EQ(wrap_lines("a\n", 10, 100), (L{"a", ""}));
  EXPECT_EQ(wrap_lines("aaaaaaa", 10, 20), (L{"aaa", "aaa", "a"}));
  EXPECT_EQ(wrap_lines("ab cd", 10, 20), (L{"ab", "cd"}));
  EXPECT_EQ(wrap_lines("   ", 10, 100), L{"   "});
  EXPECT_EQ(wrap_lines("  x", 10, 100), L{"  x"});
  // Only spaces before a word that does not fit: the spaces are dropped.
  EXPECT_EQ(wrap_lines("    aaaaaaa", 10, 20), (L{"aaa", "aaa", "a"}));
  // A character wider than the line stands alone.
  EXPECT_EQ(wrap_lines("WW", 10, 5), (L{"W", "W"}));
}

TEST(WinAnsi, LiteralStrings) {
  EXPECT_EQ(literal_string("a(b)c\\"), "(a\\(b\\)c\\\\)");
  EXPECT_EQ(literal_string("\n\r\t"), "(\\n\\r\t)");
  EXPECT_EQ(literal_string(""), "()");
}

TEST(WinAnsi, UndrawableMessage) {
  EXPECT_EQ(undrawable_message("the stamp", U'\u03A9'),
            "the standard fonts can't draw \"\u03A9\" (U+03A9) in the stamp; only Western European characters can be "
            "written there for now");
  EXPECT_EQ(undrawable_message("x", U'\U0001F600'),
            "the standard fonts can't draw \"\U0001F600\" (U+1F600) in x; only Western European characters can be "
            "written there for now");
  auto quoted = [](char32_t c) {
    std::string m = undrawable_message("p", c);
    return m.substr(31, m.find("\" (U+") - 31);
  };
  EXPECT_EQ(quoted(U'"'), "\\\"");
  EXPECT_EQ(quoted(U'\0'), "\\0");
  EXPECT_EQ(quoted(U'\u0301'), "\\u{301}");        // extends a grapheme
  EXPECT_EQ(quoted(U'\u200B'), "\\u{200b}");       // format character
  EXPECT_EQ(quoted(U'\uE000'), "\\u{e000}");       // private use
  EXPECT_EQ(quoted(U'\u00A0'), "\\u{a0}");         // a separator other than the space
  EXPECT_EQ(quoted(U'\U000E0100'), "\\u{e0100}");  // assigned, but extends
  EXPECT_EQ(quoted(U'\U0003FFFF'), "\\u{3ffff}");  // unassigned
  EXPECT_EQ(quoted(U'\u0080'), "\\u{80}");
}

TEST(WinAnsi, AssignedChars) {
  EXPECT_TRUE(is_assigned_char(0x0000));
  EXPECT_TRUE(is_assigned_char(0x0377));
  EXPECT_FALSE(is_assigned_char(0x0378));
  EXPECT_TRUE(is_assigned_char(0x4E00));
  EXPECT_FALSE(is_assigned_char(0xFFFF));
  EXPECT_TRUE(is_assigned_char(0xE0001));
  EXPECT_FALSE(is_assigned_char(0xE0002));
  EXPECT_TRUE(is_assigned_char(0x10FFFD));
  EXPECT_FALSE(is_assigned_char(0x10FFFE));
}

TEST(WinAnsi, UnicodeCMaps) {
  EXPECT_EQ(unicode_cmap_encoding("UniGB-UCS2-H"), UnicodeCMapEncoding::Ucs2);
  EXPECT_EQ(unicode_cmap_encoding("UniJIS-UTF16-H"), UnicodeCMapEncoding::Utf16);
  EXPECT_EQ(unicode_cmap_encoding("UniKS-UTF8-H"), UnicodeCMapEncoding::Utf8);
  EXPECT_EQ(unicode_cmap_encoding("UniCNS-UTF32-H"), UnicodeCMapEncoding::Utf32);
  EXPECT_EQ(unicode_cmap_encoding("UniGB-UTF16-V"), std::nullopt);
  EXPECT_EQ(unicode_cmap_encoding("Identity-H"), std::nullopt);
  EXPECT_EQ(unicode_cmap_encoding("Uni\xFF-UCS2-H"), std::nullopt);

  EXPECT_EQ(encode_for_unicode_cmap(UnicodeCMapEncoding::Ucs2, "\U0001F600"), std::string("\x00\x3F", 2));
  EXPECT_EQ(encode_for_unicode_cmap(UnicodeCMapEncoding::Utf16, "\U0001F600"), std::string("\xD8\x3D\xDE\x00", 4));
  EXPECT_EQ(encode_for_unicode_cmap(UnicodeCMapEncoding::Ucs2, "\tA"), std::string("\x00\x20\x00\x41", 4));
  EXPECT_EQ(encode_for_unicode_cmap(UnicodeCMapEncoding::Utf8, "\u00E9"), "\xC3\xA9");
  EXPECT_EQ(encode_for_unicode_cmap(UnicodeCMapEncoding::Utf32, "A"), std::string("\x00\x00\x00\x41", 4));
}

}  // namespace
