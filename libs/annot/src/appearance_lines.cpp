// Line endings, and what a Line annotation strokes: leaders, the line cut
// around an inline caption, and the caption's place.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "annot/annot.hpp"
#include "annot/appearance.hpp"
#include "annot/number.hpp"
#include "cos/text.hpp"
#include "fonts/winansi.hpp"

namespace quillet::annot::appearance {

namespace {

constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;
constexpr double kCaptionSize = 10;

std::string point_pair(Point p) { return fmt::format("{} {}", fmt_num(p.x), fmt_num(p.y)); }

Point plus(Point p, double s, Point d) { return {p.x + s * d.x, p.y + s * d.y}; }

double clamp_offset(double v) { return std::clamp(v, -kMaxLineOffset, kMaxLineOffset); }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const LineSegment& s) { return finite(s.from) && finite(s.to); }

}  // namespace

bool is_line_ending_name(std::string_view name) {
  return cos::is_valid_utf8(name) && LineEnding::from_name(name) != LineEnding::kUnknown;
}

bool line_ending(std::string& content, std::string_view name, Point tip, Point other, double width) {
  if (name == "None") return true;
  if (!is_line_ending_name(name)) return false;
  const double dx = other.x - tip.x, dy = other.y - tip.y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const double len = std::hypot(dx, dy);
  if (!std::isfinite(len)) return false;
  if (len == 0) return true;
  const double m = std::fmax(width, 0.0) * 3 + 6;
  if (!std::isfinite(m)) return false;
  const double t = m / 2;
  Point u{dx / len, dy / len};
  const Point n{-u.y, u.x};
  const uint8_t ending = LineEnding::from_name(name);
  auto bar = [&](Point d) {
    content += fmt::format("{} m {} l S\n", point_pair(plus(tip, -t, d)), point_pair(plus(tip, t, d)));
  };
  auto arrow = [&](Point dir, bool closed) {
    const Point w1{tip.x + m * (dir.x * kCos30 - dir.y * kSin30), tip.y + m * (dir.y * kCos30 + dir.x * kSin30)};
    const Point w2{tip.x + m * (dir.x * kCos30 + dir.y * kSin30), tip.y + m * (dir.y * kCos30 - dir.x * kSin30)};
    content += fmt::format("{} m {} l {} l {}\n", point_pair(w1), point_pair(tip), point_pair(w2),
                           closed ? "h B" : "S");
  };
  switch (ending) {
    case LineEnding::Butt:
      bar(n);
      break;
    case LineEnding::Slash:
      bar({0.7071067811865476 * (-u.x - u.y), 0.7071067811865476 * (u.x - u.y)});
      break;
    case LineEnding::Square:
      content += fmt::format("{} {} {} {} re h B\n", fmt_num(tip.x - t), fmt_num(tip.y - t), fmt_num(m), fmt_num(m));
      break;
    case LineEnding::Circle:
      content += ellipse_path(tip.x - t, tip.y - t, tip.x + t, tip.y + t);
      content += "B\n";
      break;
    case LineEnding::Diamond:
      content += fmt::format("{} m {} l {} l {} l h B\n", point_pair(plus(tip, t, u)), point_pair(plus(tip, t, n)),
                             point_pair(plus(tip, -t, u)), point_pair(plus(tip, -t, n)));
      break;
    case LineEnding::OpenArrow:
      arrow(u, false);
      break;
    case LineEnding::ClosedArrow:
      arrow(u, true);
      break;
    case LineEnding::ROpenArrow:
      arrow({-u.x, -u.y}, false);
      break;
    case LineEnding::RClosedArrow:
      arrow({-u.x, -u.y}, true);
      break;
    default:
      break;
  }
  return true;
}

