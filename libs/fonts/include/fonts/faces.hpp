#pragma once
// The font faces built into the program (Inter Regular and SemiBold, Dancing
// Script Regular), measurement in Inter Regular, and the per-script fallback
// face cells (Arabic, Hebrew, Thai).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillet::fonts {

// A static description of one built-in face; callers hold references only.
struct BuiltinFace {
  std::string_view family;
  std::string_view style;
  std::span<const std::string_view> scripts;  // ISO 15924 tags
  std::string_view data;                      // the whole font file
};

// Inter Regular and Inter SemiBold, in this order.
std::span<const BuiltinFace> builtin_faces();
const BuiltinFace& inter_regular_face();
const BuiltinFace& inter_semibold_face();

// The compiled-in font files: Inter with TrueType outlines, Dancing Script
// with CFF outlines.
std::string_view inter_regular_data();
std::string_view inter_semibold_data();
std::string_view dancing_script_data();
// The interface's further faces: Inter Medium (TrueType outlines) and
// JetBrains Mono Regular.
std::string_view inter_medium_data();
std::string_view jetbrains_mono_data();

// Width of the text set in Inter Regular at the size, in the size's unit:
// the sum of the advances of the characters' glyphs, no shaping or kerning.
double builtin_text_width(std::string_view text, double size);

// Fallback face cells, indexed 0 Arabic, 1 Hebrew, 2 Thai.
inline constexpr std::array<std::string_view, 3> kFallbackScripts = {"Arab", "Hebr", "Thai"};
inline constexpr uint8_t kFallbackArabic = 0;
inline constexpr uint8_t kFallbackHebrew = 1;
inline constexpr uint8_t kFallbackThai = 2;

// The font file of a fallback cell, initialising the cell on first use; none
// when the cell has no face (or the index is out of range).
std::optional<std::string_view> fallback_face(uint8_t index);

// Whether the Arabic, Hebrew or Thai fallback face maps the character.
bool fallback_a_has_char(char32_t ch);
bool fallback_b_has_char(char32_t ch);
bool fallback_c_has_char(char32_t ch);

// Built-in faces serving Japanese: "Regular" ones first, then the others.
std::vector<const BuiltinFace*> japanese_fallback_faces();

}  // namespace quillet::fonts
