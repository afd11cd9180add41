#include <algorithm>
#include <cmath>

#include "annot/access.hpp"
#include "annot/create.hpp"
#include "annot/readers.hpp"

namespace quillet::annot {

namespace {

bool usable(double v) { return std::isfinite(v) && std::abs(v) < kMaxCoordinate; }
bool usable(const Point& p) { return usable(p.x) && usable(p.y); }

std::unexpected<AnnotError> invalid(std::string_view what) {
  return fail(AnnotError::message("invalid " + std::string(what)));
}

Box widen(Box box, double m) { return Box{box[0] - m, box[1] - m, box[2] + m, box[3] + m}; }

// The two corners ordered; none when a coordinate is unusable.
std::optional<Box> ordered(const std::optional<Rect>& rect) {
  if (!rect || !usable(rect->x0) || !usable(rect->y0) || !usable(rect->x1) || !usable(rect->y1)) return std::nullopt;
  return Box{std::min(rect->x0, rect->x1), std::min(rect->y0, rect->y1), std::max(rect->x0, rect->x1),
             std::max(rect->y0, rect->y1)};
}

bool all_usable(std::span<const Point> points) { return std::all_of(points.begin(), points.end(), [](const Point& p) { return usable(p); }); }

bool has_ending(const AnnotKind& kind) {
  return kind.sub_index != LineEnding::None || kind.line_end != LineEnding::None;
}

Result<Box> rect_kind(const AnnotKind& kind, std::string_view what) {
  const auto box = ordered(kind.rect);
  if (!box || (*box)[2] - (*box)[0] < 1 || (*box)[3] - (*box)[1] < 1) return invalid(what);
  return *box;
}

}  // namespace

Box path_bounds(std::span<const appearance::Segment> segments, Box box) {
  const auto take = [&box](const appearance::Point& p) {
    box[0] = std::fmin(box[0], p.x);
    box[1] = std::fmin(box[1], p.y);
    box[2] = std::fmax(box[2], p.x);
    box[3] = std::fmax(box[3], p.y);
  };
  for (const appearance::Segment& s : segments) {
    take(s.c1);
    take(s.c2);
    take(s.end);
  }
  return box;
}

Result<Box> geometry_bounds(const AnnotKind& kind, double border_width) {
  const double x = border_width > 0 ? border_width : 0;  // NaN counts as 0
  const double y = x / 2;
  switch (kind.tag) {
    case AnnotTag::Note:
    case AnnotTag::FileAttachment: {
      if (kind.points.empty() || !usable(kind.points[0])) return invalid("position");
      const Point p = kind.points[0];
      return Box{p.x, p.y - 20, p.x + 20, p.y};
    }
    case AnnotTag::TextMarkup:
    case AnnotTag::Redact: {
      constexpr std::string_view what = "text area (no quadrilaterals)";
      if (kind.quads.empty()) return invalid(what);
      std::optional<Box> box;
      for (const Quad& q : kind.quads) {
        for (size_t i = 0; i < 8; i += 2) {
          if (!usable(q[i]) || !usable(q[i + 1])) return invalid(what);
          const Point p{q[i], q[i + 1]};
          box = bounds_of_points(std::span<const Point>(&p, 1), box);
        }
      }
      return *box;
    }
    case AnnotTag::Rectangle:
    case AnnotTag::Oval:
    case AnnotTag::FillSignMark:
    case AnnotTag::StandardStamp:
    case AnnotTag::TypedSignature:
    case AnnotTag::TextBox:
    case AnnotTag::Typewriter:
      return rect_kind(kind, "rectangle (too small)");
    case AnnotTag::Caret:
      return rect_kind(kind, "caret");
    case AnnotTag::PictureStamp: {
      const auto box = ordered(kind.rect);
      if (!box || !((*box)[2] - (*box)[0] > 0) || !((*box)[3] - (*box)[1] > 0)) return invalid("rectangle (empty)");
      return *box;
    }
    case AnnotTag::Line: {
      constexpr std::string_view what = "line (too short)";
      if (kind.points.size() < 2 || !usable(kind.points[0]) || !usable(kind.points[1])) return invalid(what);
      const Point a = kind.points[0], b = kind.points[1];
      if (!(std::hypot(b.x - a.x, b.y - a.y) >= 1)) return invalid(what);
      const Box box = *bounds_of_two_points(a, b);
      return widen(box, y + 1 + (has_ending(kind) ? 3 * x + 6 : 0));
    }
    case AnnotTag::Pencil:
    case AnnotTag::DrawnSignature: {
      constexpr std::string_view what = "drawing (no points)";
      const auto box = bounds_of_strokes(kind.strokes);
      if (!box) return invalid(what);
      for (const Stroke& stroke : kind.strokes)
        if (!all_usable(stroke)) return invalid(what);
      Box grown = *box;
      for (const Stroke& stroke : kind.strokes) {
        if (stroke.size() < 3) continue;
        std::vector<appearance::Point> points;
        points.reserve(stroke.size());
        for (const Point& p : stroke) points.push_back(appearance::Point{p.x, p.y});
        grown = path_bounds(smooth_stroke(points), grown);
      }
      return widen(grown, y + 1);
    }
    case AnnotTag::Polygon: {
      constexpr std::string_view what = "polygon (it needs three points)";
      if (kind.points.size() < 3 || !all_usable(kind.points)) return invalid(what);
      const Box box = *bounds_of_points(kind.points);
      if (box[2] - box[0] < 1 || box[3] - box[1] < 1) return invalid(what);
      return widen(box, y + 1 + (kind.sub_index != 0 ? (1.5 * x + 6) * 1.5 : 0));
    }
    case AnnotTag::PolyLine: {
      constexpr std::string_view what = "connected lines (they need two points)";
      if (kind.points.size() < 2 || !all_usable(kind.points)) return invalid(what);
      const Box box = *bounds_of_points(kind.points);
      if (box[2] - box[0] < 1 && box[3] - box[1] < 1) return invalid(what);
      return widen(box, y + 1 + (has_ending(kind) ? 3 * x + 6 : 0));
    }
    case AnnotTag::Callout: {
      constexpr std::string_view what = "callout";
      const auto box = ordered(kind.rect);
      if (!box || kind.points.size() < 2 || !usable(kind.points[0]) || !usable(kind.points[1])) return invalid(what);
      if ((*box)[2] - (*box)[0] < 1 || (*box)[3] - (*box)[1] < 1) return invalid(what);
      const Box leader = widen(*bounds_of_two_points(kind.points[0], kind.points[1]), y + 3 * x + 6 + 1);
      return *bounds_of_two_points(Point{leader[0], leader[1]}, Point{leader[2], leader[3]}, *box);
    }
  }
  return invalid("annotation");
}

}  // namespace quillet::annot
