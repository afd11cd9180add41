// Text markup (highlight, underline, strike-out, squiggly) and redaction
// marks, drawn over their quadrilaterals in page space.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "annot/readers.hpp"
#include "appearance_internal.hpp"

namespace quillet::annot::appearance::detail {

namespace {

struct Quadrilateral {
  Point p1, p2, p3, p4;  // upper pair, then lower pair (the baseline p3 to p4)
};

Quadrilateral quad_at(const Numbers& n, size_t i) {
  return {{n[i], n[i + 1]}, {n[i + 2], n[i + 3]}, {n[i + 4], n[i + 5]}, {n[i + 6], n[i + 7]}};
}

std::string pt(Point p) { return fmt::format("{} {}", fmt_num(p.x), fmt_num(p.y)); }

std::string outline(const Quadrilateral& q) {
  return fmt::format("{} m {} l {} l {} l h", pt(q.p1), pt(q.p2), pt(q.p4), pt(q.p3));
}

// The count of wave steps along a baseline: whole, at least 1, at most the cap.
uint64_t wave_steps(double length, double step) {
  const double n = std::ceil(length / step);
  uint64_t count = !(n > 0) ? 0 : n >= static_cast<double>(kMaxSquigglySegments) ? kMaxSquigglySegments
                                                                                 : static_cast<uint64_t>(n);
  return count == 0 ? 1 : count;
}

}  // namespace

std::optional<cos::Stream> draw_markup(Frame& frame) {
  const auto quads = keep_quad_points(number_array(frame.dict, "QuadPoints"));
  if (!quads || !frame.colour.present()) return std::nullopt;
  const Rgb& colour = frame.colour.rgb;
  std::string& out = frame.content;
  for (size_t i = 0; i < quads->size(); i += 8) {
    const Quadrilateral q = quad_at(*quads, i);
    const Point up{q.p1.x - q.p3.x, q.p1.y - q.p3.y};
    const double h = std::hypot(up.x, up.y);
    if (frame.subtype == "Highlight") {
      out += fill_colour_op(colour) + outline(q) + " f\n";
    } else if (frame.subtype == "Underline" || frame.subtype == "StrikeOut") {
      const double f = frame.subtype == "Underline" ? 0.08 : 0.42;
      const double w = std::clamp(h * 0.07, 0.5, 3.0);
      const Point from{q.p3.x + f * (q.p1.x - q.p3.x), q.p3.y + f * (q.p1.y - q.p3.y)};
      const Point to{q.p4.x + f * (q.p2.x - q.p4.x), q.p4.y + f * (q.p2.y - q.p4.y)};
      out += fmt::format("{}{} w\n{} m {} l S\n", stroke_colour_op(colour), fmt_num(w), pt(from), pt(to));
    } else {  // Squiggly
      const double amplitude = std::max(h * 0.06, 0.75);
      const double step = std::max(h * 0.25, 1.5);
      const uint64_t n = wave_steps(std::hypot(q.p4.x - q.p3.x, q.p4.y - q.p3.y), step);
      const double w = std::clamp(h * 0.05, 0.5, 2.0);
      out += fmt::format("{}{} w 1 j\n", stroke_colour_op(colour), fmt_num(w));
      const Point u = h > 0 ? Point{up.x / h, up.y / h} : Point{0, 1};
      for (uint64_t k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(n);
        const double offset = k % 2 == 0 ? 2 * amplitude : 0;
        const Point p{q.p3.x + t * (q.p4.x - q.p3.x) + offset * u.x, q.p3.y + t * (q.p4.y - q.p3.y) + offset * u.y};
        out += fmt::format("{} {}\n", pt(p), k == 0 ? "m" : "l");
      }
      out += "S\n";
    }
  }
  return finish(frame);
}

std::optional<cos::Stream> draw_redact(Frame& frame) {
  const auto quads = keep_quad_points(number_array(frame.dict, "QuadPoints"));
  if (!quads) return std::nullopt;
  const Rgb colour = frame.colour.present() ? frame.colour.rgb : Rgb{0.89, 0.13, 0.13};
  frame.content += stroke_colour_op(colour) + "1 w\n";
  for (size_t i = 0; i < quads->size(); i += 8) frame.content += outline(quad_at(*quads, i)) + " S\n";
  return finish(frame);
}

}  // namespace quillet::annot::appearance::detail
