#pragma once
// Byte-level helpers over sfnt font files shared by the font-program code:
// big-endian reads and the table directory. Internal to the fonts library.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::fonts::sfnt {

inline uint16_t u16(std::string_view b, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}
inline int16_t i16(std::string_view b, size_t at) { return static_cast<int16_t>(u16(b, at)); }
inline uint32_t u32(std::string_view b, size_t at) {
  return (static_cast<uint32_t>(u16(b, at)) << 16) | u16(b, at + 2);
}
inline int32_t i32(std::string_view b, size_t at) { return static_cast<int32_t>(u32(b, at)); }

constexpr uint32_t tag(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

inline constexpr uint32_t kTrueTypeVersion = 0x00010000;
inline constexpr uint32_t kTrueVersion = tag("true");
inline constexpr uint32_t kOpenTypeVersion = tag("OTTO");
inline constexpr uint32_t kCollectionVersion = tag("ttcf");

// True for the three single-font sfnt versions.
inline bool is_single_font_version(uint32_t v) {
  return v == kTrueTypeVersion || v == kTrueVersion || v == kOpenTypeVersion;
}

// The bytes of the table with this tag in the directory that starts at
// `directory` (12-byte header, 16-byte records). A directory that does not fit
// in the data holds no tables; a table that does not fit is absent.
inline std::optional<std::string_view> find_table(std::string_view data, size_t directory, uint32_t wanted) {
  if (directory > data.size() || data.size() - directory < 12) return std::nullopt;
  const uint16_t count = u16(data, directory + 4);
  const size_t records = directory + 12;
  if ((data.size() - records) / 16 < count) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const size_t r = records + 16 * i;
    if (u32(data, r) != wanted) continue;
    const uint64_t offset = u32(data, r + 8);
    const uint64_t length = u32(data, r + 12);
    if (offset > data.size() || length > data.size() - offset) return std::nullopt;
    return data.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
  }
  return std::nullopt;
}

// Offset of the table directory of the first font: 0 for a single font, the
// first entry of a collection header otherwise; none when neither fits.
inline std::optional<size_t> first_directory(std::string_view data) {
  if (data.size() < 12) return std::nullopt;
  const uint32_t v = u32(data, 0);
  if (is_single_font_version(v)) return 0;
  if (v == kCollectionVersion) {
    if (data.size() < 16 || u32(data, 8) == 0) return std::nullopt;
    const uint32_t offset = u32(data, 12);
    if (offset > data.size() || data.size() - offset < 12) return std::nullopt;
    return offset;
  }
  return std::nullopt;
}

}  // namespace quillet::fonts::sfnt
