#pragma once
// Small helpers for viewers: the reading mode a user picks, packed for the
// renderer, and the place of an annotation that stays upright on a rotated
// page.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::render {

// ReadingParams, packed: byte 0 only_black (2: no reading mode), byte 1
// line_art, bytes 2..4 the text colour, bytes 5..7 the background colour.
struct ReadingParams {
  std::array<uint8_t, 3> text{};
  std::array<uint8_t, 3> background{};
  bool only_black = false;
  bool line_art = true;

  uint64_t pack() const;
  static std::optional<ReadingParams> unpack(uint64_t packed);  // none for "no reading mode"
};

// "#rrggbb" (either case) as red, green, blue; else the message naming the
// colour ("text" or "background") and quoting the given string.
std::expected<std::array<uint8_t, 3>, std::string> parse_colour(std::string_view name, std::string_view value);

// The reading mode named `mode` ("off", "black-on-white", "white-on-black",
// "yellow-on-black", "green-on-black", "custom"); none for "off".
std::expected<std::optional<ReadingParams>, std::string> reading_mode(std::string_view mode,
                                                                      std::optional<std::string_view> text,
                                                                      std::optional<std::string_view> background,
                                                                      std::optional<bool> only_black,
                                                                      std::optional<bool> line_art);

// x0, y0, x1, y1 of a comment's rectangle (left, bottom, right, top in user
// space) as drawn on a page rotated by `rotation` degrees: with `no_rotate`
// (bit 5 of the annotation flags) it turns back about its top-left corner.
std::array<float, 4> upright_annotation_rect(const std::array<float, 4>& rect, bool no_rotate, int16_t rotation);

}  // namespace quillet::render
