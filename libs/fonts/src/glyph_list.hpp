#pragma once
// The whole Adobe Glyph List: every name with its characters (one, or a few
// for some ligatures), sorted by the bytes of the name. Consulted for the
// names the Latin list of encoding.hpp lacks.

#include <cstddef>
#include <string_view>

namespace quillet::fonts::detail {

struct GlyphListEntry {
  std::string_view name;
  std::string_view text;  // UTF-8
};

inline constexpr size_t kGlyphListCount = 4281;
extern const GlyphListEntry GLYPH_LIST[kGlyphListCount];

}  // namespace quillet::fonts::detail
