#pragma once
// The interface's text path for complex scripts. The toolkit draws one
// glyph per character, left to right, which is wrong for Arabic, Persian,
// Central Kurdish, Hebrew, the Indic scripts, Thai and Lao. Such texts are
// split by the face that covers each character, put in display order with
// the bidirectional algorithm and shaped with OpenType layout; their glyphs
// come from a glyph cache texture and are drawn as quads. Every other text
// goes to the toolkit unchanged. Text fields stay unshaped: the toolkit's
// editor places its cursor by characters.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app-ui/interface_fonts.hpp"

struct ImDrawList;

namespace quillet::window {
class Context;
}

namespace quillet::ui::text {

// Longest text shaped; longer ones are drawn unshaped.
inline constexpr size_t kMaxShapedTextBytes = 4096;
// Shaped lines kept between frames.
inline constexpr size_t kMaxCachedLines = 512;
// Side of the glyph cache texture, in pixels.
inline constexpr uint32_t kGlyphCacheSide = 1024;

// One glyph of a shaped line, in pixels from the line's start on the
// baseline (x to the right, y down).
struct LineGlyph {
  std::string face;  // face name in the definitions
  uint32_t glyph = 0;
  float x = 0, y = 0;
};

struct ShapedLine {
  std::vector<LineGlyph> glyphs;  // display order
  float width = 0;
};

// Whether the interface text takes the shaped path.
bool needs_shaping(std::string_view text);

// Shapes one line with the family's faces at a pixel size: runs split by
// covering face and by direction, in display order. Nothing when a run
// can't be shaped (the caller draws the text unshaped).
std::optional<ShapedLine> shape_line(const theme::FontDefinitions& definitions, std::string_view family,
                                     std::string_view text, float size);

// Width of the text in points as draw_text draws it.
float text_width(window::Context& context, std::string_view text, std::string_view family = theme::kProportional,
                 float size = theme::kDefaultFontSize);

// Draws a line of text with its top-left corner at (x, y), in the colour
// (the toolkit's packed ABGR). Complex-script texts are shaped; others go to
// the toolkit's own text drawing. The text is reported to the atlas so that
// missing characters get baked.
void draw_text(window::Context& context, ImDrawList* list, float x, float y, uint32_t color, std::string_view text,
               std::string_view family = theme::kProportional, float size = theme::kDefaultFontSize);

// Forgets shaped lines and cached glyphs (after the fonts were installed again).
void reset_text_caches();

}  // namespace quillet::ui::text
