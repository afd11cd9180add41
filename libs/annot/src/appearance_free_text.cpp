// Free text: text boxes, typewriter text and callouts, one drawing; text
// boxes without a callout may be turned by a quarter, half or three quarters.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "annot/readers.hpp"
#include "appearance_internal.hpp"
#include "cos/text.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot::appearance::detail {

std::optional<cos::Stream> draw_free_text(Frame& frame) {
  const cos::Dictionary& dict = frame.dict;
  const DaStyle da = parse_da(dict);
  const double bw = dict.contains("BS") || dict.contains("Border") ? border_width(dict) : 0;
  const auto [x0, y0, x1, y1] = frame.rect;

  // The text box l b r t, the stream's box and its rotation.
  Box box = frame.rect;
  Box bbox = frame.rect;
  int rotation = 0;
  std::optional<Numbers> callout;
  if (dict.contains("CL")) {
    callout = keep_line_coords(number_array(dict, "CL"));
    if (!callout) return std::nullopt;
    const auto rd = keep_rect_insets(number_array(dict, "RD"));
    if (!rd) return std::nullopt;
    box = {x0 + (*rd)[0], y0 + (*rd)[1], x1 - (*rd)[2], y1 - (*rd)[3]};
    if (!(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1)) return std::nullopt;
  } else if ((rotation = text_rotation(dict)) != 0) {
    const double w = x1 - x0, h = y1 - y0;
    const bool quarter = rotation == 90 || rotation == 270;
    box = {0, 0, quarter ? h : w, quarter ? w : h};
    if (!(box[2] >= 1) || !(box[3] >= 1)) return std::nullopt;
    bbox = box;
  }
  const auto [l, b, r, t] = box;
  const double width = r - l, height = t - b;
  std::string& out = frame.content;

  if (callout) {
    std::string_view ending = "None";
    if (const cos::Object* le = dict.get("LE")) {
      const auto name = le->as_name();
      if (!name || !is_line_ending_name(*name)) return std::nullopt;
      ending = *name;
    }
    std::vector<Point> points;
    for (size_t i = 0; i + 1 < callout->size(); i += 2) {
      const Point p{(*callout)[i], (*callout)[i + 1]};
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      points.push_back(p);
    }
    const double cw = std::fmax(bw, 0.5);
    out += fmt::format("{}{}{} w 1 J 1 j\n", stroke_colour_op(da.colour),
                       fill_colour_op(frame.colour.present() ? frame.colour.rgb : Rgb{1, 1, 1}), fmt_num(cw));
    for (size_t i = 0; i < points.size(); ++i)
      out += fmt::format("{} {} {}\n", fmt_num(points[i].x), fmt_num(points[i].y), i == 0 ? "m" : "l");
    out += "S\n";
    if (!line_ending(out, ending, points[0], points[1], cw)) return std::nullopt;
  }

  if (frame.colour.present())
    out += fmt::format("{}{} {} {} {} re f\n", fill_colour_op(frame.colour.rgb), fmt_num(l), fmt_num(b),
                       fmt_num(width), fmt_num(height));
  if (bw > 0)
    out += fmt::format("{}{} w\n{}{} {} {} {} re S\n[] 0 d\n", stroke_colour_op(da.colour), fmt_num(bw),
                       border_style(dict), fmt_num(l + bw / 2), fmt_num(b + bw / 2), fmt_num(width - bw),
                       fmt_num(height - bw));

  const double s = da.size;
  out += fmt::format("{} {} {} {} re W n\nBT\n/Helv {} Tf\n{}", fmt_num(l), fmt_num(b), fmt_num(width),
                     fmt_num(height), fmt_num(s), fill_colour_op(da.colour));
  const double margin = bw + 2;
  const double avail = std::max(width - 2 * margin, 1.0);
  std::string text;
  if (const cos::Object* contents = dict.get("Contents"); contents && contents->as_string())
    text = cos::decode_text_string(contents->as_string()->bytes);
  const int64_t q = dict.get_integer("Q").value_or(0);
  double y = t - margin - 0.9 * s;
  for (const std::string& line : fonts::wrap_lines(text, s, avail)) {
    if (y < b - s) break;
    const double tw = fonts::helvetica_width(line, s);
    const double x = q == 2 ? r - margin - tw : q == 1 ? l + margin + (avail - tw) / 2 : l + margin;
    out += fmt::format("1 0 0 1 {} {} Tm {} Tj\n", fmt_num(x), fmt_num(y), pdf_text(line));
    y -= 1.2 * s;
  }
  out += "ET\n";

  frame.resources.insert("Font", helv_font_resources());
  cos::Stream stream = form_xobject(bbox, out, std::move(frame.resources));
  if (rotation != 0) stream = set_rotation_matrix(std::move(stream), rotation, frame.rect);
  return stream;
}

}  // namespace quillet::annot::appearance::detail
