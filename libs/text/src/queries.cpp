// Read-only queries over a page's text.

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "text/page_text.hpp"
#include "text_unicode.hpp"

namespace quillet::text {
namespace {

Rect unite(Rect a, const Rect& b) {
  a.x0 = std::fmin(a.x0, b.x0);
  a.y0 = std::fmin(a.y0, b.y0);
  a.x1 = std::fmax(a.x1, b.x1);
  a.y1 = std::fmax(a.y1, b.y1);
  return a;
}

void fold_char(char32_t c, std::u32string& out) {
  if (c == 0x49 || c == 0x69 || c == 0x130 || c == 0x131) {
    out.push_back(U'i');
  } else if (c == 0x3A3 || c == 0x3C2 || c == 0x3C3) {
    out.push_back(0x3C3);
  } else if (c >= 'A' && c <= 'Z') {
    out.push_back(c + 0x20);
  } else if (c > 0xBF) {
    // Full lower-case mapping of one character (one to three characters).
    UChar src[2] = {0, 0};
    int32_t src_len = 0;
    UBool err = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), err);
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = u_strToLower(dst, 8, src, src_len, "", &status);
    if (err || U_FAILURE(status) || len <= 0 || len > 8) {
      out.push_back(c);
      return;
    }
    for (int32_t i = 0; i < len;) {
      UChar32 lc;
      U16_NEXT(dst, i, len, lc);
      out.push_back(static_cast<char32_t>(lc));
    }
  } else {
    out.push_back(c);
  }
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  size_t pos = 0;
  while (pos < s.size()) out.push_back(next_char(s, pos));
  return out;
}

}  // namespace

std::string fold_for_search(std::string_view text) {
  std::u32string folded;
  size_t pos = 0;
  while (pos < text.size()) fold_char(next_char(text, pos), folded);
  std::string out;
  for (char32_t c : folded) append_utf8(out, c);
  return out;
}

uint64_t PageText::size() const noexcept { return std::min({glyphs.size(), lines.size(), space_before.size()}); }

std::string PageText::text_range(uint64_t first, uint64_t end) const {
  std::string out;
  const uint64_t n = size();
  for (uint64_t i = first; i < end && i < n; ++i) {
    if (i > first) {
      if (lines[i] != lines[i - 1])
        out.push_back('\n');
      else if (space_before[i])
        out.push_back(' ');
    }
    out += glyphs[i].text;
  }
  return out;
}

std::vector<Rect> PageText::range_rects(uint64_t first, uint64_t end) const {
  std::vector<Rect> out;
  uint32_t line = 0;
  for (uint64_t i = first; i < end && i < glyphs.size() && i < lines.size(); ++i) {
    if (!out.empty() && lines[i] == line) {
      out.back() = unite(out.back(), glyphs[i].bbox);
    } else {
      out.push_back(glyphs[i].bbox);
      line = lines[i];
    }
  }
  return out;
}

std::vector<Rect> PageText::glyph_list_rects(std::span<const uint64_t> indices) const {
  std::vector<Rect> out;
  uint32_t line = 0;
  uint64_t prev = 0;
  for (uint64_t i : indices) {
    if (i >= glyphs.size() || i >= lines.size()) break;
    if (!out.empty() && i == prev + 1 && lines[i] == line) {
      out.back() = unite(out.back(), glyphs[i].bbox);
    } else {
      out.push_back(glyphs[i].bbox);
      line = lines[i];
    }
    prev = i;
  }
  return out;
}

std::string PageText::glyph_list_text(std::span<const uint64_t> indices) const {
  std::string out;
  bool first = true;
  uint64_t prev = 0;
  for (uint64_t i : indices) {
    if (i >= glyphs.size()) continue;
    if (!first) {
      bool space = i < space_before.size() && space_before[i];
      if (space || i != prev + 1) out.push_back(' ');
    }
    out += glyphs[i].text;
    first = false;
    prev = i;
  }
  return out;
}

