#pragma once
// The fourteen standard fonts: their fixed order, their advance widths and
// the rule that maps any font name onto one of them.

#include <cstdint>
#include <string_view>

namespace quillet::fonts {

// Index of a standard font; kNoStandardFont where a field holds none.
using StandardFont = uint8_t;
inline constexpr StandardFont kHelvetica = 0;
inline constexpr StandardFont kHelveticaBold = 1;
inline constexpr StandardFont kHelveticaOblique = 2;
inline constexpr StandardFont kHelveticaBoldOblique = 3;
inline constexpr StandardFont kTimesRoman = 4;
inline constexpr StandardFont kTimesBold = 5;
inline constexpr StandardFont kTimesItalic = 6;
inline constexpr StandardFont kTimesBoldItalic = 7;
inline constexpr StandardFont kCourier = 8;
inline constexpr StandardFont kCourierBold = 9;
inline constexpr StandardFont kCourierOblique = 10;
inline constexpr StandardFont kCourierBoldOblique = 11;
inline constexpr StandardFont kSymbol = 12;
inline constexpr StandardFont kZapfDingbats = 13;
inline constexpr StandardFont kNoStandardFont = 255;
inline constexpr size_t kStandardFontCount = 14;

// The PostScript names in index order.
extern const std::string_view STANDARD_FONT_NAMES[kStandardFontCount];

enum class StandardFontMatch : uint8_t { Exact = 0, Similar = 1, None = 2 };

struct StandardClass {
  StandardFont font = kHelvetica;  // meaningless when match is None
  StandardFontMatch match = StandardFontMatch::None;
  friend bool operator==(const StandardClass&, const StandardClass&) = default;
};

// Advance widths in thousandths of the font size, rows in index order; rows
// 0-11 indexed by WinAnsiEncoding code, Symbol and ZapfDingbats by their
// built-in encodings. 0 = no glyph.
extern const uint16_t STANDARD_WIDTHS[kStandardFontCount][256];

StandardClass classify_standard_font(std::string_view name);

}  // namespace quillet::fonts
