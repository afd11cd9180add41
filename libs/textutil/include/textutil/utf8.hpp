#pragma once
// UTF-8 encoding and strict decoding. Decoding follows the Unicode rule for
// ill-formed input: each maximal subpart of an invalid sequence is one
// error, so callers replacing errors with U+FFFD agree with other decoders.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::textutil {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Appends cp as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

inline std::string utf8_of(char32_t cp) {
  std::string s;
  append_utf8(s, cp);
  return s;
}

// Length of the well-formed UTF-8 sequence starting at s[i] (i < s.size()),
// its code point in `cp`; or 0 when the bytes there are not one, `maximal`
// then being the length of the maximal invalid subpart (at least 1).
inline size_t utf8_sequence(std::string_view s, size_t i, char32_t& cp, size_t& maximal) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  maximal = 1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<uint8_t>(s[i + k]);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    maximal = k + 1;
  }
  return need + 1;
}

// Calls f(code point, valid) for each character of UTF-8 text; each maximal
// invalid subpart is reported once as U+FFFD with valid false.
template <class F>
void for_each_code_point(std::string_view s, F&& f) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t maximal;
    if (const size_t n = utf8_sequence(s, i, cp, maximal); n != 0) {
      f(cp, true);
      i += n;
    } else {
      f(kReplacementChar, false);
      i += maximal;
    }
  }
}

// Decodes the well-formed character at text[pos] and moves pos past it;
// nothing, with pos unchanged, where the bytes there are not one.
inline std::optional<char32_t> decode_utf8(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  char32_t cp;
  size_t maximal;
  const size_t n = utf8_sequence(text, pos, cp, maximal);
  if (n == 0) return std::nullopt;
  pos += n;
  return cp;
}

inline bool valid_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (!decode_utf8(text, pos)) return false;
  }
  return true;
}

// The text with each maximal invalid subpart replaced by U+FFFD.
inline std::string lossy_utf8(std::string_view text) {
  if (valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for_each_code_point(text, [&](char32_t cp, bool) { append_utf8(out, cp); });
  return out;
}

}  // namespace quillet::textutil
