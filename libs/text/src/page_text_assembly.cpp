// From the collected items of a page to its PageText: orientation groups,
// their reading frames, their order on the page.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "layout_internal.hpp"
#include "text/layout.hpp"
#include "text_diacritics.hpp"
#include "text_unicode.hpp"

namespace quillet::text {
namespace {

constexpr uint64_t kNoRank = std::numeric_limits<uint64_t>::max();
// Beyond this slope (about 8.6 degrees) a direction is off every axis.
constexpr double kAxisSlope = 0.15;

struct Dir {
  double x, y;
};

double along(Dir d, double x, double y) { return d.x * x + d.y * y; }
double across(Dir d, double x, double y) { return d.x * y - d.y * x; }
double dot(Dir a, Dir b) { return a.x * b.x + a.y * b.y; }
double cross(Dir a, Dir b) { return a.x * b.y - a.y * b.x; }
Dir dir_of(const TextItem& it) { return {it.direction[0], it.direction[1]}; }

bool sloped(const TextItem& it) {
  return std::fabs(it.direction[0]) > kAxisSlope && std::fabs(it.direction[1]) > kAxisSlope;
}

double nan_min(double a, double b) { return std::fmin(a, b); }
double nan_max(double a, double b) { return std::fmax(a, b); }

// Least and greatest across value of the four quad points (NaN skipped).
std::pair<double, double> across_extent(const TextItem& it, Dir d) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int k = 0; k < 4; ++k) {
    double v = across(d, it.quad[2 * k], it.quad[2 * k + 1]);
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

// Along positions of the start edge (p0, p3) and the end edge (p1, p2).
std::pair<double, double> edge_positions(const TextItem& it, Dir d) {
  const float* q = it.quad;
  double start = (along(d, q[0], q[1]) + along(d, q[6], q[7])) / 2;
  double end = (along(d, q[2], q[3]) + along(d, q[4], q[5])) / 2;
  return {start, end};
}

// Item b continues item a on a curved or straight line.
bool continues(const TextItem& a, const TextItem& b) {
  Dir da = dir_of(a), db = dir_of(b);
  if (!(std::fabs(cross(da, db)) < dot(da, db))) return false;
  auto [a_lo, a_hi] = across_extent(a, da);
  auto [b_lo, b_hi] = across_extent(b, db);
  double h = nan_max(nan_min(a_hi - a_lo, b_hi - b_lo), 0.1);
  auto [ab_lo, ab_hi] = across_extent(b, da);
  double centre_a = (a_lo + a_hi) / 2, centre_b = (ab_lo + ab_hi) / 2;
  if (!(std::fabs(centre_a - centre_b) < h / 2)) return false;
  auto [as, ae] = edge_positions(a, da);
  auto [bs, be] = edge_positions(b, da);
  double start_a = std::min(as, ae), end_a = std::max(as, ae);
  double start_b = std::min(bs, be);
  return start_b - end_a < 3 * h && start_b > start_a - 2 * h;
}

bool differs(Dir d, Dir e) { return dot(d, e) <= 0 || std::fabs(cross(d, e)) > kAxisSlope; }

Rect quarter_rect(const Rect& b, uint8_t quarter, float w, float h) {
  switch (quarter) {
    case 1:
      return {b.y0, w - b.x1, b.y1, w - b.x0};
    case 2:
      return {w - b.x1, h - b.y1, w - b.x0, h - b.y0};
    case 3:
      return {h - b.y1, b.x0, h - b.y0, b.x1};
    default:
      return b;
  }
}

uint64_t least_rank(std::span<const uint64_t> items, const std::vector<uint64_t>& rank) {
  uint64_t r = kNoRank;
  for (uint64_t i : items)
    if (i < rank.size()) r = std::min(r, rank[i]);
  return r;
}

// layout_group with the reading-frame rectangle of `group[j]` given by
// rect_of(j, item).
template <class RectOf>
TextGroup layout_group_with(const std::vector<TextItem>& items, const std::vector<uint64_t>& group, size_t count,
                            RectOf rect_of, GroupKind kind, uint8_t quarter) {
  TextGroup out;
  out.kind = kind;
  out.quarter = quarter;
  out.top = std::numeric_limits<float>::infinity();
  std::vector<GlyphRef> entries;
  std::vector<uint64_t> entry_item;
  entries.reserve(count);
  entry_item.reserve(count);
  for (size_t j = 0; j < count; ++j) {
    uint64_t i = group[j];
    if (i >= items.size()) continue;
    const TextItem& it = items[i];
    if (!std::isnan(it.bbox.y0)) out.top = std::fmin(out.top, it.bbox.y0);
    entries.push_back(GlyphRef{&it.text, rect_of(j, it)});
    entry_item.push_back(i);
  }
  LayoutOrder order = layout_glyph_refs(entries);
  // The layout's lists become the group's, entry positions turned into
  // item indices in place.
  out.order = std::move(order.order);
  out.lines = std::move(order.lines);
  out.space_before = std::move(order.space_before);
  const size_t n = std::min({out.order.size(), out.lines.size(), out.space_before.size()});
  size_t w = 0;
  for (size_t k = 0; k < n; ++k) {
    if (out.order[k] >= entry_item.size()) continue;
    out.order[w] = entry_item[out.order[k]];
    out.lines[w] = out.lines[k];
    out.space_before[w] = out.space_before[k];
    ++w;
  }
  out.order.resize(w);
  out.lines.resize(w);
  out.space_before.resize(w);
  return out;
}

}  // namespace

TextGroup layout_group(const std::vector<TextItem>& items, const std::vector<uint64_t>& group,
                       const std::vector<Rect>& rects, GroupKind kind, uint8_t quarter) {
  return layout_group_with(
      items, group, std::min(group.size(), rects.size()), [&](size_t j, const TextItem&) { return rects[j]; }, kind,
      quarter);
}

std::optional<TextGroup> layout_quarter_bucket(const std::vector<TextItem>& items, const std::vector<uint64_t>& bucket,
                                               uint8_t quarter, float width, float height) {
  if (bucket.empty()) return std::nullopt;
  // The rectangles are made as the entries are: no list of them.
  return layout_group_with(
      items, bucket, bucket.size(),
      [&](size_t, const TextItem& it) { return quarter_rect(it.bbox, quarter, width, height); }, GroupKind::Quarter,
      quarter);
}

std::vector<TextGroup> layout_quarter_groups(const std::vector<uint64_t> (&buckets)[4],
                                             const std::vector<TextItem>& items, float width, float height) {
  std::vector<TextGroup> groups;
  groups.reserve(4);
  for (uint8_t q = 0; q < 4; ++q)
    if (auto g = layout_quarter_bucket(items, buckets[q], q, width, height)) groups.push_back(std::move(*g));
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TextGroup& a, const TextGroup& b) { return total_less(a.top, b.top); });
  return groups;
}