std::vector<GlyphRange> PageText::find(std::string_view query, bool match_case, bool whole_word, uint64_t limit) const {
  std::vector<GlyphRange> out;
  if (limit == 0) return out;
  std::u32string q = to_u32(match_case ? std::string(query) : fold_for_search(query));
  std::u32string needle;
  for (size_t i = 0; i < q.size();) {
    while (i < q.size() && is_whitespace(q[i])) ++i;
    size_t s = i;
    while (i < q.size() && !is_whitespace(q[i])) ++i;
    if (i > s) {
      if (!needle.empty()) needle.push_back(U' ');
      needle.append(q, s, i - s);
    }
  }
  if (needle.empty()) return out;

  std::u32string hay;
  std::vector<uint64_t> owner;
  auto push_space = [&](uint64_t i) {
    if (!hay.empty() && hay.back() != U' ') {
      hay.push_back(U' ');
      owner.push_back(i);
    }
  };
  const uint64_t n = size();
  std::u32string folded;
  for (uint64_t i = 0; i < n; ++i) {
    if (i > 0 && (space_before[i] || lines[i] != lines[i - 1])) push_space(i);
    folded.clear();
    const std::string& t = glyphs[i].text;
    size_t pos = 0;
    while (pos < t.size()) {
      char32_t c = next_char(t, pos);
      if (match_case)
        folded.push_back(c);
      else
        fold_char(c, folded);
    }
    for (char32_t c : folded) {
      if (is_whitespace(c)) {
        push_space(i);
      } else {
        hay.push_back(c);
        owner.push_back(i);
      }
    }
  }
  if (hay.size() < needle.size()) return out;

  // Knuth-Morris-Pratt failure table.
  const size_t m = needle.size();
  std::vector<size_t> fail(m, 0);
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = fail[k - 1];
    if (needle[i] == needle[k]) ++k;
    fail[i] = k;
  }
  size_t k = 0;
  for (size_t i = 0; i < hay.size(); ++i) {
    while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
    if (hay[i] == needle[k]) ++k;
    if (k < m) continue;
    size_t start = i + 1 - m;
    bool ok = true;
    if (whole_word) {
      if (start > 0 && is_letter_or_number(hay[start - 1])) ok = false;
      if (i + 1 < hay.size() && is_letter_or_number(hay[i + 1])) ok = false;
    }
    if (!ok) {
      // A rejected match consumes nothing: keep looking for overlapping ones.
      k = fail[k - 1];
      continue;
    }
    out.push_back({owner[start], owner[i] + 1});
    if (out.size() >= limit) break;
    k = 0;
  }
  return out;
}

std::optional<uint64_t> PageText::glyph_at(float x, float y) const {
  if (glyphs.empty()) return std::nullopt;
  auto centre_dist = [&](const TextGlyph& g) {
    float cx = (g.quad[0] + g.quad[2] + g.quad[4] + g.quad[6]) / 4;
    float cy = (g.quad[1] + g.quad[3] + g.quad[5] + g.quad[7]) / 4;
    return (cx - x) * (cx - x) + (cy - y) * (cy - y);
  };
  auto inside = [&](const TextGlyph& g) {
    bool neg = false, pos = false, all_zero = true;
    for (int e = 0; e < 4; ++e) {
      float ax = g.quad[2 * e], ay = g.quad[2 * e + 1];
      float bx = g.quad[(2 * e + 2) % 8], by = g.quad[(2 * e + 3) % 8];
      float v = (y - ay) * (bx - ax) - (x - ax) * (by - ay);
      if (std::isnan(v)) return false;
      neg = neg || v < 0;
      pos = pos || v > 0;
      all_zero = all_zero && v == 0;
    }
    return !(neg && pos) && !all_zero;
  };
  std::optional<uint64_t> best;
  float best_dist = 0;
  for (uint64_t i = 0; i < glyphs.size(); ++i) {
    if (!inside(glyphs[i])) continue;
    float d = centre_dist(glyphs[i]);
    if (!best || d < best_dist) {
      best = i;
      best_dist = d;
    }
  }
  if (best) return best;
  float best_score = 0;
  for (uint64_t i = 0; i < glyphs.size(); ++i) {
    const Rect& b = glyphs[i].bbox;
    float dx = x < b.x0 ? b.x0 - x : x > b.x1 ? x - b.x1 : 0;
    float dy = y < b.y0 ? b.y0 - y : y > b.y1 ? y - b.y1 : 0;
    float score = dx + 3 * dy;
    float d = centre_dist(glyphs[i]);
    if (!best || score < best_score || (score == best_score && d < best_dist)) {
      best = i;
      best_score = score;
      best_dist = d;
    }
  }
  return best;
}

