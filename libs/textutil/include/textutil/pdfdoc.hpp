#pragma once
// PDFDocEncoding, the single-byte encoding of PDF text strings and of the
// passwords of the older security handlers.

#include <array>
#include <cstdint>
#include <optional>

namespace quillet::textutil {

// Where PDFDocEncoding differs from Latin-1: bytes 0x18-0x1F and 0x80-0xA0
// (0x9F has no character: U+FFFD).
inline constexpr std::array<char32_t, 8> kPdfDocAt18 = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
inline constexpr std::array<char32_t, 33> kPdfDocAt80 = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// The character of a byte.
constexpr char32_t pdfdoc_char(uint8_t b) {
  if (b >= 0x18 && b <= 0x1F) return kPdfDocAt18[b - 0x18];
  if (b >= 0x80 && b <= 0xA0) return kPdfDocAt80[b - 0x80];
  return b;
}

// The byte of a character, if it has one.
constexpr std::optional<uint8_t> pdfdoc_byte(char32_t c) {
  if (c <= 0x17 || (c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xFF)) return static_cast<uint8_t>(c);
  if (c == 0xFFFD) return std::nullopt;
  for (size_t i = 0; i < kPdfDocAt18.size(); ++i) {
    if (kPdfDocAt18[i] == c) return static_cast<uint8_t>(0x18 + i);
  }
  for (size_t i = 0; i < kPdfDocAt80.size(); ++i) {
    if (kPdfDocAt80[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace quillet::textutil