void layout_direction_group(const std::vector<TextItem>& items, const std::vector<uint64_t>& group,
                            const std::optional<std::pair<double, double>>& direction, std::vector<TextGroup>& out) {
  std::vector<Rect> rects;
  rects.reserve(group.size());
  if (direction) {
    Dir d{direction->first, direction->second};
    for (uint64_t i : group) {
      if (i >= items.size()) {
        rects.push_back({});
        continue;
      }
      auto [a, b] = edge_positions(items[i], d);
      auto [lo, hi] = across_extent(items[i], d);
      double x0 = std::isnan(b) ? a : std::min(a, b);
      double x1 = std::isnan(b) ? a : std::max(a, b);
      rects.push_back({float(x0), float(lo), float(x1), float(hi)});
    }
  } else {
    // A curved line is laid flat: each item keeps its own length and
    // height and follows the previous one as measured along its direction.
    double offset = 0, baseline = 0;
    const TextItem* prev = nullptr;
    for (uint64_t i : group) {
      if (i >= items.size()) {
        rects.push_back({});
        continue;
      }
      const TextItem& it = items[i];
      Dir own = dir_of(it);
      auto [s, e] = edge_positions(it, own);
      double width = std::fabs(e - s);
      auto [lo, hi] = across_extent(it, own);
      double half = (hi - lo) / 2;
      if (prev) {
        Dir dp = dir_of(*prev);
        auto [gs, ge] = edge_positions(it, dp);
        auto [ps, pe] = edge_positions(*prev, dp);
        offset += std::min(gs, ge) - std::min(ps, pe);
        auto [glo, ghi] = across_extent(it, dp);
        auto [plo, phi] = across_extent(*prev, dp);
        baseline += (glo + ghi) / 2 - (plo + phi) / 2;
      }
      rects.push_back({float(offset), float(baseline - half), float(offset + width), float(baseline + half)});
      prev = &it;
    }
  }
  out.push_back(layout_group(items, group, rects, GroupKind::Direction, 0));
}

