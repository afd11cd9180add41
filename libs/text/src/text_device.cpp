// The text device's bookkeeping: glyph geometry, marked-content exclusions,
// replacement-text spans and their repair.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "cos/text.hpp"
#include "text/text_device.hpp"
#include "text_unicode.hpp"

namespace quillet::text {

using interpreter::Affine;
using interpreter::DrawMode;
using interpreter::DrawnGlyph;

namespace {

// Items a page's list starts with room for.
constexpr size_t kFirstItemCapacity = 1024;

bool text_debug() {
  static const bool on = std::getenv("QUILLET_TEXT_DEBUG") != nullptr;
  return on;
}

// m1 then m2.
Affine concat(const Affine& m1, const Affine& m2) {
  return {m1.a * m2.a + m1.b * m2.c, m1.a * m2.b + m1.b * m2.d,        m1.c * m2.a + m1.d * m2.c,
          m1.c * m2.b + m1.d * m2.d, m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

std::string matrix_text(const Affine& m) { return fmt::format("[{} {} {} {} {} {}]", m.a, m.b, m.c, m.d, m.e, m.f); }

bool is_table_tag(std::string_view tag) {
  return tag == "TD" || tag == "TH" || tag == "TR" || tag == "Table" || tag == "THead" || tag == "TBody" ||
         tag == "TFoot";
}

void set_box_from_quad(TextItem& it) {
  const float* q = it.quad;
  it.bbox = {std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}), std::max({q[0], q[2], q[4], q[6]}),
             std::max({q[1], q[3], q[5], q[7]})};
}

// What a glyph's transforms give, but for its origin. The glyphs of a text
// run share them: the last answer of the thread is kept, keyed by the very
// bits it was worked out from, so it holds for any device.
struct Frame {
  double glyph[4] = {}, display[4] = {};
  bool vertical = false;
  bool valid = false;
  double m[4] = {};  // the combined transform's a, b, c, d
  double direction[2] = {1, 0};
  float direction32[2] = {1, 0};
  uint8_t quarter = 0;
};
thread_local Frame t_frame;

}  // namespace

void TextDevice::draw_glyph(const DrawnGlyph& g) {
  if (skipping_ || (exclusions_.exclude_figures && g.mode == DrawMode::Invisible)) {
    if (span_text_) span_tainted_ = true;
    return;
  }
  const Affine& gt = g.glyph_transform;
  const Affine& dt = g.transform;
  const char* kind = g.type3 ? "t3" : "ol";
  if (!g.text) {
    if (!span_text_) {
      if (text_debug())
        std::fputs(fmt::format("NOUNICODE {} {}\n", kind, matrix_text(concat(gt, dt))).c_str(), stderr);
      return;
    }
  } else if (!span_text_ && !has_printable(*g.text)) {
    return;
  }
  if (text_debug()) {
    std::fputs(fmt::format("{} {:?} transform={} glyph_transform={}\n", kind, g.text.value_or(""),
                           matrix_text(g.transform), matrix_text(g.glyph_transform))
                   .c_str(),
               stderr);
  }
  // The combined transform as concat(gt, dt) computes it; its linear part
  // and the writing direction are taken from the last glyph when both
  // transforms' linear parts and the writing mode are the same bits.
  Frame& f = t_frame;
  const double lin_g[4] = {gt.a, gt.b, gt.c, gt.d}, lin_d[4] = {dt.a, dt.b, dt.c, dt.d};
  if (!f.valid || f.vertical != g.vertical || std::memcmp(f.glyph, lin_g, sizeof lin_g) != 0 ||
      std::memcmp(f.display, lin_d, sizeof lin_d) != 0) {
    std::memcpy(f.glyph, lin_g, sizeof lin_g);
    std::memcpy(f.display, lin_d, sizeof lin_d);
    f.vertical = g.vertical;
    f.valid = true;
    const Affine full = concat(gt, dt);
    f.m[0] = full.a;
    f.m[1] = full.b;
    f.m[2] = full.c;
    f.m[3] = full.d;
    const double vx = g.vertical ? -full.c : full.a;
    const double vy = g.vertical ? -full.d : full.b;
    // Level text needs no hypot: its length is the one component (exactly
    // what hypot gives), and most text is level.
    const double len = vy == 0 ? std::fabs(vx) : std::hypot(vx, vy);
    f.direction[0] = 1;
    f.direction[1] = 0;
    if (std::isfinite(len) && len > 0) {
      f.direction[0] = vx / len;
      f.direction[1] = vy / len;
    }
    f.direction32[0] = static_cast<float>(f.direction[0]);
    f.direction32[1] = static_cast<float>(f.direction[1]);
    f.quarter = quarter_of(f.direction[0], f.direction[1]);
  }
  const double ma = f.m[0], mb = f.m[1], mc = f.m[2], md = f.m[3];
  const double me = gt.e * dt.a + gt.f * dt.c + dt.e;
  const double mf = gt.e * dt.b + gt.f * dt.d + dt.f;
  const double adv = g.advance;
  float quad[8];
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // Corner k of the glyph's box at (cx, cy) in glyph space; false when it
  // is not finite. The corners are spelt out, not read from a table built
  // on every glyph.
  auto corner = [&](int k, double cx, double cy) {
    double px = cx * ma + cy * mc + me;
    double py = cx * mb + cy * md + mf;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    x0 = std::min(x0, px);
    x1 = std::max(x1, px);
    y0 = std::min(y0, py);
    y1 = std::max(y1, py);
    quad[2 * k] = static_cast<float>(px);
    quad[2 * k + 1] = static_cast<float>(py);
    return true;
  };
  const bool finite = g.vertical
                          ? corner(0, 0, 800) && corner(1, 0, -200) && corner(2, adv, -200) && corner(3, adv, 800)
                          : corner(0, 0, -200) && corner(1, adv, -200) && corner(2, adv, 800) && corner(3, 0, 800);
  if (!finite) return;
  if (x1 - x0 > kMaxGlyphExtent || y1 - y0 > kMaxGlyphExtent) return;
  // Made in place: a page has thousands of items and no use for moves.
  std::vector<TextItem>& list = span_text_ ? span_glyphs_ : items_;
  if (list.capacity() == 0 && !span_text_) list.reserve(kFirstItemCapacity);
  // Every member given: an item made empty first is zeroed before it is
  // written, which costs more than the writing.
  list.push_back(TextItem{{f.direction[0], f.direction[1]},
                          f.quarter,
                          g.text ? std::string(*g.text) : std::string(),
                          {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)},
                          {quad[0], quad[1], quad[2], quad[3], quad[4], quad[5], quad[6], quad[7]},
                          {f.direction32[0], f.direction32[1]}});
}

