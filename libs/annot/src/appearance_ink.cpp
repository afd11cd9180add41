// Smooth curves through the points of freehand strokes.

#include "annot/appearance.hpp"
#include "annot/readers.hpp"

namespace quillet::annot {

std::vector<appearance::Segment> smooth_stroke(std::span<const appearance::Point> points) {
  std::vector<appearance::Segment> out;
  const size_t n = points.size();
  if (n < 2) return out;
  out.reserve(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const appearance::Point& p = points[i];
    const appearance::Point& next = points[i + 1];
    const appearance::Point& before = i == 0 ? points[0] : points[i - 1];
    const appearance::Point& after = i + 2 > n - 1 ? points[n - 1] : points[i + 2];
    out.push_back({{p.x + (next.x - before.x) / 6, p.y + (next.y - before.y) / 6},
                   {next.x - (after.x - p.x) / 6, next.y - (after.y - p.y) / 6},
                   next});
  }
  return out;
}

namespace appearance {

std::string ink_path(std::span<const Point> points) {
  std::string out;
  for (const Segment& s : smooth_stroke(points))
    out += curve_op(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.end.x, s.end.y);
  return out;
}

}  // namespace appearance
}  // namespace quillet::annot