void append_group(PageText& page, std::vector<std::optional<TextGlyph>>& unplaced, const std::vector<uint64_t>& order,
                  const std::vector<uint32_t>& lines, const std::vector<uint8_t>& space_before) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  uint32_t base = page.lines.empty() ? 0 : (page.lines.back() == kMax ? kMax : page.lines.back() + 1);
  size_t n = std::min({order.size(), lines.size(), space_before.size()});
  for (size_t k = 0; k < n; ++k) {
    uint64_t i = order[k];
    if (i >= unplaced.size() || !unplaced[i]) continue;
    page.glyphs.push_back(std::move(*unplaced[i]));
    unplaced[i].reset();
    uint64_t line = uint64_t{base} + lines[k];
    page.lines.push_back(line > kMax ? kMax : static_cast<uint32_t>(line));
    page.space_before.push_back(space_before[k]);
  }
}

namespace {

// append_group over the items themselves: each item becomes a glyph when it
// is placed, and `placed` marks it so. Without `lines` every entry is on
// the group's first line (one line of a group is placed at a time).
void append_items(PageText& page, const std::vector<TextItem>& items, std::vector<uint8_t>& placed,
                  std::span<const uint64_t> order, const std::vector<uint32_t>* lines,
                  std::span<const uint8_t> space_before) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  uint32_t base = page.lines.empty() ? 0 : (page.lines.back() == kMax ? kMax : page.lines.back() + 1);
  size_t n = std::min(order.size(), space_before.size());
  if (lines) n = std::min(n, lines->size());
  for (size_t k = 0; k < n; ++k) {
    uint64_t i = order[k];
    if (i >= placed.size() || placed[i]) continue;
    placed[i] = 1;
    const TextItem& it = items[i];
    TextGlyph& g = page.glyphs.emplace_back();
    g.text = it.text;
    g.bbox = it.bbox;
    std::copy(std::begin(it.quad), std::end(it.quad), g.quad);
    g.direction[0] = it.direction32[0];
    g.direction[1] = it.direction32[1];
    uint64_t line = uint64_t{base} + (lines ? (*lines)[k] : 0);
    page.lines.push_back(line > kMax ? kMax : static_cast<uint32_t>(line));
    page.space_before.push_back(space_before[k]);
  }
}

}  // namespace

