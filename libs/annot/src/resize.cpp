// Giving a comment a new rectangle, and reading a drawing's strokes.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "edit_support.hpp"
#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"

namespace quillet::annot {

namespace {

bool usable(double v) { return std::isfinite(v) && std::abs(v) < kMaxCoordinate; }


// min and max that take the other value when one of the two is NaN.
double min_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

struct Span {
  double lo, hi;
};

// Two corners in any order, smaller corner first.
Box normalised(const Rect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

bool usable_rect(const Rect& r) { return usable(r.x0) && usable(r.y0) && usable(r.x1) && usable(r.y1); }

// Old rectangle for scaling: Rect resolved with its elements resolved, its
// numbers normalised when exactly four.
std::optional<Box> resolved_rect(const cos::Document& doc, const cos::Dictionary& dict) {
  const cos::Object* rect = dict.get("Rect");
  if (!rect) return std::nullopt;
  const cos::ObjectRef resolved = doc.resolve(*rect);
  const cos::Array* items = resolved ? resolved->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::vector<double> numbers;
  for (const cos::Object& item : *items) {
    const cos::ObjectRef value = doc.resolve(item);
    if (value && value->is_number()) numbers.push_back(*value->as_number());
  }
  if (numbers.size() != 4) return std::nullopt;
  return Box{min_nan(numbers[0], numbers[2]), min_nan(numbers[1], numbers[3]), max_nan(numbers[0], numbers[2]),
             max_nan(numbers[1], numbers[3])};
}

// Scales a drawing into the requested rectangle, keeping the margins
// between its old rectangle and its strokes.
Result<void> resize_drawing(cos::Document& doc, cos::ObjectId id, const cos::Dictionary& dict, const Rect& request,
                            const EditStamp& stamp) {
  const cos::Object* ink = dict.get("InkList");
  std::vector<Stroke> strokes;
  if (ink) {
    const cos::ObjectRef list = doc.resolve(*ink);
    if (list && list->as_array()) strokes = ink_strokes(*list->as_array(), doc);
  }
  const std::optional<Box> bounds = bounds_of_strokes(strokes);
  if (!bounds) return detail::refuse("the drawing has no strokes");
  const Box b = *bounds;
  const Box r = resolved_rect(doc, dict).value_or(b);

  const Box n = normalised(request);
  Span axis[2];
  for (int a = 0; a < 2; ++a) {
    const double low = std::max(b[a] - r[a], 0.0);
    const double high = std::max(r[a + 2] - b[a + 2], 0.0);
    axis[a] = {n[a] + low, n[a + 2] - high};
  }
  if (!usable_rect(request) || axis[0].hi < axis[0].lo || axis[1].hi < axis[1].lo || n[2] - n[0] < 1 || n[3] - n[1] < 1)
    return detail::refuse("invalid rectangle (too small)");

  auto map = [&](double v, int a) {
    const double from = b[a], to = b[a + 2];
    if (to > from) return axis[a].lo + (v - from) / (to - from) * (axis[a].hi - axis[a].lo);
    return (axis[a].lo + axis[a].hi) / 2;
  };
  for (Stroke& stroke : strokes)
    for (Point& p : stroke) p = {map(p.x, 0), map(p.y, 1)};

  if (auto written = set_ink_strokes(doc, id, strokes, n, stamp); !written) return written;
  return redraw_or_restore(doc, id, dict);
}

}  // namespace

std::vector<Stroke> ink_strokes(const cos::Array& elements, const cos::Document& doc) {
  std::vector<Stroke> strokes;
  strokes.reserve(elements.size());
  for (const cos::Object& element : elements) {
    Stroke stroke;
    const cos::ObjectRef value = doc.resolve(element);
    if (const cos::Array* numbers = value ? value->as_array() : nullptr) {
      std::vector<double> flat;
      for (const cos::Object& item : *numbers) {
        const cos::ObjectRef number = doc.resolve(item);
        if (number && number->is_number()) flat.push_back(*number->as_number());
      }
      for (size_t i = 0; i + 1 < flat.size(); i += 2) stroke.push_back({flat[i], flat[i + 1]});
    }
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

Result<void> resize_comment(cos::Document& doc, uint64_t page, uint64_t index, const Rect& rect,
                            const EditStamp& stamp) {
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  if (annotation_flags(doc, id) & kFlagLocked) return detail::refuse_locked();
  const cos::Dictionary dict = object_dictionary(doc, id);
  std::string subtype;
  if (auto name = dict.get_name("Subtype")) subtype = cos::lossy_utf8(*name);

  if (subtype == "Ink") return resize_drawing(doc, id, dict, rect, stamp);
  if (subtype == "Stamp") {
    const Box n = normalised(rect);
    if (!usable_rect(rect) || !(n[0] < n[2]) || !(n[1] < n[3])) return detail::refuse("invalid rectangle (too small)");
    return set_rect(doc, id, n, stamp);
  }
  if (subtype == "Square" || subtype == "Circle" || subtype == "FreeText")
    return set_text_box_geometry(doc, id, rect, stamp, false);
  return detail::refuse(fmt::format("{} comments can't be resized", subtype));
}

}  // namespace quillet::annot
