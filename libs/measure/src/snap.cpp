// Snapping to page drawings: collecting a page's painted paths and finding
// the target near the pointer.

#include "measure/snap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>

#include "content/content.hpp"
#include "cos/document.hpp"
#include "measure/measurements.hpp"

namespace quillet::measure {
namespace {

using Matrix = content::Matrix;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// m1 applied first, then m2.
Matrix multiply(const Matrix& m1, const Matrix& m2) {
  return {m1[0] * m2[0] + m1[1] * m2[2],         m1[0] * m2[1] + m1[1] * m2[3],
          m1[2] * m2[0] + m1[3] * m2[2],         m1[2] * m2[1] + m1[3] * m2[3],
          m1[4] * m2[0] + m1[5] * m2[2] + m2[4], m1[4] * m2[1] + m1[5] * m2[3] + m2[5]};
}

Point apply(const Matrix& m, double x, double y) { return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; }

bool usable(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMaxCoordinate && std::abs(p.y) <= kMaxCoordinate;
}

Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
double length(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

cos::ObjectRef followed(const cos::Document& doc, const cos::Object& object) {
  if (const auto id = object.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const cos::Object>(object);
}

// A dictionary, or a stream's, reference followed; none otherwise.
std::optional<cos::Dictionary> dictionary_of(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const cos::ObjectRef held = followed(doc, *value);
  const cos::Dictionary* dict = held ? held->dict_or_stream_dict() : nullptr;
  if (!dict) return std::nullopt;
  return *dict;
}

// The last two operands as numbers.
std::optional<Point> last_point(std::span<const cos::Object> operands) {
  if (operands.size() < 2) return std::nullopt;
  const auto x = operands[operands.size() - 2].as_number();
  const auto y = operands[operands.size() - 1].as_number();
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// The path being built.
struct SnapPath {
  std::vector<Segment> segments;
  std::vector<Point> endpoints;
  std::vector<Point> midpoints;
  bool truncated = false;

  size_t points() const { return endpoints.size() + midpoints.size(); }

  bool add_segment(Point a, Point b) {
    if (segments.size() >= kMaxSnapSegments) {
      truncated = true;
      return false;
    }
    if (!usable(a) || !usable(b) || length(a, b) <= kMinSnapSegment) return false;
    segments.push_back({a.x, a.y, b.x, b.y});
    return true;
  }

  void add_line(Point a, Point b) {
    if (!add_segment(a, b)) return;
    if (points() >= kMaxSnapPoints) {
      truncated = true;
      return;
    }
    endpoints.push_back(a);
    endpoints.push_back(b);
    midpoints.push_back(mid(a, b));
  }

  void add_curve(Point p0, Point p1, Point p2, Point p3, uint32_t depth) {
    if (segments.size() >= kMaxSnapSegments) {
      truncated = true;
      return;
    }
    if (depth < kMaxCurveDepth) {
      const Point h{p3.x - p0.x, p3.y - p0.y};
      const double hh = h.x * h.x + h.y * h.y;
      auto off = [&](Point p) {
        if (hh < 1e-18) return length(p0, p);
        const double t = std::clamp(((p.x - p0.x) * h.x + (p.y - p0.y) * h.y) / hh, 0.0, 1.0);
        return length(Point{p0.x + t * h.x, p0.y + t * h.y}, p);
      };
      if (std::max(off(p1), off(p2)) > kCurveFlatness) {
        // Halve at t = 0.5 (de Casteljau).
        const Point a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
        const Point ab = mid(a, b), bc = mid(b, c);
        const Point m = mid(ab, bc);
        add_curve(p0, a, ab, m, depth + 1);
        add_curve(m, bc, c, p3, depth + 1);
        return;
      }
    }
    add_segment(p0, p3);
  }

  void add_curve_points(Point p0, Point p3, Point m) {
    if (points() >= kMaxSnapPoints) {
      truncated = true;
      return;
    }
    endpoints.push_back(p0);
    endpoints.push_back(p3);
    midpoints.push_back(m);
  }
};

// What all walks of one page share.
struct Collection {
  const cos::Document& doc;
  SnapGeometry geometry;
  std::set<cos::ObjectId> forms;  // the chain of forms being walked
  uint64_t decoded = 0;
  uint32_t walks = 0;
};

void collect_content(Collection& c, const cos::Object& object, const cos::Dictionary& resources, const Matrix& matrix,
                     uint32_t depth);

// The state of one content stream's walk.
class Walk {
 public:
  Walk(Collection& c, const cos::Dictionary& resources, const Matrix& start, uint32_t depth)
      : c_(c), resources_(resources), start_(start), ctm_(start), depth_(depth) {}

  void run(cos::ByteView bytes) {
    // The operations Content::parse reads, one at a time: a walk that ends
    // at a budget reads no further.
    content::ContentScanner scanner(bytes, {});
    while (const std::optional<content::Operation> op = scanner.next_operation()) {
      if (path_.segments.size() + c_.geometry.segments.size() >= kMaxSnapSegments ||
          path_.points() + c_.geometry.endpoints.size() + c_.geometry.midpoints.size() >= kMaxSnapPoints) {
        c_.geometry.truncated = true;
        break;
      }
      if (!step(*op)) {
        c_.geometry.truncated = true;
        break;
      }
    }
    // An unpainted path is dropped.
  }

 private:
  // False when a limit ends the walk.
  bool step(const content::Operation& op) {
    const std::string_view name = op.operator_;
    const std::span<const cos::Object> operands = op.operands;
    if (name == "q") {
      if (saved_.size() >= kMaxSavedStates) return false;
      saved_.push_back(ctm_);
    } else if (name == "Q") {
      if (saved_.empty()) {
        ctm_ = start_;
      } else {
        ctm_ = saved_.back();
        saved_.pop_back();
      }
    } else if (name == "cm") {
      if (const auto m = content::matrix_operands(operands)) ctm_ = multiply(*m, ctm_);
    } else if (name == "m") {
      if (const auto p = last_point(operands)) {
        if (!close_subpath()) return false;
        start_point_ = current_ = apply(ctm_, p->x, p->y);
        has_current_ = subpath_open_ = true;
      }
    } else if (name == "l") {
      if (const auto p = last_point(operands); p && has_current_) {
        const Point to = apply(ctm_, p->x, p->y);
        path_.add_line(current_, to);
        current_ = to;
      }
    } else if (name == "c") {
      if (const auto m = content::matrix_from_trailing_operands(operands)) {
        curve(apply(ctm_, (*m)[0], (*m)[1]), apply(ctm_, (*m)[2], (*m)[3]), apply(ctm_, (*m)[4], (*m)[5]));
      }
    } else if (name == "v") {
      if (const auto n = content::last_four_numbers(operands)) {
        curve(current_, apply(ctm_, (*n)[0], (*n)[1]), apply(ctm_, (*n)[2], (*n)[3]));
      }
    } else if (name == "y") {
      if (const auto n = content::last_four_numbers(operands)) {
        const Point end = apply(ctm_, (*n)[2], (*n)[3]);
        curve(apply(ctm_, (*n)[0], (*n)[1]), end, end);
      }
    } else if (name == "h") {
      if (has_current_ && subpath_open_) {
        path_.add_line(current_, start_point_);
        current_ = start_point_;
      }
    } else if (name == "re") {
      if (const auto n = content::last_four_numbers(operands)) {
        if (!close_subpath()) return false;
        const auto [x, y, w, h] = *n;
        const std::array<Point, 4> corners{apply(ctm_, x, y), apply(ctm_, x + w, y), apply(ctm_, x + w, y + h),
                                           apply(ctm_, x, y + h)};
        for (size_t i = 0; i < 4; ++i) path_.add_line(corners[i], corners[(i + 1) % 4]);
        start_point_ = current_ = corners[0];
        has_current_ = subpath_open_ = true;
      }
    } else if (name == "S") {
      paint();
    } else if (name == "s") {
      if (has_current_ && subpath_open_) path_.add_line(current_, start_point_);
      paint();
    } else if (name == "f" || name == "F" || name == "f*" || name == "B" || name == "B*" || name == "b" ||
               name == "b*") {
      if (!close_subpath()) return false;
      for (const Segment& s : pending_) {
        if (path_.segments.size() + c_.geometry.segments.size() >= kMaxSnapSegments ||
            path_.points() + c_.geometry.endpoints.size() + c_.geometry.midpoints.size() >= kMaxSnapPoints) {
          path_.truncated = true;
          break;
        }
        path_.add_line({s.x0, s.y0}, {s.x1, s.y1});
      }
      paint();
    } else if (name == "n") {
      c_.geometry.truncated = c_.geometry.truncated || path_.truncated;
      reset_path();
    } else if (name == "Do") {
      if (!operands.empty() && operands.front().is_name()) paint_form(*operands.front().as_name());
    }
    return true;
  }

  // Keeps the closing segment of the current subpath for a later fill;
  // false when too many are waiting.
  bool close_subpath() {
    if (!has_current_ || !subpath_open_ || length(current_, start_point_) <= kMinSnapSegment) return true;
    if (pending_.size() >= kMaxPendingClosings) return false;
    pending_.push_back({current_.x, current_.y, start_point_.x, start_point_.y});
    return true;
  }

  void curve(Point p1, Point p2, Point p3) {
    if (!has_current_) return;
    const Point p0 = current_;
    for (const Point p : {p0, p1, p2, p3}) {
      if (!usable(p)) return;
    }
    const size_t before = path_.segments.size();
    path_.add_curve(p0, p1, p2, p3, 0);
    if (path_.segments.size() > before) {
      path_.add_curve_points(p0, p3, {(p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8, (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8});
    }
    current_ = p3;
  }

  void paint() {
    SnapGeometry& g = c_.geometry;
    g.segments.insert(g.segments.end(), path_.segments.begin(), path_.segments.end());
    g.endpoints.insert(g.endpoints.end(), path_.endpoints.begin(), path_.endpoints.end());
    g.midpoints.insert(g.midpoints.end(), path_.midpoints.begin(), path_.midpoints.end());
    g.truncated = g.truncated || path_.truncated;
    reset_path();
  }

  void reset_path() {
    path_ = SnapPath{};
    pending_.clear();
    has_current_ = subpath_open_ = false;
  }

  void paint_form(cos::ByteView name) {
    if (!xobjects_looked_up_) {
      xobjects_looked_up_ = true;
      xobjects_ = dictionary_of(c_.doc, resources_.get("XObject"));
    }
    if (!xobjects_) return;
    const cos::Object* entry = xobjects_->get(name);
    if (!entry) return;
    const std::optional<cos::ObjectId> id = entry->as_reference();
    if (id && c_.forms.contains(*id)) return;  // a form that paints itself
    const cos::ObjectRef form = followed(c_.doc, *entry);
    const cos::Stream* stream = form ? form->as_stream() : nullptr;
    if (!stream || !stream->dict.get_name("Subtype").has_value() || *stream->dict.get_name("Subtype") != "Form") return;
    Matrix matrix = kIdentity;
    if (const cos::Object* m = stream->dict.get("Matrix")) {
      const cos::ObjectRef held = followed(c_.doc, *m);
      if (const cos::Array* array = held ? held->as_array() : nullptr) {
        if (const auto numbers = content::matrix_operands(*array)) matrix = *numbers;
      }
    }
    const std::optional<cos::Dictionary> own = dictionary_of(c_.doc, stream->dict.get("Resources"));
    if (id) c_.forms.insert(*id);
    collect_content(c_, *form, own ? *own : resources_, multiply(matrix, ctm_), depth_ + 1);
    if (id) c_.forms.erase(*id);
  }

  Collection& c_;
  const cos::Dictionary& resources_;
  const Matrix start_;
  Matrix ctm_;
  const uint32_t depth_;
  std::vector<Matrix> saved_;
  Point current_, start_point_;
  bool has_current_ = false, subpath_open_ = false;
  std::vector<Segment> pending_;
  SnapPath path_;
  bool xobjects_looked_up_ = false;
  std::optional<cos::Dictionary> xobjects_;
};

void walk_content(Collection& c, cos::ByteView bytes, const cos::Dictionary& resources, const Matrix& matrix,
                  uint32_t depth) {
  c.decoded = saturating_add(c.decoded, bytes.size());
  ++c.walks;
  Walk(c, resources, matrix, depth).run(bytes);
}

// Decodes one stream within what is left of the page's allowance; a stream
// that can't be decoded is counted and uses up its whole allowance.
std::optional<cos::Bytes> decode(Collection& c, const cos::Stream& stream, uint64_t allowance) {
  auto data = stream.decode_with_limit(allowance);
  if (!data) {
    ++c.geometry.unreadable;
    c.decoded = saturating_add(c.decoded, allowance);
    return std::nullopt;
  }
  return std::move(*data);
}

void collect_content(Collection& c, const cos::Object& object, const cos::Dictionary& resources, const Matrix& matrix,
                     uint32_t depth) {
  SnapGeometry& g = c.geometry;
  if (depth > kMaxFormDepth || c.walks >= kMaxContentWalks || g.truncated) {
    g.truncated = true;
    return;
  }
  const cos::ObjectRef held = followed(c.doc, object);
  if (!held) return;
  if (const cos::Stream* stream = held->as_stream()) {
    if (c.decoded >= kMaxDecodedContent) {
      g.truncated = true;
      return;
    }
    if (auto data = decode(c, *stream, kMaxDecodedContent - c.decoded)) walk_content(c, *data, resources, matrix, depth);
    return;
  }
  if (const cos::Array* array = held->as_array()) {
    cos::Bytes joined;
    for (const cos::Object& element : *array) {
      const cos::ObjectRef part = followed(c.doc, element);
      const cos::Stream* stream = part ? part->as_stream() : nullptr;
      if (!stream) continue;
      const uint64_t used = saturating_add(c.decoded, joined.size());
      if (used >= kMaxDecodedContent) {
        g.truncated = true;
        break;
      }
      if (auto data = decode(c, *stream, kMaxDecodedContent - used)) {
        joined += *data;
        joined += ' ';
      }
    }
    walk_content(c, joined, resources, matrix, depth);
  }
}

// The nearest point of the segment to p.
Point nearest_on(const Segment& s, Point p) {
  const Point d{s.x1 - s.x0, s.y1 - s.y0};
  const double dd = d.x * d.x + d.y * d.y;
  if (dd < 1e-18) return {s.x0, s.y0};
  const double t = std::clamp(((p.x - s.x0) * d.x + (p.y - s.y0) * d.y) / dd, 0.0, 1.0);
  return {s.x0 + t * d.x, s.y0 + t * d.y};
}

}  // namespace

Result<SnapGeometry> snap_geometry(const cos::Document& doc, uint64_t page) {
  auto found = page_at(doc, page);
  if (!found) return fail(found.error());
  Collection c{doc, {}, {}, 0, 0};
  const cos::Dictionary resources = dictionary_of(doc, found->dict.get("Resources")).value_or(cos::Dictionary{});
  if (const cos::Object* contents = found->dict.get("Contents")) collect_content(c, *contents, resources, kIdentity, 0);
  return std::move(c.geometry);
}

Result<SnapHit> snap_point(const SnapGeometry& geometry, Point pointer, double tolerance, SnapKinds kinds) {
  if (!usable(pointer)) return fail(kGeometryMessage);
  if (!std::isfinite(tolerance) || tolerance < 0 || tolerance > kMaxSnapTolerance) {
    return fail("snap tolerance must be between 0 and 10000 user units");
  }
  SnapHit best;
  auto consider = [&](Point p, uint8_t kind) {
    const double d = length(pointer, p);
    if (!(d <= tolerance)) return;
    if (best.kind == SnapKind::kNone || d < best.distance - 1e-9) best = SnapHit{p, d, kind};
  };
  if (kinds.endpoints) {
    for (const Point p : geometry.endpoints) consider(p, SnapKind::Endpoint);
  }
  if (kinds.midpoints) {
    for (const Point p : geometry.midpoints) consider(p, SnapKind::Midpoint);
  }
  if (kinds.intersections) {
    std::vector<const Segment*> near;
    for (const Segment& s : geometry.segments) {
      if (near.size() >= kMaxNearSegments) break;
      if (length(pointer, nearest_on(s, pointer)) <= tolerance) near.push_back(&s);
    }
    for (size_t i = 0; i < near.size(); ++i) {
      for (size_t j = i + 1; j < near.size(); ++j) {
        const Segment& a = *near[i];
        const Segment& b = *near[j];
        const Point r{a.x1 - a.x0, a.y1 - a.y0}, s{b.x1 - b.x0, b.y1 - b.y0};
        const double cross = r.x * s.y - r.y * s.x;
        if (!std::isfinite(cross) || std::abs(cross) < 1e-12) continue;
        const Point q{b.x0 - a.x0, b.y0 - a.y0};
        const double t = (q.x * s.y - q.y * s.x) / cross;
        const double u = (q.x * r.y - q.y * r.x) / cross;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) consider({a.x0 + t * r.x, a.y0 + t * r.y}, SnapKind::Intersection);
      }
    }
  }
  if (kinds.path && best.kind == SnapKind::kNone) {
    for (const Segment& s : geometry.segments) consider(nearest_on(s, pointer), SnapKind::Path);
  }
  return best;
}

bool crowded_at(std::span<const Segment> segments, Point point, double tolerance) {
  size_t found = 0;
  for (const Segment& s : segments) {
    if (length(point, nearest_on(s, point)) <= tolerance && ++found > kMaxNearSegments) return true;
  }
  return false;
}

Point constrain_45(Point anchor, Point point) {
  constexpr double kStep = 0.7853981633974483;  // pi / 4
  const double dx = point.x - anchor.x, dy = point.y - anchor.y;
  const double r = std::hypot(dx, dy);
  const double theta = std::round(std::atan2(dy, dx) / kStep) * kStep;
  return {anchor.x + r * std::cos(theta), anchor.y + r * std::sin(theta)};
}

}  // namespace quillet::measure
