// Rectangles, ovals, polygons (plain and cloudy), connected lines and
// straight lines with endings, leaders and caption.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "annot/readers.hpp"
#include "appearance_internal.hpp"

namespace quillet::annot::appearance::detail {

namespace {

// The LE names when LE is an array of exactly two known ending names.
std::optional<std::vector<std::string>> two_endings(const cos::Object& le) {
  const cos::Array* a = le.as_array();
  if (!a || a->size() != 2) return std::nullopt;
  std::vector<std::string> names;
  for (const cos::Object& e : *a) {
    const auto name = e.as_name();
    if (!name) return std::nullopt;
    names.emplace_back(*name);
  }
  if (has_unknown_line_ending(names)) return std::nullopt;
  return names;
}

ColourEntry interior(const cos::Dictionary& dict) {
  ColourEntry ic = number_array_checked(dict, "IC");
  if (ic.invalid()) ic.state = ColourEntry::State::Missing;
  return ic;
}

}  // namespace

std::optional<cos::Stream> draw_square_circle(Frame& frame) {
  const ColourEntry ic = interior(frame.dict);
  const double w = frame.width;
  const auto [x0, y0, x1, y1] = frame.rect;
  const double bx = x0 + w / 2, by = y0 + w / 2, bw = x1 - x0 - w, bh = y1 - y0 - w;
  const bool stroke = frame.colour.present();
  if (!ic.present() && !stroke) return finish(frame);
  std::string& out = frame.content;
  if (ic.present()) out += fill_colour_op(ic.rgb);
  if (stroke) out += fmt::format("{}{} w\n{}", stroke_colour_op(frame.colour.rgb), fmt_num(w), border_style(frame.dict));
  if (frame.subtype == "Square") {
    out += fmt::format("{} {} {} {} re\n", fmt_num(bx), fmt_num(by), fmt_num(bw), fmt_num(bh));
  } else {
    out += ellipse_path(bx, by, bx + bw, by + bh);
  }
  if (stroke) {
    out += ic.present() ? (w > 0 ? "B\n" : "f\n") : (w > 0 ? "S\n" : "n\n");
  } else {
    out += "f\n";
  }
  return finish(frame);
}

std::optional<cos::Stream> draw_poly(Frame& frame) {
  const auto vertices = keep_point_path(number_array(frame.dict, "Vertices"));
  if (!vertices) return std::nullopt;
  std::vector<Point> points;
  for (size_t i = 0; i + 1 < vertices->size(); i += 2) points.push_back({(*vertices)[i], (*vertices)[i + 1]});
  const bool polygon = frame.subtype == "Polygon";

  std::optional<std::vector<std::string>> endings;
  if (!polygon) {
    if (const cos::Object* le = frame.dict.get("LE")) {
      endings = two_endings(*le);
      if (!endings) return std::nullopt;
    }
  }
  const ColourEntry ic = interior(frame.dict);
  const bool filled = polygon && ic.present();
  const bool stroke = frame.colour.present();
  const double w = frame.width;
  std::string& out = frame.content;
  if (filled) out += fill_colour_op(ic.rgb);
  if (stroke)
    out += fmt::format("{}{} w 1 J 1 j\n{}", stroke_colour_op(frame.colour.rgb), fmt_num(w), border_style(frame.dict));
  if (frame.cloudy) {
    double intensity = 1;
    if (const cos::Dictionary* be = direct_dict(frame.dict, "BE"))
      if (auto i = number_of(be->get("I"))) intensity = *i;
    intensity = std::clamp(intensity, 0.5, 2.0);
    out += cloud_border(points, (std::fmax(w, 0.0) * 1.5 + 6) * intensity);
  } else {
    for (size_t i = 0; i < points.size(); ++i)
      out += fmt::format("{} {} {}\n", fmt_num(points[i].x), fmt_num(points[i].y), i == 0 ? "m" : "l");
    if (polygon) out += "h\n";
  }
  if (!stroke) {
    out += filled ? "f\n" : "n\n";
  } else if (filled) {
    out += w > 0 ? "B\n" : "f\n";
  } else {
    out += w > 0 ? "S\n" : "n\n";
  }
  if (endings) {
    if (!stroke) return std::nullopt;
    out += "[] 0 d\n" + fill_colour_op(ic.present() ? ic.rgb : frame.colour.rgb);
    const size_t last = points.size() - 1;
    if (!line_ending(out, (*endings)[0], points[0], points[1], w)) return std::nullopt;
    if (!line_ending(out, (*endings)[1], points[last], points[last - 1], w)) return std::nullopt;
  }
  return finish(frame);
}

std::optional<cos::Stream> draw_line(Frame& frame) {
  const auto l = keep_finite_rect(number_array(frame.dict, "L"));
  if (!l || !frame.colour.present()) return std::nullopt;
  std::vector<std::string> endings{"None", "None"};
  if (const cos::Object* le = frame.dict.get("LE")) {
    auto two = two_endings(*le);
    if (!two) return std::nullopt;
    endings = std::move(*two);
  }
  const ColourEntry ic = interior(frame.dict);
  const Rgb& fill = ic.present() ? ic.rgb : frame.colour.rgb;
  const double w = frame.width;
  const LineGeometry g = line_geometry(frame.dict, {(*l)[0], (*l)[1]}, {(*l)[2], (*l)[3]}, w);

  std::string& out = frame.content;
  out += fmt::format("{}{}{} w 1 J 1 j\n{}", stroke_colour_op(frame.colour.rgb), fill_colour_op(fill), fmt_num(w),
                     border_style(frame.dict));
  auto segment = [&](const LineSegment& s) {
    out += fmt::format("{} {} m {} {} l S\n", fmt_num(s.from.x), fmt_num(s.from.y), fmt_num(s.to.x), fmt_num(s.to.y));
  };
  for (const auto& s : g.leaders) segment(s);
  for (const auto& s : g.segments) segment(s);
  if (g.caption_leader) segment(*g.caption_leader);
  out += "[] 0 d\n";
  if (!line_ending(out, endings[0], g.start, g.end, w)) return std::nullopt;
  if (!line_ending(out, endings[1], g.end, g.start, w)) return std::nullopt;
  if (g.caption) {
    const auto& m = g.caption->matrix;
    frame.caption += fmt::format("q 0 g BT /Helv 10 Tf {} {} {} {} {} {} Tm {} Tj ET Q\n", fmt_num(m[0]), fmt_num(m[1]),
                                 fmt_num(m[2]), fmt_num(m[3]), fmt_num(m[4]), fmt_num(m[5]),
                                 pdf_text(g.caption->text));
    frame.resources.insert("Font", helv_font_resources());
  }
  return finish(frame);
}

}  // namespace quillet::annot::appearance::detail
