// Content-stream pieces every appearance is assembled from.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/core.h>

#include "annot/appearance.hpp"
#include "annot/number.hpp"
#include "annot/readers.hpp"
#include "appearance_internal.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot {

namespace {

// The value of a float converted to an unsigned count: NaN and negatives give
// 0, values beyond the range saturate.
uint64_t saturating_count(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

}  // namespace

double border_width(const cos::Dictionary& dict) {
  double width = 1;
  if (const cos::Dictionary* bs = appearance::detail::direct_dict(dict, "BS")) {
    if (auto w = appearance::detail::number_of(bs->get("W"))) width = *w;
  } else if (const cos::Object* border = dict.get("Border"); border && border->as_array()) {
    const cos::Array& a = *border->as_array();
    if (a.size() >= 3) {
      if (auto w = a[2].as_number()) width = *w;
    }
  }
  if (!std::isfinite(width) || width < 0) return 1;
  return width;
}

namespace appearance {

namespace detail {

std::string pdf_text(std::string_view utf8) { return fonts::literal_string(fonts::encode_winansi(utf8)); }

}  // namespace detail

std::string fill_colour_op(const Rgb& c) {
  return fmt::format("{} {} {} rg\n", fmt_num(c[0]), fmt_num(c[1]), fmt_num(c[2]));
}

std::string stroke_colour_op(const Rgb& c) {
  return fmt::format("{} {} {} RG\n", fmt_num(c[0]), fmt_num(c[1]), fmt_num(c[2]));
}

std::string circle_path(double cx, double r) {
  const double k = 0.5523 * r;
  const double cy = 10;
  return fmt::format(
      "{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c {} {} {} {} {} {} c {} {} {} {} {} {} c h\n",
      fmt_num(cx + r), fmt_num(cy),  //
      fmt_num(cx + r), fmt_num(cy + k), fmt_num(cx + k), fmt_num(cy + r), fmt_num(cx), fmt_num(cy + r),
      fmt_num(cx - k), fmt_num(cy + r), fmt_num(cx - r), fmt_num(cy + k), fmt_num(cx - r), fmt_num(cy),
      fmt_num(cx - r), fmt_num(cy - k), fmt_num(cx - k), fmt_num(cy - r), fmt_num(cx), fmt_num(cy - r),
      fmt_num(cx + k), fmt_num(cy - r), fmt_num(cx + r), fmt_num(cy - k), fmt_num(cx + r), fmt_num(cy));
}

std::string ellipse_path(double x0, double y0, double x1, double y1) {
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
  const double kx = 0.55228475 * rx, ky = 0.55228475 * ry;
  return fmt::format(
      "{} {} m\n{} {} {} {} {} {} c\n{} {} {} {} {} {} c\n{} {} {} {} {} {} c\n{} {} {} {} {} {} c\nh\n",
      fmt_num(cx + rx), fmt_num(cy),  //
      fmt_num(cx + rx), fmt_num(cy + ky), fmt_num(cx + kx), fmt_num(cy + ry), fmt_num(cx), fmt_num(cy + ry),
      fmt_num(cx - kx), fmt_num(cy + ry), fmt_num(cx - rx), fmt_num(cy + ky), fmt_num(cx - rx), fmt_num(cy),
      fmt_num(cx - rx), fmt_num(cy - ky), fmt_num(cx - kx), fmt_num(cy - ry), fmt_num(cx), fmt_num(cy - ry),
      fmt_num(cx + kx), fmt_num(cy - ry), fmt_num(cx + rx), fmt_num(cy - ky), fmt_num(cx + rx), fmt_num(cy));
}

std::string cloud_border(std::span<const Point> points, double radius) {
  const size_t n = points.size();
  std::string out;
  if (n == 0) return "h\n";
  double twice_area = 0, perimeter = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point& p = points[i];
    const Point& q = points[(i + 1) % n];
    twice_area += p.x * q.y - q.x * p.y;
    perimeter += std::hypot(q.x - p.x, q.y - p.y);
  }
  const double orientation = twice_area >= 0 ? 1 : -1;
  // Floor on the spacing: about 20000 scallops in all, however small the radius.
  const double spacing = 2 * std::fmax(radius, perimeter / 40000);
  out += fmt::format("{} {} m\n", fmt_num(points[0].x), fmt_num(points[0].y));
  for (size_t i = 0; i < n; ++i) {
    const Point& p = points[i];
    const Point& q = points[(i + 1) % n];
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    if (len < 1e-6) continue;
    uint64_t count = saturating_count(std::round(len / spacing));
    count = std::clamp<uint64_t>(count, 1, kMaxScallopsPerEdge);
    const double ux = (q.x - p.x) / len, uy = (q.y - p.y) / len;
    const double seg = len / static_cast<double>(count);
    const double h = seg * 4.0 / 3.0 * 0.5;
    const double nx = orientation * h * uy, ny = orientation * h * -ux;
    for (uint64_t k = 0; k < count; ++k) {
      const double a = static_cast<double>(k) * seg, b = static_cast<double>(k + 1) * seg;
      const double ax = p.x + a * ux, ay = p.y + a * uy;
      const double bx = p.x + b * ux, by = p.y + b * uy;
      out += fmt::format("{} {} {} {} {} {} c\n", fmt_num(ax + nx), fmt_num(ay + ny), fmt_num(bx + nx),
                         fmt_num(by + ny), fmt_num(bx), fmt_num(by));
    }
  }
  out += "h\n";
  return out;
}

std::optional<cos::Dictionary> opacity_gstate(double opacity, bool multiply) {
  if (opacity >= 1 && !multiply) return std::nullopt;
  cos::Dictionary gs;
  gs.insert("Type", cos::Object::name("ExtGState"));
  if (multiply) gs.insert("BM", cos::Object::name("Multiply"));
  gs.insert("CA", cos::Object::real(opacity));
  gs.insert("ca", cos::Object::real(opacity));
  cos::Dictionary out;
  out.insert("GS0", cos::Object(std::move(gs)));
  return out;
}

std::string border_style(const cos::Dictionary& dict) {
  const cos::Array* candidate = nullptr;
  const cos::Array default_dash{cos::Object::integer(3)};
  if (const cos::Dictionary* bs = detail::direct_dict(dict, "BS")) {
    const cos::Object* s = bs->get("S");
    if (!s || !s->is_name("D")) return {};
    const cos::Object* d = bs->get("D");
    if (!d) {
      candidate = &default_dash;
    } else if (d->as_array()) {
      candidate = d->as_array();
    } else {
      return {};
    }
  } else if (const cos::Object* border = dict.get("Border"); border && border->as_array()) {
    const cos::Array& a = *border->as_array();
    if (a.size() >= 4 && a[3].as_array()) candidate = a[3].as_array();
  }
  if (!candidate || candidate->empty() || candidate->size() > kMaxDashElements) return {};
  std::string dashes;
  bool any_positive = false;
  for (const cos::Object& e : *candidate) {
    const auto v = e.as_number();
    if (!v || !std::isfinite(*v) || *v < 0) return {};
    any_positive = any_positive || *v > 0;
    if (!dashes.empty()) dashes += ' ';
    dashes += fmt_num(*v);
  }
  if (!any_positive) return {};
  return fmt::format("[{}] 0 d\n", dashes);
}

cos::Object helv_font_resources() {
  cos::Dictionary fonts;
  fonts.insert("Helv", cos::Object(type1_font_dict("Helvetica")));
  return cos::Object(std::move(fonts));
}

cos::Stream form_xobject(const Box& bbox, std::string_view content, cos::Dictionary resources) {
  cos::Dictionary dict;
  dict.insert("Type", cos::Object::name("XObject"));
  dict.insert("Subtype", cos::Object::name("Form"));
  dict.insert("FormType", cos::Object::integer(1));
  cos::Array box;
  for (double v : bbox) box.push_back(cos::Object::real(v));
  dict.insert("BBox", cos::Object(std::move(box)));
  dict.insert("Resources", cos::Object(std::move(resources)));
  return cos::Stream::new_flate(std::move(dict), content);
}

}  // namespace appearance
}  // namespace quillet::annot
