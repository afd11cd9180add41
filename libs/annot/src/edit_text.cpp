// The box of a text box fitted to its text, and writing a box into a text box
// or callout.

#include <algorithm>
#include <cmath>

#include "annot/access.hpp"
#include "annot/appearance.hpp"
#include "annot/edit.hpp"
#include "annot/readers.hpp"
#include "edit_support.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot {
namespace {

// Widths a box gets from its text when it has none of its own.
constexpr double kMinFittedWidth = 40;
constexpr double kMaxFittedWidth = 300;
constexpr double kLineSpacing = 1.2;

// Lines split at line feeds (a CR before the LF belongs to the break); a
// final line feed starts no further line.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}


}  // namespace

std::optional<Box> fit_text_box(const cos::Document& doc, uint32_t annot, std::string_view text) {
  const cos::Dictionary dict = object_dictionary(doc, cos::ObjectId{annot, 0});
  const double size = appearance::parse_da(dict).size;
  const double margin = 2 * (bs_width(dict) + 2);

  const auto rect = number_array(dict, "Rect");
  if (!rect || rect->size() != 4 || !std::ranges::all_of(*rect, [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  double x0 = (*rect)[0], y0 = (*rect)[1], x1 = (*rect)[2], y1 = (*rect)[3];
  if (dict.contains("CL")) {
    const auto rd = number_array(dict, "RD");
    if (!rd || rd->size() != 4 || !std::ranges::all_of(*rd, [](double v) { return v >= 0; })) return std::nullopt;
    x0 += (*rd)[0];
    y0 += (*rd)[1];
    x1 -= (*rd)[2];
    y1 -= (*rd)[3];
  }

  double width = x1 - x0;
  if (!(std::isfinite(width) && width >= 1)) {
    double longest = 0;
    for (std::string_view line : text_lines(text)) longest = std::max(longest, fonts::helvetica_width(line, size));
    width = std::min(std::max(longest + margin + 4, kMinFittedWidth), kMaxFittedWidth);
  }
  const size_t lines = std::max<size_t>(fonts::wrap_lines(text, size, std::max(width - margin, 1.0)).size(), 1);

  const double left = std::min(x0, x1), top = std::max(y0, y1);
  return Box{left, top - margin - 2 - kLineSpacing * size * static_cast<double>(lines), left + width, top};
}

Result<void> set_text_box_geometry(cos::Document& doc, cos::ObjectId annot, const Rect& box, const EditStamp& stamp,
                                   bool redraw_only) {
  const double left = std::min(box.x0, box.x1), right = std::max(box.x0, box.x1);
  const double bottom = std::min(box.y0, box.y1), top = std::max(box.y0, box.y1);
  if (!detail::usable_coordinate(left) || !detail::usable_coordinate(right) || !detail::usable_coordinate(bottom) ||
      !detail::usable_coordinate(top) || right - left < 1 || top - bottom < 1)
    return detail::refuse("invalid rectangle (too small)");

  const cos::Dictionary saved = object_dictionary(doc, annot);
  if (!redraw_only) {
    if (auto checked = check_redraw(doc, saved); !checked) return checked;
  }
  const double width = bs_width(saved);
  const double half = std::max(width, 0.0) / 2, allowance = 3 * std::max(width, 0.0) + 6;

  auto object = detail::editable_copy(doc, annot);
  if (!object) return fail(object.error());
  cos::Dictionary& dict = *object->dict_or_stream_dict();

  std::optional<std::vector<double>> line;
  if (const cos::Object* cl = saved.get("CL"); cl && cl->is_array()) {
    line = numbers_in(*cl->as_array());
    if (line->size() != 6) line.reset();
  }
  if (line) {
    const double xa = (*line)[0], ya = (*line)[1], xk = (*line)[2], yk = (*line)[3];
    // The leader meets the box at mid-height of the side the knee lies
    // beside, else at the middle of the top or bottom edge.
    double xe, ye = (bottom + top) / 2;
    if (left > xk) {
      xe = left;
    } else if (right < xk) {
      xe = right;
    } else {
      xe = (left + right) / 2;
      ye = top < yk ? top : bottom;
    }
    const double m = half + allowance + 1;
    const double outer_left = std::min(left, std::min(xa, xk) - m);
    const double outer_bottom = std::min(bottom, std::min(ya, yk) - m);
    const double outer_right = std::max(right, std::max(xa, xk) + m);
    const double outer_top = std::max(top, std::max(ya, yk) + m);
    dict.insert("Rect", real_array(std::array{outer_left, outer_bottom, outer_right, outer_top}));
    dict.insert("CL", real_array(std::array{xa, ya, xk, yk, xe, ye}));
    dict.insert("RD",
                real_array(std::array{left - outer_left, bottom - outer_bottom, outer_right - right, outer_top - top}));
  } else {
    dict.insert("Rect", real_array(std::array{left, bottom, right, top}));
    dict.remove("RD");
  }
  set_modified_date(dict, stamp);
  detail::store(doc, annot, std::move(*object));

  if (!redraw_only) return redraw_or_restore(doc, annot, saved);
  if (auto drawn = rebuild_appearance(doc, annot); !drawn) {
    detail::store(doc, annot, cos::Object(saved));
    return drawn;
  }
  return {};
}

}  // namespace quillet::annot