void TextDevice::begin_marked_content(std::string_view tag, std::optional<int32_t> mcid,
                                      std::optional<uint32_t> optional_content_group) {
  if (depth_ < UINT64_MAX) ++depth_;
  if (skipping_) return;
  const TextExclusions& x = exclusions_;
  if ((x.exclude_tables && is_table_tag(tag)) || (x.exclude_code && tag == "Code") ||
      (x.exclude_figures && tag == "Figure") || (mcid && !x.mcids.empty() && x.mcids.contains(*mcid)) ||
      (optional_content_group && x.hidden_layers.contains(*optional_content_group))) {
    skipping_ = true;
    skip_depth_ = depth_;
  }
}

void TextDevice::begin_actual_text(std::string_view bytes) {
  if (span_text_ || skipping_) return;
  span_text_ = cos::decode_text_string(bytes);
  span_depth_ = depth_;
  span_glyphs_.clear();
  span_tainted_ = false;
}

void TextDevice::end_marked_content() {
  if (span_text_ && depth_ == span_depth_) flush_run();
  if (skipping_ && depth_ == skip_depth_) skipping_ = false;
  if (depth_ > 0) --depth_;
}

void TextDevice::flush_run() {
  if (!span_text_) return;
  std::string text = std::move(*span_text_);
  span_text_.reset();
  std::vector<TextItem> glyphs = std::move(span_glyphs_);
  span_glyphs_.clear();
  if (span_tainted_) {
    span_tainted_ = false;
    if (!glyphs.empty()) mixed_span_ = true;
    return;
  }
  std::optional<TextItem> merged = merge_glyph_run(glyphs, text);
  if (!merged) {
    for (TextItem& g : glyphs)
      if (has_printable(g.text)) items_.push_back(std::move(g));
    return;
  }
  ReplacementSpan span;
  for (const TextItem& g : glyphs)
    if (has_printable(g.text)) span.pieces.push_back({g.text, g.bbox});
  if (has_printable(text)) {
    span.merged = true;
    span.merged_index = items_.size();
    items_.push_back(std::move(*merged));
  }
  span.text = std::move(text);
  spans_.push_back(std::move(span));
}

