#pragma once
// The font programs embedded in PDF font dictionaries: located, decoded under
// a budget, accepted when they carry a usable character map or repaired with
// a Unicode cmap built from the PDF font's own encoding; and the family and
// PostScript names of a program.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::cos {
class Document;
class Dictionary;
struct DecodeBudget;
}  // namespace quillet::cos

namespace quillet::fonts {

inline constexpr uint64_t kEmbeddedFontReadBudget = 33554432;  // 32 MiB per read
inline constexpr uint64_t kEmbeddedFontStreamCap = 16777216;   // 16 MiB per stream
inline constexpr size_t kMaxRepairedCharacters = 65536;

struct FontNames {
  std::string family;
  std::string postscript_name;
  friend bool operator==(const FontNames&, const FontNames&) = default;
};

// The program of a font dictionary under a budget of its own (32 MiB).
std::optional<std::string> read_embedded_font(const cos::Document& doc, const cos::Dictionary& font);

// The decoded, accepted (if need be repaired) program of a font dictionary;
// the caller's budget is charged for what is decoded.
std::optional<std::string> embedded_font_program(const cos::Document& doc, const cos::Dictionary& font,
                                                 cos::DecodeBudget& budget);

// Family (name ID 1) and PostScript (name ID 6) names of an embeddable
// program, or a message.
std::expected<FontNames, std::string> family_name(std::string_view program);

}  // namespace quillet::fonts
