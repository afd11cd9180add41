#pragma once
// Page measurement viewports: rectangles of a page with a name and a scale of
// their own, kept in the page's VP array; the scale that applies at a point,
// adding a viewport, and the mapping between the visible page (points from
// its top-left corner, y downwards) and the page's user space.

#include <cstdint>
#include <string_view>

#include "cos/object.hpp"
#include "measure/scale.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::measure {

// The lookup examines at most the last this many entries of VP; adding
// refuses a page that already holds this many.
inline constexpr size_t kMaxViewports = 1024;
inline constexpr size_t kMaxViewportNameBytes = 256;

struct ViewportRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The scale of the last viewport containing the point, or, where none does,
// `default_factor` units of `default_unit` per point times the page's user
// unit, with 2 decimals.
Result<MeasureScale> scale_at(const cos::Document& doc, uint64_t page, Point point, double default_factor,
                              std::string_view default_unit);
// Appends one viewport to the page's VP.
Result<void> add_viewport(cos::Document& doc, uint64_t page, ViewportRect rect, std::string_view name,
                          const MeasureScale& scale);
// Stores the array as the direct VP entry of the page object.
cos::Result<void> set_page_viewports(cos::Document& doc, cos::ObjectId page, cos::Array viewports);

Result<Point> view_point_to_pdf(const cos::Document& doc, uint64_t page, Point view);
Result<Point> pdf_point_to_view(const cos::Document& doc, uint64_t page, Point pdf);

}  // namespace quillet::measure