std::optional<std::pair<uint64_t, uint64_t>> PageText::word_range(uint64_t index) const {
  if (index >= glyphs.size()) return std::nullopt;
  auto line_of = [&](uint64_t i) -> std::optional<uint32_t> {
    return i < lines.size() ? std::optional<uint32_t>(lines[i]) : std::nullopt;
  };
  auto no_space = [&](uint64_t i) { return i < space_before.size() && !space_before[i]; };
  uint64_t start = index;
  while (start > 0 && no_space(start) && line_of(start - 1) && line_of(start - 1) == line_of(start) &&
         !all_whitespace(glyphs[start - 1].text))
    --start;
  uint64_t end = index;
  while (end + 1 < glyphs.size() && no_space(end + 1) && line_of(end + 1) && line_of(end + 1) == line_of(end) &&
         !all_whitespace(glyphs[end + 1].text))
    ++end;
  return std::make_pair(start, end);
}

std::vector<uint64_t> PageText::glyphs_in_rect(const Rect& r) const {
  float x0 = std::min(r.x0, r.x1), x1 = std::max(r.x0, r.x1);
  float y0 = std::min(r.y0, r.y1), y1 = std::max(r.y0, r.y1);
  std::vector<uint64_t> out;
  for (uint64_t i = 0; i < glyphs.size(); ++i) {
    const Rect& b = glyphs[i].bbox;
    float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) out.push_back(i);
  }
  return out;
}

std::string PageText::tabular_text(std::span<const uint64_t> indices) const {
  struct Piece {
    std::vector<uint64_t> glyphs;
    uint32_t line;
    Rect box;
  };
  std::vector<Piece> pieces;
  bool rotated = false;
  for (uint64_t i : indices) {
    if (i >= glyphs.size() || i >= lines.size()) continue;
    rotated = rotated || std::fabs(glyphs[i].direction[1]) > 0.15f;
    if (!pieces.empty() && pieces.back().line == lines[i]) {
      pieces.back().glyphs.push_back(i);
      pieces.back().box = unite(pieces.back().box, glyphs[i].bbox);
    } else {
      pieces.push_back(Piece{{i}, lines[i], glyphs[i].bbox});
    }
  }
  std::string out;
  if (rotated) {
    for (size_t p = 0; p < pieces.size(); ++p) {
      if (p) out.push_back('\n');
      out += glyph_list_text(pieces[p].glyphs);
    }
    return out;
  }
  auto centre = [&](size_t p) { return (pieces[p].box.y0 + pieces[p].box.y1) * 0.5f; };
  std::vector<size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total_less(centre(a), centre(b)); });
  struct Row {
    float y0, y1;
    std::vector<size_t> pieces;
  };
  std::vector<Row> rows;
  for (size_t p : order) {
    float c = centre(p);
    if (!rows.empty() && rows.back().y0 <= c && c <= rows.back().y1)
      rows.back().pieces.push_back(p);
    else
      rows.push_back(Row{pieces[p].box.y0, pieces[p].box.y1, {p}});
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    Row& row = rows[r];
    bool rtl = std::all_of(row.pieces.begin(), row.pieces.end(), [&](size_t p) {
      return std::any_of(pieces[p].glyphs.begin(), pieces[p].glyphs.end(),
                         [&](uint64_t g) { return has_rtl(glyphs[g].text); });
    });
    std::stable_sort(row.pieces.begin(), row.pieces.end(), [&](size_t a, size_t b) {
      return rtl ? total_less(pieces[b].box.x0, pieces[a].box.x0) : total_less(pieces[a].box.x0, pieces[b].box.x0);
    });
    if (r) out.push_back('\n');
    for (size_t k = 0; k < row.pieces.size(); ++k) {
      if (k) out.push_back('\t');
      out += glyph_list_text(pieces[row.pieces[k]].glyphs);
    }
  }
  return out;
}