std::optional<TextItem> merge_glyph_run(std::vector<TextItem> glyphs, std::string text) {
  if (glyphs.empty()) return std::nullopt;
  const double dx = glyphs[0].direction[0], dy = glyphs[0].direction[1];
  for (const TextItem& g : glyphs) {
    double ex = g.direction[0], ey = g.direction[1];
    if (!(dx * ex + dy * ey > 0) || !(std::fabs(dx * ey - dy * ex) <= 0.15)) return std::nullopt;
  }
  auto along = [&](double x, double y) { return dx * x + dy * y; };
  auto across = [&](double x, double y) { return dx * y - dy * x; };
  double m = INFINITY, o = -INFINITY, amin = INFINITY, amax = -INFINITY;
  for (const TextItem& g : glyphs) {
    for (int k = 0; k < 4; ++k) {
      double a = along(g.quad[2 * k], g.quad[2 * k + 1]);
      double c = across(g.quad[2 * k], g.quad[2 * k + 1]);
      m = std::fmin(m, a);
      o = std::fmax(o, a);
      amin = std::fmin(amin, c);
      amax = std::fmax(amax, c);
    }
  }
  const float* q0 = glyphs[0].quad;
  double h0 = across(q0[0], q0[1]) - across(q0[6], q0[7]);
  if (!std::isfinite(m) || !std::isfinite(o) || !std::isfinite(amin) || !std::isfinite(amax) ||
      amax - amin > 2 * std::fabs(h0))
    return std::nullopt;
  double l = h0 >= 0 ? amax : amin;
  double u = h0 >= 0 ? amin : amax;
  const double nx = -dy, ny = dx;
  TextItem out;
  out.direction[0] = dx;
  out.direction[1] = dy;
  out.quarter = glyphs[0].quarter;
  out.direction32[0] = glyphs[0].direction32[0];
  out.direction32[1] = glyphs[0].direction32[1];
  out.text = std::move(text);
  const double pts[4][2] = {{m, l}, {o, l}, {o, u}, {m, u}};
  for (int k = 0; k < 4; ++k) {
    out.quad[2 * k] = static_cast<float>(pts[k][0] * dx + pts[k][1] * nx);
    out.quad[2 * k + 1] = static_cast<float>(pts[k][0] * dy + pts[k][1] * ny);
  }
  set_box_from_quad(out);
  return out;
}

