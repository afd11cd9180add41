#pragma once
// Glyphs of the built-in and fallback faces as flattened outlines: closed
// polygons in em units (y up, baseline at 0) that callers fill, place and
// scale themselves.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace quillet::fonts {

class FontProgram;
struct BuiltinFace;

inline constexpr uint64_t kGlyphPointLimit = 4096;
inline constexpr size_t kGlyphContourLimit = 256;
inline constexpr uint64_t kTextPointLimit = 262144;
inline constexpr size_t kTextOutlineMaxChars = 256;
inline constexpr int kCurveSegments = 8;
inline constexpr double kMaxBuiltinAdvanceEm = 2;
inline constexpr double kMaxFallbackAdvanceEm = 8;
// Forward slant of the Inter stand-in glyphs in script text outlines.
inline constexpr double kSecondarySkew = 0.21;

struct OutlinePoint {
  double x = 0, y = 0;
  friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};
// At least 3 points; the closing edge back to the first point is implied.
using Contour = std::vector<OutlinePoint>;

// Collects one drawing pass: every curve becomes 8 straight segments.
// Input coordinates are font units.
struct OutlinePen {
  std::vector<Contour> contours;
  Contour current;
  double scale = 1;
  double skew = 0;
  double x_offset = 0;
  uint64_t points_emitted = 0;
  uint64_t point_limit = 0;
  bool overflowed = false;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
  // Keeps the current contour when it has 3 points or more, then empties it.
  void finish_contour();
};

struct GlyphOutline {
  std::vector<Contour> contours;
  double advance = 0;  // em units
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct TextOutline {
  std::vector<Contour> contours;
  double advance = 0;
  double ascent = 0;
  double descent = 0;
};

enum class OutlineError : uint8_t {
  NoFace,       // the fallback cell has no face
  Unavailable,  // the face cannot give this character or glyph
  TooComplex,   // too many points or contours
};

// One glyph of a parsed face with the advance given (em units).
std::expected<GlyphOutline, OutlineError> glyph_outline(const FontProgram& face, uint32_t glyph, double advance);

// One character of a built-in face.
std::expected<GlyphOutline, OutlineError> measure_with_program(const BuiltinFace& face, char32_t ch);

// One glyph of a fallback face (cell 0 Arabic, 1 Hebrew, 2 Thai).
std::expected<GlyphOutline, OutlineError> fallback_glyph_advance(uint8_t index, uint32_t glyph);

// A short text in Dancing Script, with Inter (slanted, matched to the script
// face's cap height) for characters the script face lacks. Failures give the
// empty outline.
TextOutline text_outlines(std::string_view text);

}  // namespace quillet::fonts