namespace {

std::optional<float> finite(std::optional<float> v) { return v && std::isfinite(*v) ? v : std::nullopt; }

}  // namespace

OptionalPoint normalized_to_pdf(const PageFrame& f, const OptionalPoint& p) {
  const std::optional<float> px = finite(p.x), py = finite(p.y);
  const float u = px.value_or(0) / std::max(f.display_width, 0.001f);
  const float v = py.value_or(0) / std::max(f.display_height, 0.001f);
  const float x0 = f.box[0], y0 = f.box[1], x1 = f.box[2], y1 = f.box[3];
  const float w = x1 - x0, h = y1 - y0;
  float ox, oy;
  bool x_from_x = true;
  switch (f.rotation) {
    case 90:
      ox = x0 + w * v;
      oy = y1 - h * (1 - u);
      x_from_x = false;
      break;
    case 180:
      ox = x0 + w * (1 - u);
      oy = y1 - h * (1 - v);
      break;
    case 270:
      ox = x0 + w * (1 - v);
      oy = y1 - h * u;
      x_from_x = false;
      break;
    default:
      ox = x0 + w * u;
      oy = y1 - h * v;
  }
  OptionalPoint out;
  if (x_from_x ? px.has_value() : py.has_value()) out.x = ox;
  if (x_from_x ? py.has_value() : px.has_value()) out.y = oy;
  return out;
}

std::array<double, 8> normalized_rect_to_pdf(const PageFrame& f, const Rect& r) {
  const float corners[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
  std::array<double, 8> out{};
  for (int k = 0; k < 4; ++k) {
    OptionalPoint p = normalized_to_pdf(f, {corners[k][0], corners[k][1]});
    out[2 * k] = p.x.value_or(0);
    out[2 * k + 1] = p.y.value_or(0);
  }
  return out;
}

OptionalPoint pdf_to_normalized(const PageFrame& f, const OptionalPoint& p, uint16_t extra_rotation) {
  const float x0 = f.box[0], y0 = f.box[1], x1 = f.box[2], y1 = f.box[3];
  auto fraction = [](std::optional<float> value, float num, float den) -> std::optional<float> {
    if (!value) return std::nullopt;
    float q = num / den;
    if (!std::isfinite(q)) return std::nullopt;
    return std::clamp(q, 0.0f, 1.0f);
  };
  std::optional<float> u = p.x ? fraction(p.x, *p.x - x0, std::max(x1 - x0, 0.001f)) : std::nullopt;
  std::optional<float> v = p.y ? fraction(p.y, y1 - *p.y, std::max(y1 - y0, 0.001f)) : std::nullopt;
  auto flip = [](std::optional<float> a) { return a ? std::optional<float>(1 - *a) : std::nullopt; };
  switch ((uint32_t{extra_rotation} + f.rotation) % 360) {
    case 90:
      return {flip(v), u};
    case 180:
      return {flip(u), flip(v)};
    case 270:
      return {v, flip(u)};
    default:
      return {u, v};
  }
}

}  // namespace quillet::text
