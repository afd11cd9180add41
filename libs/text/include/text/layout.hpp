#pragma once
// Reading order of page text: the layout of one orientation group
// (duplicates, chunks, lines, blocks, glyph order, word spaces, right-to-left
// lines) and the assembly of a page's collected items into a PageText.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/page_text.hpp"

namespace quillet::text {

// One input entry of the layout. `rect` is in the group's reading frame:
// x along the writing direction, y downwards from line to line.
struct LayoutGlyph {
  std::string text;
  Rect rect;
  float quad[8] = {};
  float direction[2] = {1, 0};
};

struct LayoutOrder {
  std::vector<uint64_t> order;        // retained input indices in reading order
  std::vector<uint32_t> lines;        // line number per entry, from 0
  std::vector<uint8_t> space_before;  // word space before the entry
};

LayoutOrder layout_text(const std::vector<LayoutGlyph>& glyphs);

// One collected glyph, or one merged run of glyphs carrying a replacement text.
struct TextItem {
  double direction[2] = {1, 0};  // unit writing direction in display space
  uint8_t quarter = 0;           // 0 right, 1 down, 2 upside down, 3 up
  std::string text;
  Rect bbox;
  float quad[8] = {};  // p0, p1 (descent side, along), p2, p3 (ascent side)
  float direction32[2] = {1, 0};
};

// Quarter of a unit direction: when |dx| >= |dy|, 0 for dx >= 0 else 2;
// otherwise 1 for dy > 0 else 3.
inline uint8_t quarter_of(double dx, double dy) noexcept {
  if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0 ? 0 : 2;
  return dy > 0 ? 1 : 3;
}

enum class GroupKind : uint8_t { Quarter, Direction };

// One laid-out group of items.
struct TextGroup {
  std::vector<uint64_t> order;  // item indices in reading order
  std::vector<uint32_t> lines;  // layout line number per entry
  std::vector<uint8_t> space_before;
  float top = 0;  // least y0 of the group's items
  GroupKind kind = GroupKind::Quarter;
  uint8_t quarter = 0;
};

// Lays out `group` (item indices) with one reading-frame rectangle per entry.
TextGroup layout_group(const std::vector<TextItem>& items, const std::vector<uint64_t>& group,
                       const std::vector<Rect>& rects, GroupKind kind, uint8_t quarter);
// Lays out one quarter bucket with its quarter-frame rectangles on a page of
// display size width x height; none for an empty bucket.
std::optional<TextGroup> layout_quarter_bucket(const std::vector<TextItem>& items, const std::vector<uint64_t>& bucket,
                                               uint8_t quarter, float width, float height);
// The non-empty buckets laid out in quarter order, sorted by top (stable).
std::vector<TextGroup> layout_quarter_groups(const std::vector<uint64_t> (&buckets)[4],
                                             const std::vector<TextItem>& items, float width, float height);
// Lays a sloped cluster out along `direction`, or a curved line (no
// direction) unrolled item by item; appends the group to `out`.
void layout_direction_group(const std::vector<TextItem>& items, const std::vector<uint64_t>& group,
                            const std::optional<std::pair<double, double>>& direction, std::vector<TextGroup>& out);
// Moves the glyphs of entries (order, lines, space_before) into `page`, each
// glyph at most once; line numbers continue after the page's last one.
void append_group(PageText& page, std::vector<std::optional<TextGlyph>>& unplaced, const std::vector<uint64_t>& order,
                  const std::vector<uint32_t>& lines, const std::vector<uint8_t>& space_before);
// The whole page: groups by orientation, lays each out and orders them.
PageText assemble_page_text(const std::vector<TextItem>& items, float width, float height);

}  // namespace quillet::text