LineGeometry line_geometry(const cos::Dictionary& dict, Point a, Point b, double width) {
  LineGeometry plain;
  plain.start = a;
  plain.end = b;
  plain.segments.push_back({a, b});

  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (!std::isnormal(length)) return plain;
  const Point o{(b.x - a.x) / length, (b.y - a.y) / length};
  const Point v{-o.y, o.x};

  LineGeometry g;
  g.start = a;
  g.end = b;
  const cos::Object* ll_entry = dict.get("LL");
  const std::optional<double> ll_read = ll_entry ? ll_entry->as_number() : std::nullopt;
  if (ll_read && std::isfinite(*ll_read) && clamp_offset(*ll_read) != 0) {
    const double ll = clamp_offset(*ll_read);
    auto offset = [&](std::string_view key) {
      const cos::Object* e = dict.get(key);
      const std::optional<double> x = e ? e->as_number() : std::nullopt;
      return x && std::isfinite(*x) ? *x : 0.0;
    };
    const double llo = std::clamp(offset("LLO"), 0.0, kMaxLineOffset);
    const double lle = std::max(clamp_offset(offset("LLE")), 0.0);
    const Point d = ll > 0 ? v : Point{-v.x, -v.y};
    const double shift = std::fabs(ll) + llo;
    g.start = plus(a, shift, d);
    g.end = plus(b, shift, d);
    g.leaders.push_back({plus(a, llo, d), plus(a, shift + lle, d)});
    g.leaders.push_back({plus(b, llo, d), plus(b, shift + lle, d)});
  }

  std::optional<std::string> text = caption_text(dict);
  if (!text) {
    g.segments.push_back({g.start, g.end});
  } else {
    const double cw = fonts::helvetica_width(*text, kCaptionSize);
    const bool forwards = o.x > 0 || (o.x == 0 && o.y >= 0) || std::isnan(o.x);
    const Point p = forwards ? o : Point{-o.x, -o.y};
    double h = 0, vv = 0;
    if (const cos::Object* co = dict.get("CO"); co && co->as_array() && co->as_array()->size() == 2) {
      const auto h0 = (*co->as_array())[0].as_number(), v0 = (*co->as_array())[1].as_number();
      if (h0 && v0) {
        h = std::isfinite(*h0) ? clamp_offset(*h0) : 0;
        vv = std::isfinite(*v0) ? clamp_offset(*v0) : 0;
      }
    }
    const cos::Object* cp = dict.get("CP");
    const bool top = cp && cp->is_name("Top");
    const double dc = (o.x * p.x + o.y * p.y) * h + length / 2;
    const Point c = plus(g.start, dc, o);
    const double q = (top ? std::fmax(width, 0.0) * 0.5 + 2 : -3.5) + vv;
    const Point x = plus(c, -cw / 2, p);
    const Point e{x.x - q * p.y, x.y + q * p.x};
    g.caption = LineCaption{std::move(*text), {p.x, p.y, -p.y, p.x, e.x, e.y}};
    if (!top && std::fabs(vv) < 5) {
      const double gap = cw / 2 + 2;
      const double s1 = std::min(length, std::max(0.0, dc - gap));
      const double s2 = std::min(length, std::max(0.0, dc + gap));
      if (s1 > 0) g.segments.push_back({g.start, plus(g.start, s1, o)});
      if (length > s2) g.segments.push_back({plus(g.start, s2, o), plus(g.start, length, o)});
    } else {
      g.segments.push_back({g.start, g.end});
      if (!top) {
        const double z = vv >= 5 ? vv - 4 : vv + 4;
        g.caption_leader = LineSegment{c, plus(c, z, {-p.y, p.x})};
      }
    }
  }

  bool ok = finite(g.start) && finite(g.end);
  for (const auto& s : g.segments) ok = ok && finite(s);
  for (const auto& s : g.leaders) ok = ok && finite(s);
  if (g.caption_leader) ok = ok && finite(*g.caption_leader);
  if (g.caption)
    for (double m : g.caption->matrix) ok = ok && std::isfinite(m);
  return ok ? g : plain;
}

}  // namespace quillet::annot::appearance
