#pragma once
// Font-record data taken from a font's embedded program: which CIDs of a
// subset composite font have outlines, and the widths of a simple font that
// gives no Widths but embeds its program.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fonts/encoding.hpp"

namespace quillet::cos {
class Document;
class Dictionary;
}  // namespace quillet::cos

namespace quillet::fonts {

// Decode caps of the streams read here.
inline constexpr uint64_t kEmbeddedProgramDecodeCap = 16777216;  // 16 MiB
inline constexpr uint64_t kCidToGidMapDecodeCap = 131072;        // 128 KiB
// CIDs considered for glyph presence.
inline constexpr uint32_t kMaxPresenceCid = 65536;

// Bit set over CIDs (bit n of word k: CID 64k + n has a non-empty outline),
// from the FontFile2 of the first descendant of a composite font; empty when
// it cannot be determined.
std::vector<uint64_t> subset_glyph_presence(const cos::Document& doc, const cos::Dictionary& font);

// Widths (glyph-space units) of the codes 0 to 255 of a simple font, from the
// FontFile2 or FontFile3 program of its descriptor; none without a usable
// program. `encoding` is the font's encoding text; `subset` its subset flag.
std::optional<std::array<double, 256>> program_widths(const cos::Document& doc, const cos::Dictionary& font,
                                                      const EncodingText& encoding, bool subset);

}  // namespace quillet::fonts
