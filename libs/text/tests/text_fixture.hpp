#pragma once
// Builders of glyph lists for the text layout and query tests.

#include <string>
#include <string_view>
#include <vector>

#include "text/layout.hpp"
#include "text/page_text.hpp"

namespace quillet::text::testing {

// Bytes of the UTF-8 character that starts with `lead` (1 for ASCII).
inline size_t char_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// One glyph per character (ASCII) or per UTF-8 sequence of `text`, set left
// to right from x with the given advance; a blank only advances.
inline void add_word(std::vector<LayoutGlyph>& out, std::string_view text, float x, float y, float advance = 6,
                     float height = 10) {
  for (size_t i = 0; i < text.size();) {
    const size_t len = char_length(text[i]);
    if (text[i] != ' ') {
      LayoutGlyph g;
      g.text = std::string(text.substr(i, len));
      g.rect = {x, y, x + advance * 0.9f, y + height};
      out.push_back(g);
    }
    x += advance;
    i += len;
  }
}

inline std::string joined(const std::vector<LayoutGlyph>& in, const LayoutOrder& order) {
  std::string out;
  for (size_t k = 0; k < order.order.size(); ++k) {
    if (k > 0 && order.lines[k] != order.lines[k - 1])
      out += '\n';
    else if (order.space_before[k])
      out += ' ';
    out += in[order.order[k]].text;
  }
  return out;
}

inline TextItem item(std::string text, Rect box, double dx = 1, double dy = 0) {
  TextItem it;
  it.text = std::move(text);
  it.bbox = box;
  it.direction[0] = dx;
  it.direction[1] = dy;
  it.direction32[0] = static_cast<float>(dx);
  it.direction32[1] = static_cast<float>(dy);
  it.quarter = quarter_of(dx, dy);
  // Quad of an upright glyph: p0 bottom-left, p1 bottom-right, p2 top-right, p3 top-left.
  float q[8] = {box.x0, box.y1, box.x1, box.y1, box.x1, box.y0, box.x0, box.y0};
  std::copy(q, q + 8, it.quad);
  return it;
}

// A glyph of `height` at (x, y) (top-left) running along (dx, dy), of length `advance`.
inline TextItem rotated_item(std::string text, float x, float y, double dx, double dy, float advance = 6,
                             float height = 10) {
  TextItem it;
  it.text = std::move(text);
  it.direction[0] = dx;
  it.direction[1] = dy;
  it.direction32[0] = static_cast<float>(dx);
  it.direction32[1] = static_cast<float>(dy);
  it.quarter = quarter_of(dx, dy);
  // Normal pointing to the descent side (y downwards in display space).
  double nx = -dy, ny = dx;
  float p0x = float(x + nx * height), p0y = float(y + ny * height);
  float q[8] = {
      p0x, p0y, float(p0x + dx * advance), float(p0y + dy * advance), float(x + dx * advance), float(y + dy * advance),
      x,   y};
  std::copy(q, q + 8, it.quad);
  float x0 = q[0], x1 = q[0], y0 = q[1], y1 = q[1];
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, q[2 * k]);
    x1 = std::max(x1, q[2 * k]);
    y0 = std::min(y0, q[2 * k + 1]);
    y1 = std::max(y1, q[2 * k + 1]);
  }
  it.bbox = {x0, y0, x1, y1};
  return it;
}

}  // namespace quillet::text::testing
