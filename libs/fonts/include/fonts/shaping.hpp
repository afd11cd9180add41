#pragma once
// Shaping one row of complex-script text: bidirectional runs (UAX #9) shaped
// with OpenType layout into glyphs in display order, and single-script runs
// shaped with the fallback faces.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/outline.hpp"

namespace quillet::fonts {

inline constexpr size_t kMaxShapedRowBytes = 262144;
inline constexpr size_t kMaxShapedRowGlyphs = 65534;
inline constexpr size_t kMinGsubBytes = 10;

// One glyph of a shaped row; positions in em units, x to the right, y up.
struct ShapedGlyph {
  std::string text;  // the cluster's characters on its first glyph, else empty
  double x = 0;      // pen position plus the glyph's offset
  double y = 0;
  uint32_t glyph = 0;
  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

struct ShapedRow {
  std::vector<ShapedGlyph> glyphs;  // display order, left to right
  double width = 0;
};

struct PlacedGlyph {
  uint32_t glyph = 0;
  double x = 0;  // from the piece's origin
  double y = 0;
  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

// One cluster of a fallback run.
struct ShapedPiece {
  std::vector<PlacedGlyph> glyphs;
  std::string text;
  double advance = 0;
  uint8_t face = 0;  // the fallback cell
};

// Whether the text holds a character only the shaper handles correctly.
bool needs_shaping(std::string_view text);

// Shapes a row of text (no line breaks) with a whole font program.
std::expected<ShapedRow, std::string> shape_text(std::string_view program, std::string_view text);

// Shapes one run of the fallback cell's script (0 Arabic, 1 Hebrew, 2 Thai)
// in the given direction; the pieces are the run's clusters in output order.
std::expected<std::vector<ShapedPiece>, OutlineError> shape_fallback_run(std::string_view text, bool rtl,
                                                                         uint8_t index);

}  // namespace quillet::fonts
