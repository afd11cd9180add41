// Helpers that payloads of several families share: turning about a box, and
// the name prefix of what a source file brings in.

#include <cmath>
#include <numbers>

#include "engine/actions/common.hpp"
#include "engine/actions/pages.hpp"
#include "utf8.hpp"

namespace quillet::engine {

std::optional<std::array<double, 6>> rotation_about_box(const Rect& box, double angle) {
  if (!std::isfinite(angle)) return std::nullopt;
  const double t = std::fmod(angle, 360.0) * std::numbers::pi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  // x' = c x + s y + e and y' = -s x + c y + f keep the centre in place.
  return std::array<double, 6>{c, -s, s, c, cx - (c * cx + s * cy), cy - (-s * cx + c * cy)};
}

std::string source_name_prefix(std::string_view source_name) {
  std::string_view path = source_name;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return detail::lossy_utf8(source_name);
  const size_t dot = last.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
  return detail::lossy_utf8(stem);
}

}  // namespace quillet::engine
