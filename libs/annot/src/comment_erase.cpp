// Erasing the parts of a drawing's strokes an eraser passes over.

#include <algorithm>
#include <cmath>

#include "edit_support.hpp"
#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"

namespace quillet::annot {

namespace {

// Points one step of a stroke gives at most when made dense for the eraser.
constexpr double kMaxDenseStep = 2000;

bool usable(double v) { return std::isfinite(v) && std::abs(v) < kMaxCoordinate; }


// The stroke with points at most half a radius apart (at most 2000 per step).
std::vector<Point> dense_stroke(const Stroke& stroke, double radius) {
  std::vector<Point> out;
  if (stroke.empty()) return out;
  for (size_t i = 0; i + 1 < stroke.size(); ++i) {
    const Point p = stroke[i], q = stroke[i + 1];
    const double length = std::hypot(q.x - p.x, q.y - p.y);
    double steps = std::ceil(length / (radius / 2));
    if (!(steps >= 1)) steps = 1;
    steps = std::min(steps, kMaxDenseStep);
    const auto n = static_cast<size_t>(steps);
    for (size_t k = 0; k < n; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(n);
      out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
    }
  }
  out.push_back(stroke.back());
  return out;
}

bool hit(const Point& x, const std::vector<Point>& path, double radius) {
  if (path.size() == 1) return std::hypot(x.x - path[0].x, x.y - path[0].y) <= radius;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const Point a = path[i], b = path[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((x.x - a.x) * dx + (x.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    if (std::hypot(x.x - (a.x + t * dx), x.y - (a.y + t * dy)) <= radius) return true;
  }
  return false;
}

}  // namespace

Result<bool> erase_ink(cos::Document& doc, uint64_t page, uint64_t index, std::span<const Point> path, double radius,
                       const EditStamp& stamp) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  if (annotation_flags(doc, id) & kFlagLocked) return detail::refuse_locked();
  const cos::Dictionary dict = object_dictionary(doc, id);
  if (!dict.get("Subtype") || !dict.get("Subtype")->is_name("Ink")) return detail::refuse("only drawings can be erased");
  const bool path_ok = !path.empty() &&
                       std::all_of(path.begin(), path.end(), [](const Point& p) { return usable(p.x) && usable(p.y); });
  if (!path_ok || !std::isfinite(radius) || !(radius > 0)) return detail::refuse("invalid eraser path");

  std::vector<Stroke> strokes;
  if (const cos::Object* ink = dict.get("InkList")) {
    const cos::ObjectRef list = doc.resolve(*ink);
    if (list && list->as_array()) strokes = ink_strokes(*list->as_array(), doc);
  }
  const std::vector<Point> eraser(path.begin(), path.end());
  bool changed = false;
  std::vector<Stroke> kept;
  for (const Stroke& stroke : strokes) {
    Stroke piece;
    for (const Point& x : dense_stroke(stroke, radius)) {
      if (hit(x, eraser, radius)) {
        changed = true;
        if (piece.size() >= 2) kept.push_back(std::move(piece));
        piece.clear();
      } else {
        piece.push_back(x);
      }
    }
    if (piece.size() >= 2) kept.push_back(std::move(piece));
  }
  if (!changed) return false;
  if (kept.empty()) {
    if (auto deleted = delete_annotation(doc, page, index); !deleted) return fail(deleted.error());
    return true;
  }

  double margin = 1.5;
  if (const cos::Object* bs = dict.get("BS"); bs && bs->dict_or_stream_dict()) {
    const cos::Object* w = bs->dict_or_stream_dict()->get("W");
    if (w && w->is_number()) margin = 1 + *w->as_number() / 2;
  }
  const Box bounds = *bounds_of_strokes(kept);
  const Box rect{bounds[0] - margin, bounds[1] - margin, bounds[2] + margin, bounds[3] + margin};
  if (auto written = set_ink_strokes(doc, id, kept, rect, stamp); !written) return fail(written.error());
  if (auto drawn = redraw_appearance(doc, id); !drawn) return fail(drawn.error());
  return true;
}

}  // namespace quillet::annot