void TextDevice::repair_spans() {
  const uint64_t count = items_.size();
  std::vector<uint8_t> covered(count, 0);
  bool any_pieces = false;
  for (const ReplacementSpan& s : spans_) {
    if (s.merged && s.merged_index < count) covered[s.merged_index] = 1;
    any_pieces = any_pieces || !s.pieces.empty();
  }
  if (!any_pieces) return;
  struct CellHash {
    size_t operator()(const std::pair<int64_t, int64_t>& c) const noexcept {
      return std::hash<int64_t>()(c.first * 0x9E3779B97F4A7C15ll ^ c.second);
    }
  };
  auto cell_of = [](float v) -> std::optional<int64_t> {
    double c = std::floor(double(v) / kSpanRepairCell);
    if (!std::isfinite(c) || std::fabs(c) > 1e15) return std::nullopt;
    return static_cast<int64_t>(c);
  };
  std::unordered_map<std::pair<int64_t, int64_t>, std::vector<uint64_t>, CellHash> grid;
  for (uint64_t i = 0; i < count; ++i) {
    if (covered[i]) continue;
    auto cx = cell_of(items_[i].bbox.x0), cy = cell_of(items_[i].bbox.y0);
    if (cx && cy) grid[{*cx, *cy}].push_back(i);
  }
  struct Match {
    uint64_t start, end;
    size_t span;
  };
  std::vector<Match> matches;
  uint64_t budget = kSpanRepairWorkBudget;
  auto spend = [&](uint64_t units) {
    if (budget < units) {
      budget = 0;
      return false;
    }
    budget -= units;
    return true;
  };
  auto piece_tol = [](const SpanPiece& p) { return 0.2f * std::fmax(p.bbox.y1 - p.bbox.y0, 0.1f); };
  bool out_of_work = false;
  for (size_t si = 0; si < spans_.size() && !out_of_work; ++si) {
    const auto& pieces = spans_[si].pieces;
    const uint64_t n = pieces.size();
    if (n == 0) continue;
    const SpanPiece& first = pieces[0];
    float tol = piece_tol(first);
    auto cx0 = cell_of(first.bbox.x0 - tol), cx1 = cell_of(first.bbox.x0 + tol);
    auto cy0 = cell_of(first.bbox.y0 - tol), cy1 = cell_of(first.bbox.y0 + tol);
    if (!cx0 || !cx1 || !cy0 || !cy1) continue;
    if (double(*cx1 - *cx0 + 1) * double(*cy1 - *cy0 + 1) > double(kSpanRepairMaxCells)) continue;
    for (int64_t cx = *cx0; cx <= *cx1 && !out_of_work; ++cx) {
      for (int64_t cy = *cy0; cy <= *cy1 && !out_of_work; ++cy) {
        if (!spend(1)) {
          out_of_work = true;
          break;
        }
        auto it = grid.find({cx, cy});
        if (it == grid.end()) continue;
        for (uint64_t s : it->second) {
          if (!spend(2 * n + 1)) {
            out_of_work = true;
            break;
          }
          if (s + n > count) continue;
          bool ok = true;
          for (uint64_t i = 0; i < n && ok; ++i) {
            const TextItem& item = items_[s + i];
            float t = piece_tol(pieces[i]);
            ok = !covered[s + i] && item.text == pieces[i].text && std::fabs(item.bbox.x0 - pieces[i].bbox.x0) < t &&
                 std::fabs(item.bbox.y0 - pieces[i].bbox.y0) < t;
          }
          if (!ok) continue;
          for (uint64_t i = 0; i < n; ++i) covered[s + i] = 1;
          matches.push_back({s, s + n, si});
        }
      }
    }
  }
  if (matches.empty()) return;
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.start < b.start; });
  std::vector<TextItem> rebuilt;
  rebuilt.reserve(count);
  uint64_t text_budget = kSpanRepairTextBudget;
  uint64_t next = 0;
  for (const Match& mt : matches) {
    for (; next < mt.start; ++next) rebuilt.push_back(std::move(items_[next]));
    const std::string& text = spans_[mt.span].text;
    auto keep = [&] {
      for (uint64_t i = mt.start; i < mt.end; ++i) rebuilt.push_back(std::move(items_[i]));
    };
    if (text.size() > text_budget) {
      keep();
    } else {
      text_budget -= text.size();
      if (has_printable(text)) {
        std::vector<TextItem> run(std::make_move_iterator(items_.begin() + static_cast<ptrdiff_t>(mt.start)),
                                  std::make_move_iterator(items_.begin() + static_cast<ptrdiff_t>(mt.end)));
        if (auto merged = merge_glyph_run(run, text)) {
          rebuilt.push_back(std::move(*merged));
        } else {
          for (TextItem& r : run) rebuilt.push_back(std::move(r));
        }
      }
    }
    next = mt.end;
  }
  for (; next < count; ++next) rebuilt.push_back(std::move(items_[next]));
  items_ = std::move(rebuilt);
}

}  // namespace quillet::text
