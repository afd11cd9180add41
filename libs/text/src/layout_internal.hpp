#pragma once
// The layout's input without copies of the glyph texts: the page assembly
// lays out the collected items where they are.

#include <cstring>
#include <string>
#include <vector>

#include "text/layout.hpp"

namespace quillet::text {

struct GlyphRef {
  const std::string* text = nullptr;  // never null; outlives the layout
  Rect rect;                          // in the group's reading frame
};

LayoutOrder layout_glyph_refs(const std::vector<GlyphRef>& glyphs);

// Equal texts; most are one byte, compared without a library call.
inline bool same_text(const std::string& a, const std::string& b) noexcept {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n == 1) return a[0] == b[0];
  return std::memcmp(a.data(), b.data(), n) == 0;
}

}  // namespace quillet::text
