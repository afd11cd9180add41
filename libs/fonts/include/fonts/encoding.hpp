#pragma once
// Simple-font encodings: the published base encodings, the glyph-name list,
// and the code-to-text entries a simple font's Encoding gives.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::cos {
class Document;
class Dictionary;
}  // namespace quillet::cos

namespace quillet::fonts {

// Code (one byte for the base tables, any 32-bit value after Differences) to
// the non-empty UTF-8 text of its glyph.
using EncodingText = std::map<uint32_t, std::string>;

// Unicode scalar value per code; 0 = no character.
extern const char32_t STANDARD_ENCODING[256];
extern const char32_t WIN_ANSI_ENCODING[256];
extern const char32_t MAC_ROMAN_ENCODING[256];
// The built-in encodings of the standard Symbol and ZapfDingbats fonts.
extern const char32_t SYMBOL_ENCODING[256];
extern const char32_t ZAPF_DINGBATS_ENCODING[256];

struct GlyphName {
  std::string_view name;
  char32_t value;
};
// Sorted by the bytes of the name.
inline constexpr size_t kGlyphNameCount = 231;
extern const GlyphName GLYPH_NAMES[kGlyphNameCount];

// The encoding text entries of a simple font dictionary. Never fails.
// A font that names no base encoding starts from its own: that of its
// embedded program (a Type 1 or CFF program's encoding, a symbolic TrueType
// program's cmap), else Symbol's or ZapfDingbats' for those standard fonts.
// Differences names outside the glyph list that all spell out their own
// codes (/a65 at 65, /C2c at 44) give those codes' characters.
EncodingText simple_font_encoding(const cos::Document& doc, const cos::Dictionary& font);

// The UTF-8 text of a glyph name ("a", "uni0041", "u1F600", "f_i", "a.sc",
// or any name of the Adobe Glyph List), or none.
std::optional<std::string> glyph_name_to_unicode(std::string_view name);

}  // namespace quillet::fonts