PageText assemble_page_text(const std::vector<TextItem>& items, float width, float height) {
  const size_t n = items.size();
  // Most pages have no sloped item: their quarter buckets are filled in the
  // pass that finds none, and the passes below have nothing to do.
  std::vector<uint64_t> buckets[4];
  buckets[0].reserve(n);
  bool any_sloped_item = false;
  for (size_t i = 0; i < n; ++i) {
    if (sloped(items[i])) {
      any_sloped_item = true;
      break;
    }
    buckets[items[i].quarter & 3].push_back(i);
  }
  if (any_sloped_item)
    for (auto& b : buckets) b.clear();
  // Curved lines: runs of items each continuing the one before, holding a
  // sloped item and a change of direction.
  std::vector<std::vector<uint64_t>> curves;
  std::vector<uint8_t> in_curve(any_sloped_item ? n : 0, 0);
  for (size_t start = 0; any_sloped_item && start < n;) {
    size_t end = start + 1;
    while (end < n && continues(items[end - 1], items[end])) ++end;
    bool any_sloped = false, turns = false;
    Dir d = dir_of(items[start]);
    for (size_t i = start; i < end; ++i) {
      any_sloped = any_sloped || sloped(items[i]);
      turns = turns || differs(d, dir_of(items[i]));
    }
    if (any_sloped && turns) {
      std::vector<uint64_t> run;
      for (size_t i = start; i < end; ++i) {
        run.push_back(i);
        in_curve[i] = 1;
      }
      curves.push_back(std::move(run));
    }
    start = end;
  }
  // Clusters of sloped items sharing a direction; quarter buckets for the rest.
  std::vector<std::pair<Dir, std::vector<uint64_t>>> clusters;
  for (size_t i = 0; any_sloped_item && i < n; ++i) {
    if (in_curve[i]) continue;
    if (sloped(items[i])) {
      Dir d = dir_of(items[i]);
      auto it = std::find_if(clusters.begin(), clusters.end(), [&](const auto& c) {
        return dot(c.first, d) > 0 && std::fabs(cross(c.first, d)) <= kAxisSlope;
      });
      if (it == clusters.end())
        clusters.push_back({d, {i}});
      else
        it->second.push_back(i);
    } else {
      buckets[items[i].quarter & 3].push_back(i);
    }
  }
  std::vector<TextGroup> quarter_groups = layout_quarter_groups(buckets, items, width, height);
  std::vector<TextGroup> direction_groups;
  for (const auto& c : curves) layout_direction_group(items, c, std::nullopt, direction_groups);
  for (const auto& [d, members] : clusters)
    layout_direction_group(items, members, std::make_pair(d.x, d.y), direction_groups);

  // Sloped and curved text is slotted in where a plain reading of the page,
  // with every item in its quarter, would have put it.
  std::vector<uint64_t> rank;
  if (!direction_groups.empty()) {
    std::vector<uint64_t> all[4];
    for (size_t i = 0; i < n; ++i) all[items[i].quarter & 3].push_back(i);
    rank.assign(n, kNoRank);
    uint64_t k = 0;
    for (const TextGroup& g : layout_quarter_groups(all, items, width, height))
      for (uint64_t i : g.order)
        if (i < n) rank[i] = k++;
    std::vector<uint64_t> least(direction_groups.size());
    for (size_t g = 0; g < direction_groups.size(); ++g) least[g] = least_rank(direction_groups[g].order, rank);
    std::vector<size_t> idx(direction_groups.size());
    for (size_t g = 0; g < idx.size(); ++g) idx[g] = g;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return least[a] < least[b]; });
    std::vector<TextGroup> sorted;
    for (size_t g : idx) sorted.push_back(std::move(direction_groups[g]));
    direction_groups = std::move(sorted);
  }

  std::vector<uint8_t> placed(n, 0);
  PageText page;
  page.glyphs.reserve(n);
  page.lines.reserve(n);
  page.space_before.reserve(n);
  size_t next_direction = 0;
  for (const TextGroup& g : quarter_groups) {
    size_t count = std::min({g.order.size(), g.lines.size(), g.space_before.size()});
    for (size_t s = 0; s < count;) {
      size_t e = s + 1;
      while (e < count && g.lines[e] == g.lines[s]) ++e;
      const std::span<const uint64_t> line_items(g.order.data() + s, e - s);
      if (!direction_groups.empty()) {
        uint64_t r = least_rank(line_items, rank);
        while (next_direction < direction_groups.size() &&
               least_rank(direction_groups[next_direction].order, rank) < r) {
          const TextGroup& d = direction_groups[next_direction++];
          append_items(page, items, placed, d.order, &d.lines, d.space_before);
        }
      }
      append_items(page, items, placed, line_items, nullptr,
                   std::span<const uint8_t>(g.space_before.data() + s, e - s));
      s = e;
    }
  }
  for (; next_direction < direction_groups.size(); ++next_direction) {
    const TextGroup& d = direction_groups[next_direction];
    append_items(page, items, placed, d.order, &d.lines, d.space_before);
  }
  compose_diacritics(page);
  return page;
}

}  // namespace quillet::text
