#pragma once
// The text of one page in reading order, and the read-only queries the
// interface asks of it (copy, highlight, search, hit tests, area selection).
//
// Positions are in the page's display space: origin at the top-left corner of
// the displayed page, x to the right, y downwards, rotation applied.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::text {

// x0 <= x1, y0 <= y1 for boxes the extraction makes; y0 is the top edge.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Rect&) const = default;
};

struct TextGlyph {
  std::string text;             // one character or several (ligature, replacement text)
  Rect bbox;                    // axis-aligned bounds of quad
  float quad[8] = {};           // p0, p1, p2, p3 as x, y: p0->p1 along the writing direction
  float direction[2] = {1, 0};  // unit writing direction
};

// A glyph range [first, end).
struct GlyphRange {
  uint64_t first = 0;
  uint64_t end = 0;
  bool operator==(const GlyphRange&) const = default;
};

struct PageText {
  std::vector<TextGlyph> glyphs;
  std::vector<uint32_t> lines;        // line number per glyph
  std::vector<uint8_t> space_before;  // 1: a word space separates the glyph from the one before it

  // Glyphs that have a line number and a space flag: readers stop at the
  // end of the shortest list.
  uint64_t size() const noexcept;

  // Text of [first, end): line feeds between lines, blanks for word spaces.
  std::string text_range(uint64_t first, uint64_t end) const;
  // The whole page as text_range(0, size()).
  std::string text() const { return text_range(0, size()); }
  // One rectangle per line piece of [first, end).
  std::vector<Rect> range_rects(uint64_t first, uint64_t end) const;
  // One rectangle per run of consecutive glyphs of one line.
  std::vector<Rect> glyph_list_rects(std::span<const uint64_t> indices) const;
  // Texts of the listed glyphs; one blank before a glyph with a word space or
  // one that does not follow the previous glyph directly. No line feeds.
  std::string glyph_list_text(std::span<const uint64_t> indices) const;
  // Matches in page order, at most `limit`; case folded unless match_case.
  std::vector<GlyphRange> find(std::string_view query, bool match_case, bool whole_word, uint64_t limit) const;
  // The glyph under the point, or the nearest one; none for an empty page.
  std::optional<uint64_t> glyph_at(float x, float y) const;
  // The inclusive (first, last) of the word around a glyph.
  std::optional<std::pair<uint64_t, uint64_t>> word_range(uint64_t index) const;
  // Glyphs whose box centre lies in the rectangle (corners in any order), ascending.
  std::vector<uint64_t> glyphs_in_rect(const Rect& rect) const;
  // Text of an area selection: rows from the top down, pieces of a row in
  // reading direction, tabs between pieces and line feeds between rows.
  std::string tabular_text(std::span<const uint64_t> indices) const;
  // The interface's name for the same operation.
  std::string area_text(std::span<const uint64_t> indices) const { return tabular_text(indices); }
};

// What the mappings between display space and PDF user space read of a
// page's geometry: the page box in user space, the displayed size and the
// rotation (0, 90, 180 or 270).
struct PageFrame {
  float box[4] = {0, 0, 0, 0};  // X0, Y0, X1, Y1
  float display_width = 0;
  float display_height = 0;
  uint16_t rotation = 0;
};

// A point whose coordinates may be absent.
struct OptionalPoint {
  std::optional<float> x, y;
  bool operator==(const OptionalPoint&) const = default;
};

// A display point to PDF user space; an output coordinate is present when
// the input coordinate it derives from is present and finite.
OptionalPoint normalized_to_pdf(const PageFrame& frame, const OptionalPoint& point);
// A display rectangle to the four PDF points upper-left, upper-right,
// lower-left, lower-right of the displayed rectangle (x, y each).
std::array<double, 8> normalized_rect_to_pdf(const PageFrame& frame, const Rect& rect);
// A PDF point to fractions 0..1 of the displayed page, turned further by
// extra_rotation degrees.
OptionalPoint pdf_to_normalized(const PageFrame& frame, const OptionalPoint& point, uint16_t extra_rotation);

// Lower case for search: I, i, U+0130 and U+0131 become i; the three sigmas
// become U+03C3; other characters their full lower-case mapping.
std::string fold_for_search(std::string_view text);

}  // namespace quillet::text
