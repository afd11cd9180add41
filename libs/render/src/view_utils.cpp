#include "render/view_utils.hpp"

#include <cmath>

#include <fmt/format.h>

#include "textutil/quote.hpp"

namespace quillet::render {

uint64_t ReadingParams::pack() const {
  uint64_t v = (only_black ? 1u : 0u) | (uint64_t{line_art ? 1u : 0u} << 8);
  for (int i = 0; i < 3; ++i) {
    v |= uint64_t{text[i]} << (16 + 8 * i);
    v |= uint64_t{background[i]} << (40 + 8 * i);
  }
  return v;
}

std::optional<ReadingParams> ReadingParams::unpack(uint64_t packed) {
  if ((packed & 0xFF) == 2) return std::nullopt;
  ReadingParams p;
  p.only_black = (packed & 0xFF) != 0;
  p.line_art = ((packed >> 8) & 0xFF) != 0;
  for (int i = 0; i < 3; ++i) {
    p.text[i] = static_cast<uint8_t>(packed >> (16 + 8 * i));
    p.background[i] = static_cast<uint8_t>(packed >> (40 + 8 * i));
  }
  return p;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<std::array<uint8_t, 3>, std::string> parse_colour(std::string_view name, std::string_view value) {
  auto invalid = [&] {
    return std::unexpected(
        fmt::format("invalid {} colour {}; expected #rrggbb (six hex digits, e.g. #00ff00)", name, textutil::quoted(value)));
  };
  if (value.size() != 7 || value[0] != '#') return invalid();
  std::array<uint8_t, 3> rgb{};
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_value(value[1 + 2 * i]);
    const int lo = hex_value(value[2 + 2 * i]);
    if (hi < 0 || lo < 0) return invalid();
    rgb[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return rgb;
}

std::expected<std::optional<ReadingParams>, std::string> reading_mode(std::string_view mode,
                                                                      std::optional<std::string_view> text,
                                                                      std::optional<std::string_view> background,
                                                                      std::optional<bool> only_black,
                                                                      std::optional<bool> line_art) {
  struct Fixed {
    std::string_view name;
    std::array<uint8_t, 3> text, background;
  };
  static constexpr Fixed kFixed[] = {
      {"black-on-white", {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}},
      {"white-on-black", {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
      {"yellow-on-black", {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x00}},
      {"green-on-black", {0x00, 0xFF, 0x00}, {0x00, 0x00, 0x00}},
  };
  if (mode == "off") return std::optional<ReadingParams>();
  ReadingParams params;
  bool known = false;
  for (const Fixed& f : kFixed) {
    if (mode == f.name) {
      params.text = f.text;
      params.background = f.background;
      known = true;
    }
  }
  if (!known && mode == "custom") {
    if (!text && !background) return std::unexpected(std::string("custom needs text and background as #rrggbb"));
    if (!text) return std::unexpected(std::string("custom needs text as #rrggbb"));
    if (!background) return std::unexpected(std::string("custom needs background as #rrggbb"));
    auto t = parse_colour("text", *text);
    if (!t) return std::unexpected(t.error());
    auto b = parse_colour("background", *background);
    if (!b) return std::unexpected(b.error());
    params.text = *t;
    params.background = *b;
    known = true;
  }
  if (!known) return std::unexpected(fmt::format("unknown mode {}", textutil::quoted(mode)));
  params.only_black = only_black.value_or(false);
  params.line_art = line_art.value_or(true);
  return std::optional<ReadingParams>(params);
}

std::array<float, 4> upright_annotation_rect(const std::array<float, 4>& r, bool no_rotate, int16_t rotation) {
  if (!no_rotate) return r;
  // fmin/fmax give the other value when one is NaN; the first of a pair wins
  // when the second is NaN.
  const double minx = std::isnan(r[2]) ? r[0] : std::fmin(r[0], r[2]);
  const double maxx = std::isnan(r[2]) ? r[0] : std::fmax(r[0], r[2]);
  const double miny = std::isnan(r[3]) ? r[1] : std::fmin(r[1], r[3]);
  const double maxy = std::isnan(r[3]) ? r[1] : std::fmax(r[1], r[3]);
  const double w = maxx - minx;
  const double h = maxy - miny;
  auto f = [](double v) { return static_cast<float>(v); };
  switch (rotation) {
    case 90:
      return {f(minx), f(maxy), f(minx + h), f(maxy + w)};
    case 180:
      return {f(minx - w), f(maxy), f(minx), f(maxy + h)};
    case 270:
      return {f(minx - h), f(maxy - w), f(minx), f(maxy)};
    default:
      return {f(minx), f(miny), f(maxx), f(maxy)};
  }
}

}  // namespace quillet::render
