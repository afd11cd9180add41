#pragma once
// Whether a font program may be embedded: a single, static TrueType or
// OpenType font with usable outlines and metrics, permissions that allow
// editable embedding, and a Unicode map that fits one composite PDF font.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "fonts/program.hpp"

namespace quillet::fonts {

inline constexpr uint64_t kMaxEmbeddableProgram = 16777216;  // 16 MiB
inline constexpr uint64_t kMinEmbeddableProgram = 12;        // the sfnt header
// At most this many mappings to glyphs other than 0 (one short of the count
// limit used when counting).
inline constexpr uint64_t kMaxGlyphMappings = 65534;
inline constexpr uint64_t kGlyphMappingCountLimit = 65535;
// fsType bits that refuse: restricted licence, preview and print, bitmap only.
inline constexpr uint16_t kRefusingFsTypeBits = 0x0002 | 0x0004 | 0x0200;

// Success, or the message naming why the program cannot be embedded.
std::expected<void, std::string> check_embeddable(std::string_view program);

// The number of mappings with a glyph other than 0, counting no further than
// the limit.
uint64_t count_glyph_mappings(FontProgram::MappingCursor mappings, uint64_t limit);

}  // namespace quillet::fonts
