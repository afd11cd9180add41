// Page measurement viewports and the mapping between the visible page and
// user space.

#include "measure/viewports.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "annot/access.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "measure/measurements.hpp"
#include "pages/pages.hpp"

namespace quillet::measure {
namespace {

bool in_range(double v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinate; }
bool in_range(Point p) { return in_range(p.x) && in_range(p.y); }

cos::ObjectRef followed(const cos::Document& doc, const cos::Object& object) {
  if (const auto id = object.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const cos::Object>(object);
}

// The normalised BBox of a viewport entry; none when it has no four finite
// numbers.
std::optional<ViewportRect> viewport_box(const cos::Document& doc, const cos::Dictionary& viewport) {
  const cos::Object* box = viewport.get("BBox");
  if (!box) return std::nullopt;
  const cos::ObjectRef held = followed(doc, *box);
  const cos::Array* array = held ? held->as_array() : nullptr;
  if (!array || array->size() != 4) return std::nullopt;
  std::array<double, 4> v{};
  for (size_t i = 0; i < 4; ++i) {
    const cos::ObjectRef element = followed(doc, (*array)[i]);
    const std::optional<double> n = element ? element->as_number() : std::nullopt;
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  return ViewportRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

// Whether a page other than `page` keeps its viewports in the array object `array`.
bool viewports_shared(const cos::Document& doc, cos::ObjectId page, cos::ObjectId array) {
  for (const pages::PageRef& other : pages::page_list(doc)) {
    if (other.id == page) continue;
    if (other.dict.get_reference("VP") == array) return true;
  }
  return false;
}

}  // namespace

Result<MeasureScale> scale_at(const cos::Document& doc, uint64_t page, Point point, double default_factor,
                              std::string_view default_unit) {
  if (!in_range(point)) return fail(kGeometryMessage);
  auto found = page_at(doc, page);
  if (!found) return fail(found.error());
  if (const cos::Object* vp = found->dict.get("VP")) {
    const cos::ObjectRef held = followed(doc, *vp);
    const cos::Array* viewports = held ? held->as_array() : nullptr;
    if (!viewports) return fail("invalid page viewports");
    const size_t examined = std::min(viewports->size(), kMaxViewports);
    for (size_t k = 0; k < examined; ++k) {
      const cos::ObjectRef entry = followed(doc, (*viewports)[viewports->size() - 1 - k]);
      const cos::Dictionary* viewport = entry ? entry->dict_or_stream_dict() : nullptr;
      if (!viewport) continue;
      const std::optional<ViewportRect> box = viewport_box(doc, *viewport);
      if (!box || point.x < box->x0 || point.x > box->x1 || point.y < box->y0 || point.y > box->y1) continue;
      // The covering viewport decides, even when its scale can't be read.
      const cos::Object* measure = viewport->get("Measure");
      if (!measure) return fail("viewport has no measurement scale");
      return read_measure_dictionary(doc, *measure);
    }
  }
  return MeasureScale::from_factor(pages::user_unit(found->dict, doc) * default_factor, default_unit, 2);
}

Result<void> add_viewport(cos::Document& doc, uint64_t page, ViewportRect rect, std::string_view name,
                          const MeasureScale& scale) {
  for (const double v : {rect.x0, rect.y0, rect.x1, rect.y1}) {
    if (!in_range(v)) return fail(kGeometryMessage);
  }
  if (name.size() > kMaxViewportNameBytes || !(rect.x0 < rect.x1) || !(rect.y0 < rect.y1)) {
    return fail("viewport needs a positive rectangle and a name of at most 256 bytes");
  }
  auto found = page_at(doc, page);
  if (!found) return fail(found.error());
  cos::Array list;
  const cos::Object* vp = found->dict.get("VP");
  if (vp) {
    const cos::ObjectRef held = doc.resolve(*vp);
    const cos::Array* existing = held ? held->as_array() : nullptr;
    if (!existing) return fail("invalid page viewports");
    if (existing->size() >= kMaxViewports) return fail("page has too many measurement viewports");
    list = *existing;
  }
  cos::Dictionary viewport;
  viewport.insert("Type", cos::Object::name("Viewport"));
  viewport.insert("BBox", annot::real_array(std::array<double, 4>{rect.x0, rect.y0, rect.x1, rect.y1}));
  viewport.insert("Name", cos::Object(cos::encode_text_string(name)));
  auto measure = measure_dictionary(scale);
  if (!measure) return fail(measure.error());
  viewport.insert("Measure", cos::Object(std::move(*measure)));
  list.push_back(cos::Object(std::move(viewport)));

  // A VP array object is written through, unless another page keeps its
  // viewports in it too: then this page gets a list of its own.
  if (const auto array_id = vp ? vp->as_reference() : std::nullopt;
      array_id && !viewports_shared(doc, found->id, *array_id)) {
    doc.set_object(array_id->num, array_id->gen, cos::Object(std::move(list)));
    return {};
  }
  if (auto stored = set_page_viewports(doc, found->id, std::move(list)); !stored) {
    return fail(MeasureError::from_cos(stored.error()));
  }
  return {};
}

cos::Result<void> set_page_viewports(cos::Document& doc, cos::ObjectId page, cos::Array viewports) {
  const cos::ObjectRef held = doc.get_object(page.num);
  if (!held || !held->dict_or_stream_dict()) return cos::fail(cos::Error::not_dictionary(page));
  cos::Object object = *held;
  object.dict_or_stream_dict()->insert("VP", cos::Object(std::move(viewports)));
  doc.set_object(page.num, page.gen, std::move(object));
  return {};
}

Result<Point> view_point_to_pdf(const cos::Document& doc, uint64_t page, Point view) {
  if (!in_range(view)) return fail(kGeometryMessage);
  auto found = page_at(doc, page);
  if (!found) return fail(found.error());
  const double h = pages::page_size(found->dict, doc).height;
  const auto [a, b, c, d, e, f] = pages::page_matrix(found->dict, doc);
  const double x = view.x, y = h - view.y;
  const Point out{a * x + c * y + e, b * x + d * y + f};
  if (!in_range(out)) return fail(kGeometryMessage);
  return out;
}

Result<Point> pdf_point_to_view(const cos::Document& doc, uint64_t page, Point pdf) {
  if (!in_range(pdf)) return fail(kGeometryMessage);
  auto found = page_at(doc, page);
  if (!found) return fail(found.error());
  const double h = pages::page_size(found->dict, doc).height;
  const auto [a, b, c, d, e, f] = pages::page_matrix(found->dict, doc);
  const double det = a * d - c * b;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return fail("invalid page transform");
  const double dx = pdf.x - e, dy = pdf.y - f;
  return Point{(d * dx - c * dy) / det, h - (a * dy - b * dx) / det};
}

}  // namespace quillet::measure
