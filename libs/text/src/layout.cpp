// Reading order of one orientation group of glyphs.
//
// Glyph references below are positions in the retained list, which keeps
// input order. Every float key sorts by IEEE totalOrder and every sort is
// stable, so the result depends only on the input.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include "layout_internal.hpp"
#include "text/layout.hpp"
#include "text_unicode.hpp"

namespace quillet::text {
namespace {

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
// Candidate comparisons per chunk in the duplicate-chunk search.
constexpr int kDuplicateChunkBudget = 32;
// Overlap tests per wide glyph before a line's runs are taken as one group.
constexpr uint64_t kGroupingBudgetPerPair = 16;
// Largest horizontal gap, in line heights, across which two chunks of one
// row join into a line. A column gutter is commonly one em (LaTeX's 10 pt
// at 10 to 12 pt type, about 0.8 to 1 line height): joining across it would
// read two columns row by row, so the gap must stay below that.
constexpr float kChunkJoinGap = 0.75f;
// Smallest widening, in glyph sizes, of a gap over the letter spacing that
// makes a word space. Word spaces are about a quarter to a third of the type
// size, a formula's thin space a sixth.
constexpr float kWordSpace = 0.15f;
// An index or exponent: at most this size of the glyph it follows or
// precedes, its middle moved by more than this share of that size (text of
// a smaller size on the same baseline moves it by less than a tenth).
constexpr float kScriptSize = 0.85f;
constexpr float kScriptShift = 0.15f;
// Gaps a line needs before its tightest one is taken for its letter spacing.
constexpr size_t kLetterSpacingSample = 6;

struct Range {
  uint64_t first = 0;
  uint64_t end = 0;
};

struct Line {
  Range range;
  Rect bbox;
  std::vector<Range> extra;
  float height = 0;
  float extent = 0;  // reach of the chunk from its first glyph's x0
};

struct Block {
  std::vector<size_t> lines;
  Rect bbox;
};

// fmaxf and fminf as the C library computes them (equal operands give the
// second, a NaN operand the other one), inline: the library calls cost a
// share of the layout's time.
// Written without branches: x wins when it is greater (less) or y is NaN.
[[gnu::always_inline]] inline float fmax_f(float x, float y) noexcept { return (x > y) | (y != y) ? x : y; }
[[gnu::always_inline]] inline float fmin_f(float x, float y) noexcept { return (x < y) | (y != y) ? x : y; }

float glyph_height(const Rect& r) { return fmax_f(r.y1 - r.y0, 0.1f); }
float centre_y(const Rect& r) { return (r.y0 + r.y1) / 2; }

[[gnu::always_inline]] inline Rect unite(Rect a, const Rect& b) {
  a.x0 = fmin_f(a.x0, b.x0);
  a.y0 = fmin_f(a.y0, b.y0);
  a.x1 = fmax_f(a.x1, b.x1);
  a.y1 = fmax_f(a.y1, b.y1);
  return a;
}

int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t add_sat(int32_t a, int32_t b) {
  int64_t s = int64_t{a} + b;
  return static_cast<int32_t>(
      std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct ChunkKey {
  uint64_t hash;
  int32_t cx, cy;
  bool operator==(const ChunkKey&) const = default;
};
struct ChunkKeyHash {
  size_t operator()(const ChunkKey& k) const noexcept {
    uint64_t h = k.hash ^ (uint64_t(uint32_t(k.cx)) * 0x9E3779B97F4A7C15ull);
    h ^= uint64_t(uint32_t(k.cy)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// What the word-space and right-to-left tests ask of a glyph's characters,
// read once per glyph.
enum CharFlags : uint8_t {
  kAnyWide = 1,             // an East Asian wide character
  kAnyComplex = 2,          // a complex-script character
  kAllWhitespace = 4,       // whitespace only (or empty)
  kAnyRtl = 8,              // a right-to-left character
  kAnyLetterOrSpace = 16,   // a letter, number or whitespace
};

// The flags of one character, kAllWhitespace meaning it is whitespace.
uint8_t flags_of(char32_t c) noexcept {
  const bool space = is_whitespace(c);
  uint8_t f = space ? kAllWhitespace : 0;
  if (is_east_asian_wide(c)) f |= kAnyWide;
  if (is_complex_script(c)) f |= kAnyComplex;
  if (is_rtl(c)) f |= kAnyRtl;
  if (space || is_letter_or_number(c)) f |= kAnyLetterOrSpace;
  return f;
}

uint8_t char_flags(const std::string& t) noexcept {
  static const auto ascii = [] {
    std::array<uint8_t, 128> table{};
    for (char32_t c = 0; c < 128; ++c) table[c] = flags_of(c);
    return table;
  }();
  uint8_t f = kAllWhitespace;
  size_t pos = 0;
  while (pos < t.size()) {
    const auto byte = static_cast<unsigned char>(t[pos]);
    const uint8_t g = byte < 0x80 ? (++pos, ascii[byte]) : flags_of(next_char(t, pos));
    f = static_cast<uint8_t>(((f | g) & ~kAllWhitespace) | (f & g & kAllWhitespace));
  }
  return f;
}

class Layout {
 public:
  explicit Layout(const std::vector<GlyphRef>& in) : in_(in) {}

  LayoutOrder run() {
    LayoutOrder out;
    if (in_.empty()) return out;
    drop_duplicate_glyphs();
    std::vector<Line> chunks = make_chunks();
    std::vector<Line> lines = drop_duplicate_chunks(std::move(chunks));
    merge_chunks(lines);
    std::vector<size_t> sorted(lines.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return total_less(lines[a].bbox.y0, lines[b].bbox.y0); });
    std::vector<Block> blocks = make_blocks(lines, sorted);
    std::vector<size_t> placed = order_blocks(lines, blocks);
    out.order.reserve(kept_.size());
    out.lines.reserve(kept_.size());
    out.space_before.reserve(kept_.size());
    uint32_t line_no = 0;
    std::vector<uint64_t> order;
    std::vector<uint8_t> spaces;
    for (size_t b : placed) {
      for (size_t li : blocks[b].lines) {
        order_line(lines[li], order, spaces);
        if (order.empty()) continue;
        for (size_t k = 0; k < order.size(); ++k) {
          out.order.push_back(kept_[order[k]].index);
          out.lines.push_back(line_no);
          out.space_before.push_back(spaces[k]);
        }
        ++line_no;
      }
    }
    return out;
  }

 private:
  const Rect& rect(uint64_t pos) const { return kept_[pos].rect; }
  const std::string& text(uint64_t pos) const { return *kept_[pos].text; }
  uint8_t flags(uint64_t pos) const { return kept_[pos].flags; }
  float h(uint64_t pos) const { return kept_[pos].height; }

  // A glyph drawn again at nearly the same place among the four
  // entries before it (fake bold, fill then stroke) is dropped.
  void drop_duplicate_glyphs() {
    const size_t n = in_.size();
    std::vector<uint8_t> retained(n, 0);
    kept_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const Rect& ri = in_[i].rect;
      const float height = glyph_height(ri);
      float hy = 0.2f * height;
      float w = ri.x1 - ri.x0;
      float tol_x = w > 0 ? fmin_f(0.5f * w, hy) : hy;
      bool dup = false;
      for (size_t back = 1; back <= 4 && back <= i; ++back) {
        size_t j = i - back;
        if (!retained[j]) continue;
        const Rect& rj = in_[j].rect;
        // The places first: they rarely match, and the texts live elsewhere.
        if (std::fabs(rj.x0 - ri.x0) < tol_x && std::fabs(rj.y0 - ri.y0) < hy && same_text(*in_[j].text, *in_[i].text)) {
          dup = true;
          break;
        }
      }
      retained[i] = !dup;
      if (!dup) kept_.push_back(Kept{in_[i].text, ri, i, height, char_flags(*in_[i].text)});
    }
  }

  bool same_place(uint64_t a, uint64_t b, float tol) const {
    return std::fabs(rect(a).x0 - rect(b).x0) < tol && std::fabs(rect(a).y0 - rect(b).y0) < tol &&
           same_text(text(a), text(b));
  }

  // The text is being drawn a second time from the chunk's beginning.
  bool starts_over(const Line& chunk, uint64_t g) const {
    uint64_t f = chunk.range.first;
    if (!same_place(f, g, 0.2f * h(g))) return false;
    if (!std::isfinite(chunk.extent) || !(chunk.extent > h(f))) return false;
    if (g + 2 >= kept_.size() || f + 2 >= kept_.size()) return false;
    for (uint64_t k = 1; k <= 2; ++k)
      if (!same_place(f + k, g + k, 0.2f * h(g + k))) return false;
    return true;
  }

  // Consecutive glyphs that continue each other form chunks.
  std::vector<Line> make_chunks() const {
    std::vector<Line> chunks;
    for (uint64_t g = 0; g < kept_.size(); ++g) {
      const Rect& rg = rect(g);
      if (!chunks.empty()) {
        Line& c = chunks.back();
        uint64_t p = c.range.end - 1;
        const Rect& rp = rect(p);
        float hp = h(p), hg = h(g);
        float hmin = fmin_f(hp, hg), hmax = fmax_f(hp, hg);
        float gap = rg.x0 - rp.x1;
        bool joins = gap < 3 * hmin &&
                     std::fabs(centre_y(rg) - centre_y(rp)) < 0.5f * (std::fabs(gap) < hmin ? hmax : hmin) &&
                     rg.x0 > rp.x0 - 2 * hmin && !starts_over(c, g);
        if (joins) {
          c.range.end = g + 1;
          c.bbox = unite(c.bbox, rg);
          c.height = fmax_f(c.height, hg);
          float fx0 = rect(c.range.first).x0;
          c.extent = fmax_f(c.extent, fmax_f(std::fabs(rg.x0 - fx0), std::fabs(rg.x1 - fx0)));
          continue;
        }
      }
      chunks.push_back(Line{{g, g + 1}, rg, {}, h(g), 0});
    }
    return chunks;
  }

  uint64_t chunk_hash(const Line& c) const {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto feed = [&](unsigned char b) {
      hash ^= b;
      hash *= 0x100000001b3ull;
    };
    for (uint64_t p = c.range.first; p < c.range.end; ++p) {
      const std::string& t = text(p);
      // The length in one step: texts "ab" + "c" and "a" + "bc" differ.
      hash = (hash ^ t.size()) * 0x100000001b3ull;
      for (char ch : t) feed(static_cast<unsigned char>(ch));
    }
    return hash;
  }

  // A chunk of two or more glyphs repeating an earlier chunk at
  // nearly the same place is dropped.
  std::vector<Line> drop_duplicate_chunks(std::vector<Line> chunks) const {
    std::vector<Line> kept;
    std::vector<uint64_t> links;
    std::unordered_map<ChunkKey, uint64_t, ChunkKeyHash> newest;
    newest.reserve(chunks.size());
    kept.reserve(chunks.size());
    links.reserve(chunks.size());
    for (Line& c : chunks) {
      uint64_t len = c.range.end - c.range.first;
      if (len < 2) {
        kept.push_back(std::move(c));
        links.push_back(kNone);
        continue;
      }
      float cell = 0.2f * c.height;
      const Rect& r0 = rect(c.range.first);
      int32_t cx = saturate_i32(std::floor(r0.x0 / cell));
      int32_t cy = saturate_i32(std::floor(r0.y0 / cell));
      uint64_t hash = chunk_hash(c);
      int budget = kDuplicateChunkBudget;
      bool dup = false;
      for (int dx = -1; dx <= 1 && !dup && budget > 0; ++dx) {
        for (int dy = -1; dy <= 1 && !dup && budget > 0; ++dy) {
          auto it = newest.find(ChunkKey{hash, add_sat(cx, dx), add_sat(cy, dy)});
          if (it == newest.end()) continue;
          for (uint64_t cand = it->second; cand != kNone && cand < kept.size(); cand = links[cand]) {
            if (budget == 0) break;
            --budget;
            if (same_chunk(kept[cand], c)) {
              dup = true;
              break;
            }
          }
        }
      }
      if (dup) continue;
      uint64_t idx = kept.size();
      auto [it, inserted] = newest.try_emplace(ChunkKey{hash, cx, cy}, idx);
      links.push_back(inserted ? kNone : it->second);
      it->second = idx;
      kept.push_back(std::move(c));
    }
    return kept;
  }

  bool same_chunk(const Line& cand, const Line& probe) const {
    uint64_t len = probe.range.end - probe.range.first;
    if (cand.range.end - cand.range.first != len) return false;
    for (uint64_t k = 0; k < len; ++k) {
      uint64_t q = probe.range.first + k, c = cand.range.first + k;
      float tol = 0.2f * h(q);
      if (!same_text(text(q), text(c)) || !(std::fabs(rect(c).x0 - rect(q).x0) < tol) ||
          !(std::fabs(rect(c).y0 - rect(q).y0) < tol))
        return false;
    }
    return true;
  }

  static bool merges_into(const Line& a, const Line& b) {
    float hmin = fmin_f(a.height, b.height);
    return std::fabs(centre_y(a.bbox) - centre_y(b.bbox)) < 0.3f * hmin && std::fabs(a.height / b.height - 1) < 0.35f &&
           fmax_f(b.bbox.x0 - a.bbox.x1, a.bbox.x0 - b.bbox.x1) < kChunkJoinGap * hmin;
  }

  // Chunks of one line join, always taking the first qualifying pair
  // (A, B) in list order. Lines keep their numbers (list order = number
  // order among live lines); an index by vertical centre finds partners.
  // Rows before the scan position are known to have no qualifying pair, so
  // after a merge only the pairs with the grown line are tested again.
  static void merge_chunks(std::vector<Line>& lines) {
    const size_t n = lines.size();
    std::vector<uint8_t> alive(n, 1);
    std::multimap<float, size_t> by_centre;
    std::vector<std::multimap<float, size_t>::iterator> where(n, by_centre.end());
    auto index = [&](size_t i) {
      float c = centre_y(lines[i].bbox);
      where[i] = std::isnan(c) ? by_centre.end() : by_centre.emplace(c, i);
    };
    auto unindex = [&](size_t i) {
      if (where[i] != by_centre.end()) by_centre.erase(where[i]);
      where[i] = by_centre.end();
    };
    for (size_t i = 0; i < n; ++i) index(i);
    // Smallest live line other than `a` within the centre window of `a`
    // that satisfies pred, below `limit`.
    auto first_partner = [&](size_t a, size_t limit, auto pred) -> size_t {
      float c = centre_y(lines[a].bbox);
      if (std::isnan(c)) return kNone;
      float radius = 0.31f * lines[a].height + 1e-3f;
      size_t best = kNone;
      if (!std::isfinite(radius)) {
        for (size_t i = 0; i < std::min(n, limit); ++i)
          if (alive[i] && i != a && pred(i)) return i;
        return kNone;
      }
      for (auto it = by_centre.lower_bound(c - radius); it != by_centre.end() && it->first <= c + radius; ++it) {
        size_t i = it->second;
        if (i == a || i >= limit || i >= best) continue;
        if (pred(i)) best = i;
      }
      return best;
    };
    auto merge = [&](size_t a, size_t b) {
      Line& la = lines[a];
      Line& lb = lines[b];
      la.bbox = unite(la.bbox, lb.bbox);
      la.height = fmax_f(la.height, lb.height);
      la.extra.push_back(lb.range);
      la.extra.insert(la.extra.end(), lb.extra.begin(), lb.extra.end());
      alive[b] = 0;
      unindex(b);
      unindex(a);
      index(a);
    };
    size_t r = 0;
    while (r < n) {
      if (!alive[r]) {
        ++r;
        continue;
      }
      size_t y = first_partner(r, kNone, [&](size_t i) { return merges_into(lines[r], lines[i]); });
      if (y == kNone) {
        ++r;
        continue;
      }
      merge(r, y);
      size_t a = r;
      for (;;) {
        size_t w = first_partner(a, a, [&](size_t i) { return merges_into(lines[i], lines[a]); });
        if (w == kNone) break;
        merge(w, a);
        a = w;
      }
      r = a;
    }
    std::vector<Line> out;
    for (size_t i = 0; i < n; ++i)
      if (alive[i]) out.push_back(std::move(lines[i]));
    lines = std::move(out);
  }

  // Lines gather into blocks: each joins the first block it continues.
  static std::vector<Block> make_blocks(const std::vector<Line>& lines, const std::vector<size_t>& sorted) {
    std::vector<Block> blocks;
    for (size_t s : sorted) {
      const Line& ls = lines[s];
      bool placed = false;
      for (Block& b : blocks) {
        const Line& last = lines[b.lines.back()];
        float d = ls.bbox.y0 - last.bbox.y1;
        float ws = ls.bbox.x1 - ls.bbox.x0, wb = b.bbox.x1 - b.bbox.x0;
        if (-0.5f * last.height < d && d < 1.1f * fmax_f(last.height, ls.height) &&
            fmin_f(ls.bbox.x1, b.bbox.x1) - fmax_f(ls.bbox.x0, b.bbox.x0) >
                0.3f * fmax_f(fmin_f(ws, wb), 1.0f) &&
            std::fabs(last.height / ls.height - 1) < 0.6f) {
          b.lines.push_back(s);
          b.bbox = unite(b.bbox, ls.bbox);
          placed = true;
          break;
        }
      }
      if (!placed) blocks.push_back(Block{{s}, ls.bbox});
    }
    return blocks;
  }

  // Columns are read top to bottom, a block continuing the one
  // above it when nothing stands between them.
  static std::vector<size_t> order_blocks(const std::vector<Line>& lines, const std::vector<Block>& blocks) {
    std::vector<size_t> remaining(blocks.size());
    std::iota(remaining.begin(), remaining.end(), size_t{0});
    std::vector<size_t> placed;
    auto width = [&](size_t b) { return blocks[b].bbox.x1 - blocks[b].bbox.x0; };
    auto height = [&](size_t b) { return blocks[b].bbox.y1 - blocks[b].bbox.y0; };
    auto smallest = [&](auto qualifies, auto key) -> size_t {
      size_t best = kNone;
      for (size_t pos = 0; pos < remaining.size(); ++pos) {
        size_t b = remaining[pos];
        if (!qualifies(b)) continue;
        if (best == kNone || total_key(key(b)) < total_key(key(remaining[best]))) best = pos;
      }
      return best;
    };
    while (!remaining.empty()) {
      size_t t_pos = smallest([](size_t) { return true; }, [&](size_t b) { return blocks[b].bbox.y0; });
      size_t t = remaining[t_pos];
      size_t chosen = kNone;
      if (!placed.empty()) {
        const Block& p = blocks[placed.back()];
        const Line& lp = lines[p.lines.back()];
        float half = 0.5f * fmax_f(lp.bbox.y1 - lp.bbox.y0, 0.1f);
        float wp = p.bbox.x1 - p.bbox.x0;
        size_t c_pos = smallest(
            [&](size_t c) {
              const Rect& bc = blocks[c].bbox;
              return bc.y0 >= p.bbox.y1 - half && fmin_f(bc.x1, p.bbox.x1) - fmax_f(bc.x0, p.bbox.x0) >
                                                      0.3f * fmax_f(fmin_f(width(c), wp), 1.0f);
            },
            [&](size_t b) { return blocks[b].bbox.y0; });
        if (c_pos != kNone) {
          size_t c = remaining[c_pos];
          const Rect& bc = blocks[c].bbox;
          bool continues = bc.y0 - p.bbox.y1 < 5 * half;
          for (size_t o : remaining) {
            if (!continues) break;
            if (o == c) continue;
            const Rect& bo = blocks[o].bbox;
            if (bo.y0 < bc.y0 && fmin_f(bo.x1, bc.x1) > fmax_f(bo.x0, bc.x0))
              continues = false;
            else if (bo.x1 <= bc.x0 + 1 &&
                     fmin_f(bo.y1, bc.y1) - fmax_f(bo.y0, bc.y0) > 0.5f * fmin_f(height(o), height(c)))
              continues = false;
            else {
              const Rect& fo = lines[blocks[o].lines.front()].bbox;
              const Rect& fc = lines[blocks[c].lines.front()].bbox;
              if (fmin_f(fo.y1, fc.y1) - fmax_f(fo.y0, fc.y0) > 0.3f * fmax_f(fo.y1 - fo.y0, fc.y1 - fc.y0))
                continues = false;
            }
          }
          if (continues) chosen = c_pos;
        }
      }
      if (chosen == kNone) {
        const Rect& bt = blocks[t].bbox;
        size_t r_pos = smallest(
            [&](size_t r) {
              const Rect& br = blocks[r].bbox;
              return br.x1 <= bt.x0 + 1 &&
                     fmin_f(br.y1, bt.y1) - fmax_f(br.y0, bt.y0) > 0.5f * fmin_f(height(r), height(t));
            },
            [&](size_t b) { return blocks[b].bbox.x0; });
        chosen = r_pos != kNone ? r_pos : t_pos;
      }
      placed.push_back(remaining[chosen]);
      remaining.erase(remaining.begin() + static_cast<ptrdiff_t>(chosen));
    }
    return placed;
  }

  bool x0_less(uint64_t a, uint64_t b) const {
    int32_t ka = total_key(rect(a).x0), kb = total_key(rect(b).x0);
    return ka != kb ? ka < kb : a < b;
  }

  // The glyphs of one line from left to right. `breaks` receives
  // glyphs that start a run lying left of the runs before it.
  std::vector<uint64_t> glyph_order(const Line& line, std::vector<uint64_t>& breaks) const {
    std::vector<Range> runs{line.range};
    runs.insert(runs.end(), line.extra.begin(), line.extra.end());
    auto wide = [&](uint64_t p) {
      const Rect& r = rect(p);
      return r.x1 - r.x0 > 0.05f * h(p);
    };
    std::vector<Range> wide_runs;
    std::vector<uint64_t> narrow;
    for (const Range& run : runs) {
      bool any = false;
      for (uint64_t p = run.first; p < run.end && !any; ++p) any = wide(p);
      if (any) {
        wide_runs.push_back(run);
      } else {
        for (uint64_t p = run.first; p < run.end; ++p) narrow.push_back(p);
      }
    }
    std::vector<uint64_t> order;
    auto by_x0 = [&](uint64_t a, uint64_t b) { return x0_less(a, b); };
    if (wide_runs.size() <= 1) {
      if (!wide_runs.empty()) {
        order.resize(wide_runs[0].end - wide_runs[0].first);
        std::iota(order.begin(), order.end(), wide_runs[0].first);
      }
      // The order is strict and total: a line drawn left to right, most
      // lines, is already in it.
      if (!std::is_sorted(order.begin(), order.end(), by_x0)) std::sort(order.begin(), order.end(), by_x0);
    } else {
      order = order_wide_runs(line, wide_runs, breaks);
    }
    // Narrow glyphs (accents, zero-width marks) go before the first glyph
    // standing right of them.
    std::stable_sort(narrow.begin(), narrow.end(),
                     [&](uint64_t a, uint64_t b) { return total_less(rect(a).x0, rect(b).x0); });
    if (narrow.empty()) return order;
    std::vector<uint64_t> merged;
    merged.reserve(order.size() + narrow.size());
    size_t next = 0;
    for (uint64_t z : narrow) {
      while (next < order.size() && rect(order[next]).x0 <= rect(z).x0) merged.push_back(order[next++]);
      merged.push_back(z);
    }
    while (next < order.size()) merged.push_back(order[next++]);
    return merged;
  }

  std::vector<uint64_t> order_wide_runs(const Line& line, const std::vector<Range>& runs,
                                        std::vector<uint64_t>& breaks) const {
    struct RangeGlyph {
      uint64_t position;
      uint64_t range;
    };
    std::vector<RangeGlyph> pairs;
    for (uint64_t r = 0; r < runs.size(); ++r)
      for (uint64_t p = runs[r].first; p < runs[r].end; ++p) pairs.push_back({p, r});
    std::sort(pairs.begin(), pairs.end(),
              [&](const RangeGlyph& a, const RangeGlyph& b) { return x0_less(a.position, b.position); });
    std::vector<uint64_t> parent(runs.size());
    std::iota(parent.begin(), parent.end(), uint64_t{0});
    auto find = [&](uint64_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    uint64_t budget = kGroupingBudgetPerPair * pairs.size();
    bool joined = false, exhausted = false;
    for (size_t i = 0; i < pairs.size() && !exhausted; ++i) {
      const Rect& ra = rect(pairs[i].position);
      for (size_t j = i + 1; j < pairs.size() && rect(pairs[j].position).x0 < ra.x1; ++j) {
        if (budget == 0) {
          exhausted = true;
          break;
        }
        --budget;
        const Rect& rb = rect(pairs[j].position);
        uint64_t ga = find(pairs[i].range), gb = find(pairs[j].range);
        if (ga != gb && fmin_f(ra.x1, rb.x1) - rb.x0 > 0.25f * fmin_f(glyph_height(ra), glyph_height(rb))) {
          parent[gb] = ga;
          joined = true;
        }
      }
    }
    std::vector<uint64_t> order;
    if (!joined && !exhausted) {
      for (const RangeGlyph& g : pairs) order.push_back(g.position);
      return order;
    }
    if (exhausted)
      for (uint64_t r = 0; r < runs.size(); ++r) parent[r] = 0;
    struct RangeSpan {
      std::vector<uint64_t> run;  // sorted by x0
      uint64_t first;
      float min_x0;
      float max_x1;
    };
    struct LinePiece {
      std::vector<uint64_t> glyphs;
      uint64_t first;
      float x;
    };
    std::vector<std::vector<uint64_t>> members(runs.size());
    for (uint64_t r = 0; r < runs.size(); ++r) members[find(r)].push_back(r);
    std::vector<LinePiece> pieces;
    for (uint64_t g = 0; g < runs.size(); ++g) {
      const auto& group = members[g];
      if (group.empty()) continue;
      if (group.size() == 1) {
        for (uint64_t p = runs[group[0]].first; p < runs[group[0]].end; ++p)
          pieces.push_back(LinePiece{{p}, p, rect(p).x0});
        continue;
      }
      std::vector<RangeSpan> spans;
      for (uint64_t r : group) {
        RangeSpan s{{}, runs[r].first, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
        for (uint64_t p = runs[r].first; p < runs[r].end; ++p) {
          s.run.push_back(p);
          if (!std::isnan(rect(p).x0)) s.min_x0 = fmin_f(s.min_x0, rect(p).x0);
          if (!std::isnan(rect(p).x1)) s.max_x1 = fmax_f(s.max_x1, rect(p).x1);
        }
        std::sort(s.run.begin(), s.run.end(), [&](uint64_t a, uint64_t b) { return x0_less(a, b); });
        spans.push_back(std::move(s));
      }
      std::sort(spans.begin(), spans.end(), [](const RangeSpan& a, const RangeSpan& b) {
        int32_t ka = total_key(a.min_x0), kb = total_key(b.min_x0);
        return ka != kb ? ka < kb : a.first < b.first;
      });
      LinePiece piece{{}, kNone, std::numeric_limits<float>::infinity()};
      float reach = -std::numeric_limits<float>::infinity();
      bool first_span = true;
      for (const RangeSpan& s : spans) {
        if (!first_span && s.min_x0 < reach - 0.5f * line.height && !s.run.empty()) breaks.push_back(s.run.front());
        first_span = false;
        if (!std::isnan(s.max_x1)) reach = fmax_f(reach, s.max_x1);
        piece.glyphs.insert(piece.glyphs.end(), s.run.begin(), s.run.end());
        piece.first = std::min(piece.first, s.first);
        if (total_less(s.min_x0, piece.x)) piece.x = s.min_x0;
      }
      pieces.push_back(std::move(piece));
    }
    std::sort(pieces.begin(), pieces.end(), [](const LinePiece& a, const LinePiece& b) {
      int32_t ka = total_key(a.x), kb = total_key(b.x);
      return ka != kb ? ka < kb : a.first < b.first;
    });
    for (const LinePiece& p : pieces) order.insert(order.end(), p.glyphs.begin(), p.glyphs.end());
    std::sort(breaks.begin(), breaks.end());
    return order;
  }

  // Word spaces. A run of five or more equal glyphs without letters, digits or
  // blanks (dot leaders, rules) does not count towards the letter spacing.
  bool leader_pair(const std::vector<uint64_t>& order, size_t i) const {
    if (flags(order[i]) & kAnyLetterOrSpace) return false;
    const std::string& t = text(order[i]);
    if (!same_text(t, text(order[i + 1]))) return false;
    int before = 0, after = 0;
    for (size_t k = i; k > 0 && before < 3 && same_text(text(order[k - 1]), t); --k) ++before;
    for (size_t k = i + 2; k < order.size() && after < 3 && same_text(text(order[k]), t); ++k) ++after;
    return before + after >= 3;
  }

  // A gap measured in the size of the smaller of the two glyphs: a word
  // space belongs to the text on either side of it, not to the tallest
  // glyph of the line (a formula's operator, a drop capital). A smaller
  // glyph set off the other's baseline is an index or exponent of it (F⁻¹,
  // x₀): the small gap before it is the larger glyph's slant, measured in
  // that glyph's size.
  float em_gap(uint64_t p, uint64_t n) const {
    const Rect& a = rect(p);
    const Rect& b = rect(n);
    const float ha = h(p), hb = h(n);
    const float big = fmax_f(ha, hb), small = fmin_f(ha, hb);
    // It reaches out of the larger glyph's height, above or below, where
    // text beside a large operator stays within it.
    const Rect& large = ha >= hb ? a : b;
    const Rect& little = ha >= hb ? b : a;
    const bool script = small < kScriptSize * big &&
                        std::fabs((b.y0 + b.y1) - (a.y0 + a.y1)) > 2 * kScriptShift * big &&
                        (little.y0 < large.y0 || little.y1 > large.y1);
    return (b.x0 - a.x1) / (script ? big : small);
  }
  // A glyph without advance (an accent or mark placed on its own, a
  // negation slash over a relation) has no end to measure a gap from: it
  // stays with the glyph after it. The gap before it is measured as usual.
  bool narrow(uint64_t p) const { return !(rect(p).x1 - rect(p).x0 > 0.05f * h(p)); }

  void order_line(const Line& line, std::vector<uint64_t>& order, std::vector<uint8_t>& spaces) const {
    std::vector<uint64_t> breaks;
    order = glyph_order(line, breaks);
    const float height = line.height;
    spaces.assign(order.size(), 0);
    // Letter spacing: the tightest gap of the line (kerning can make it
    // negative; spacing below none counts as none). A quantile of the gaps
    // would take a word space for the letter spacing on lines where most
    // gaps are spaces, as in formulas; a line of fewer than
    // kLetterSpacingSample gaps may hold no letter pair at all.
    float spacing = std::numeric_limits<float>::infinity();
    size_t sampled = 0;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      if (leader_pair(order, i) || narrow(order[i]) || narrow(order[i + 1])) continue;
      float g = em_gap(order[i], order[i + 1]);
      if (std::isnan(g)) continue;
      spacing = fmin_f(spacing, g);
      ++sampled;
    }
    if (sampled < kLetterSpacingSample || !(spacing > 0)) spacing = 0;
    const float threshold = spacing + kWordSpace;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      const uint8_t fp = flags(order[i]), fn = flags(order[i + 1]);
      float gap = rect(order[i + 1]).x0 - rect(order[i]).x1;
      bool is_break = !breaks.empty() && std::binary_search(breaks.begin(), breaks.end(), order[i + 1]);
      bool close = ((fp & kAnyWide) && (fn & kAnyWide) && gap < 0.5f * height) ||
                   (((fp | fn) & kAnyComplex) && gap < 0.6f * height) ||
                   ((narrow(order[i]) || em_gap(order[i], order[i + 1]) <= threshold) && !is_break);
      spaces[i + 1] = !close && !(fp & kAllWhitespace) && !(fn & kAllWhitespace);
    }
    bool rtl = false;
    for (uint64_t p : order) rtl = rtl || (flags(p) & kAnyRtl);
    if (rtl) reorder_rtl(order, spaces);
  }

  enum Cls : uint8_t { L, R, EN, ON };

  Cls glyph_class(const std::string& t) const {
    if (any_char(t, [](char32_t c) { return is_rtl(c) && !is_numeric(c); })) return R;
    if (any_char(t, is_numeric)) return EN;
    if (any_char(t, is_alphabetic)) return L;
    return ON;
  }

  static bool is_separator_text(std::string_view t) {
    size_t pos = 0;
    if (t.empty()) return false;
    char32_t c = next_char(t, pos);
    if (pos != t.size()) return false;
    return c == 0x2B || c == 0x2C || c == 0x2D || c == 0x2E || c == 0x2F || c == 0x3A || c == 0x66B || c == 0x66C;
  }
  static bool is_terminator_text(std::string_view t) {
    if (t.empty()) return false;
    return !any_char(t, [](char32_t c) {
      bool term = (c >= 0x23 && c <= 0x25) || (c >= 0xA2 && c <= 0xA5) || c == 0xB0 || c == 0x66A || c == 0x2030 ||
                  (c >= 0x20A0 && c <= 0x20CF);
      return !term;
    });
  }

  // Right-to-left lines: a reduced bidirectional reordering on whole glyphs.
  void reorder_rtl(std::vector<uint64_t>& order, std::vector<uint8_t>& spaces) const {
    struct Item {
      bool space;
      uint64_t glyph;
      Cls cls;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < order.size(); ++i) {
      if (spaces[i]) items.push_back({true, 0, ON});
      items.push_back({false, order[i], text(order[i]).empty() ? ON : glyph_class(text(order[i]))});
    }
    const size_t n = items.size();
    int nr = 0, nl = 0;
    for (const Item& it : items) {
      nr += it.cls == R;
      nl += it.cls == L;
    }
    const Cls base = nr > nl ? R : L;
    auto item_text = [&](size_t i) -> std::string_view {
      return items[i].space ? std::string_view(" ") : std::string_view(text(items[i].glyph));
    };
    for (size_t i = 1; i + 1 < n; ++i)
      if (!items[i].space && is_separator_text(item_text(i)) && items[i - 1].cls == EN && items[i + 1].cls == EN)
        items[i].cls = EN;
    auto terminator = [&](size_t i) {
      return items[i].cls == ON && !items[i].space && is_terminator_text(item_text(i));
    };
    for (size_t i = 1; i < n; ++i)
      if (terminator(i) && items[i - 1].cls == EN) items[i].cls = EN;
    for (size_t i = n; i-- > 1;)
      if (terminator(i - 1) && items[i].cls == EN) items[i - 1].cls = EN;
    Cls strong = base;
    for (Item& it : items) {
      if (it.cls == L || it.cls == R)
        strong = it.cls;
      else if (it.cls == EN && strong == L)
        it.cls = L;
    }
    for (size_t i = 0; i < n;) {
      if (items[i].cls != ON) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < n && items[j].cls == ON) ++j;
      auto side = [&](Cls c) { return c == EN ? R : c; };
      Cls before = i == 0 ? base : side(items[i - 1].cls);
      Cls after = j == n ? base : side(items[j].cls);
      Cls resolved = before == after ? before : base;
      for (size_t k = i; k < j; ++k) items[k].cls = resolved;
      i = j;
    }
    std::vector<int> level(n);
    int top = 0;
    for (size_t i = 0; i < n; ++i) {
      level[i] = items[i].cls == R ? 1 : items[i].cls == EN ? 2 : (base == R ? 2 : 0);
      top = std::max(top, level[i]);
    }
    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t{0});
    for (int lv = top; lv >= 1; --lv) {
      for (size_t i = 0; i < n;) {
        if (level[idx[i]] < lv) {
          ++i;
          continue;
        }
        size_t j = i;
        while (j < n && level[idx[j]] >= lv) ++j;
        std::reverse(idx.begin() + static_cast<ptrdiff_t>(i), idx.begin() + static_cast<ptrdiff_t>(j));
        i = j;
      }
    }
    order.clear();
    spaces.clear();
    bool prev_space = false;
    for (size_t k : idx) {
      if (items[k].space) {
        prev_space = true;
        continue;
      }
      spaces.push_back(prev_space && !order.empty());
      order.push_back(items[k].glyph);
      prev_space = false;
    }
  }

  // A retained glyph: its input, its input index, its height (asked for
  // many times) and its characters' flags.
  struct Kept {
    const std::string* text;
    Rect rect;
    uint64_t index;
    float height;
    uint8_t flags;
  };

  const std::vector<GlyphRef>& in_;
  std::vector<Kept> kept_;
};

}  // namespace

LayoutOrder layout_glyph_refs(const std::vector<GlyphRef>& glyphs) { return Layout(glyphs).run(); }

LayoutOrder layout_text(const std::vector<LayoutGlyph>& glyphs) {
  std::vector<GlyphRef> refs;
  refs.reserve(glyphs.size());
  for (const LayoutGlyph& g : glyphs) refs.push_back(GlyphRef{&g.text, g.rect});
  return layout_glyph_refs(refs);
}

}  // namespace quillet::text
