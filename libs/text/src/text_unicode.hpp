#pragma once
// Character classes and float ordering shared by the text pipeline.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "textutil/utf8.hpp"

namespace quillet::text {

// IEEE 754 totalOrder as a signed integer key: -0 before +0, negative NaN
// first, positive NaN last.
inline int32_t total_key(float v) noexcept {
  int32_t i = std::bit_cast<int32_t>(v);
  return i < 0 ? (i ^ 0x7fffffff) : i;
}
inline bool total_less(float a, float b) noexcept { return total_key(a) < total_key(b); }

// next_char past ASCII.
char32_t next_multibyte_char(std::string_view s, size_t& pos) noexcept;
// Decodes one UTF-8 character at `pos` (advancing it); invalid bytes give
// U+FFFD. ASCII, nearly every glyph of most pages, is decoded inline.
inline char32_t next_char(std::string_view s, size_t& pos) noexcept {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return next_multibyte_char(s, pos);
}
using ::quillet::textutil::append_utf8;

bool is_printable(char32_t c) noexcept;
bool any_printable(std::string_view s) noexcept;
// One printable ASCII byte, most glyphs, is answered inline.
inline bool has_printable(std::string_view s) noexcept {
  if (s.size() == 1 && static_cast<unsigned char>(s[0]) - 0x20u < 0x5Fu) return true;
  return any_printable(s);
}
bool is_letter_or_number(char32_t c) noexcept;  // Alphabetic or general category N
bool is_alphabetic(char32_t c) noexcept;
bool is_numeric(char32_t c) noexcept;     // general category N
bool is_whitespace(char32_t c) noexcept;  // White_Space
bool is_rtl(char32_t c) noexcept;
bool is_east_asian_wide(char32_t c) noexcept;
bool is_complex_script(char32_t c) noexcept;

template <class Pred>
bool any_char(std::string_view s, Pred pred) {
  size_t pos = 0;
  while (pos < s.size())
    if (pred(next_char(s, pos))) return true;
  return false;
}
inline bool has_rtl(std::string_view s) { return any_char(s, is_rtl); }
// Every character is whitespace (true for the empty text).
inline bool all_whitespace(std::string_view s) {
  return !any_char(s, [](char32_t c) { return !is_whitespace(c); });
}

}  // namespace quillet::text
