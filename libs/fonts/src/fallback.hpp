#pragma once
// The fallback-face operations over a given face file: the public ones run
// them on a fallback cell's face. Internal to the fonts library (and its
// tests, which have no fallback faces to run them on otherwise).

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "fonts/outline.hpp"
#include "fonts/shaping.hpp"

namespace quillet::fonts::detail {

std::expected<GlyphOutline, OutlineError> fallback_glyph_of_face(std::string_view face, uint32_t glyph);

std::expected<std::vector<ShapedPiece>, OutlineError> shape_run_with_face(std::string_view face, std::string_view text,
                                                                          bool rtl, uint8_t index);

}  // namespace quillet::fonts::detail
