#pragma once
// Small UTF-8 helpers shared by the fonts sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textutil/utf8.hpp"

namespace quillet::fonts::detail {

using textutil::append_utf8;
using textutil::utf8_of;

// Decodes the code point at pos and advances past it; invalid sequences give
// U+FFFD for one byte (the next byte may begin a character). pos must be
// below text.size().
inline char32_t next_code_point(std::string_view text, size_t& pos) {
  char32_t cp;
  size_t maximal;
  const size_t n = textutil::utf8_sequence(text, pos, cp, maximal);
  pos += n != 0 ? n : 1;
  return n != 0 ? cp : textutil::kReplacementChar;
}

// The only character of a text of exactly one character, else none.
inline std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  char32_t cp = next_code_point(text, pos);
  if (pos != text.size()) return std::nullopt;
  return cp;
}

inline std::u32string code_points(std::string_view text) {
  std::u32string out;
  size_t pos = 0;
  while (pos < text.size()) out.push_back(next_code_point(text, pos));
  return out;
}

}  // namespace quillet::fonts::detail
