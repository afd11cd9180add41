// The labelled stamp: a tinted rounded box or a filled sign-here tag, the
// label fitted in Helvetica-Bold and an optional "By" line.

#include <algorithm>

#include <fmt/core.h>

#include "annot/appearance.hpp"
#include "annot/number.hpp"
#include "annot/readers.hpp"
#include "appearance_internal.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot::appearance {

namespace {

// Helvetica-Bold is measured as Helvetica's widths times this.
constexpr double kBoldWidthFactor = 1.12;

}  // namespace

cos::Stream stamp_appearance(std::string_view label, bool sign_here, const Box& box, const Rgb& colour,
                             const std::optional<std::string>& by_line, double opacity, cos::Dictionary resources) {
  const auto [x0, y0, x1, y1] = box;
  const double h = y1 - y0;
  const double lw = std::clamp(0.07 * h, 1.0, 3.0);
  const double inset = lw / 2 + 0.5;
  const double l = x0 + inset, r = x1 - inset, b = y0 + inset, t = y1 - inset;
  auto n = [](double v) { return fmt_num(v); };

  std::string content;
  if (opacity < 1) content += "/GS0 gs\n";
  if (sign_here) {
    const double tip = x0 + 0.45 * h;
    content += fmt::format("{}{}{} w 1 j\n{} {} m {} {} l {} {} l {} {} l {} {} l h B\n", fill_colour_op(colour),
                           stroke_colour_op(colour), n(lw), n(l), n(y0 + h / 2), n(tip), n(t), n(r), n(t), n(r),
                           n(b), n(tip), n(b));
  } else {
    const double rad = std::min(0.2 * h, 8.0);
    const double k = 0.55228475 * rad;
    Rgb tint;
    for (int i = 0; i < 3; ++i) tint[i] = 1 - 0.12 * (1 - colour[i]);
    content += fmt::format(
        "{}{}{} w\n{} {} m {} {} l {} {} {} {} {} {} c {} {} l {} {} {} {} {} {} c {} {} l {} {} {} {} {} {} c {} {} "
        "l {} {} {} {} {} {} c h B\n",
        fill_colour_op(tint), stroke_colour_op(colour), n(lw),  //
        n(l + rad), n(b),                                        // start on the bottom edge
        n(r - rad), n(b),                                        // bottom edge
        n(r - rad + k), n(b), n(r), n(b + rad - k), n(r), n(b + rad),  // lower-right corner
        n(r), n(t - rad),                                              // right edge
        n(r), n(t - rad + k), n(r - rad + k), n(t), n(r - rad), n(t),  // upper-right corner
        n(l + rad), n(t),                                              // top edge
        n(l + rad - k), n(t), n(l), n(t - rad + k), n(l), n(t - rad),  // upper-left corner
        n(l), n(b + rad),                                              // left edge
        n(l), n(b + rad - k), n(l + rad - k), n(b), n(l + rad), n(b));  // lower-left corner
  }

  const double margin = sign_here ? 0.45 * h : 2 * lw;
  const double lx = x0 + margin;
  const double area = x1 - 2 * lw - lx;
  const double usable = area - 4;
  const Rgb text_colour = sign_here ? Rgb{1, 1, 1} : colour;

  const double s0 = (by_line ? 0.5 : 0.52) * h;
  const double w0 = fonts::helvetica_width(label, s0) * kBoldWidthFactor;
  const double s = usable < w0 ? usable / w0 * s0 : s0;
  const double lx_label = lx + (area - kBoldWidthFactor * fonts::helvetica_width(label, s)) / 2;
  const double ly = by_line ? y0 + 0.48 * h : y0 + (h - 0.72 * s) / 2;
  content += fmt::format("BT\n{}/HelvB {} Tf\n1 0 0 1 {} {} Tm {} Tj\n", fill_colour_op(text_colour), n(s), n(lx_label),
                         n(ly), detail::pdf_text(label));
  if (by_line) {
    const double b0 = 0.22 * h;
    const double bw0 = fonts::helvetica_width(*by_line, b0);
    const double bs = usable < bw0 ? usable / bw0 * b0 : b0;
    const double bx = lx + (area - fonts::helvetica_width(*by_line, bs)) / 2;
    content += fmt::format("/Helv {} Tf\n1 0 0 1 {} {} Tm {} Tj\n", n(bs), n(bx), n(y0 + 0.18 * h),
                           detail::pdf_text(*by_line));
  }
  content += "ET\n";

  cos::Dictionary fonts;
  fonts.insert("HelvB", cos::Object(type1_font_dict("Helvetica-Bold")));
  fonts.insert("Helv", cos::Object(type1_font_dict("Helvetica")));
  resources.insert("Font", cos::Object(std::move(fonts)));
  return form_xobject(box, content, std::move(resources));
}

}  // namespace quillet::annot::appearance
