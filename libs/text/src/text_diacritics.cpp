#include "text_diacritics.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "text_unicode.hpp"

namespace quillet::text {
namespace {

// Directions further apart than about 5 degrees are different lines of text.
constexpr double kDirectionSlack = 0.087;
// Quads are the font's em box, not the ink: an accent drawn on the letter's
// baseline has the letter's centre line, so "above" admits a hair below it.
constexpr double kAcrossSlack = 0.02;
// Stacked marks sit about a fifth of an em apart; steps of a tenth keep
// float noise on one baseline from reordering them.
constexpr double kTierStep = 0.1;

enum class Place : uint8_t { Above, Below, Overlay };

struct Accent {
  char32_t mark = 0;
  Place place = Place::Above;
};

char32_t spacing_to_combining(char32_t c) noexcept {
  switch (c) {
    case 0x0060:
    case 0x02CB:
      return 0x0300;
    case 0x00B4:
    case 0x02CA:
      return 0x0301;
    case 0x005E:
    case 0x02C6:
      return 0x0302;
    case 0x007E:
    case 0x02DC:
      return 0x0303;
    case 0x00AF:
    case 0x02C9:
      return 0x0304;
    case 0x02D8:
      return 0x0306;
    case 0x02D9:
      return 0x0307;
    case 0x00A8:
      return 0x0308;
    case 0x02DA:
      return 0x030A;
    case 0x02DD:
      return 0x030B;
    case 0x02C7:
      return 0x030C;
    case 0x00B8:
      return 0x0327;
    case 0x02DB:
      return 0x0328;
    default:
      return 0;
  }
}

bool is_mark(char32_t c) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }
bool is_letter(char32_t c) noexcept { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }

// accent_of past its first tests.
Accent accent_of_other(std::string_view text) noexcept;

// A glyph whose whole text is one spacing accent or one combining mark.
// Asked of every glyph of a page: one ASCII character, most glyphs, is
// answered inline (only ` ^ ~ are accents).
[[gnu::always_inline]] inline Accent accent_of(std::string_view text) noexcept {
  if (text.empty()) return {};
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80 && text[0] != '`' && text[0] != '^' &&
      text[0] != '~')
    return {};
  return accent_of_other(text);
}

Accent accent_of_other(std::string_view text) noexcept {
  size_t pos = 0;
  const char32_t c = next_char(text, pos);
  if (pos != text.size()) return {};
  if (c >= 0x0300 && c <= 0x036F) return {c, Place::Overlay};
  const char32_t m = spacing_to_combining(c);
  if (m == 0) return {};
  return {m, (m == 0x0327 || m == 0x0328) ? Place::Below : Place::Above};
}

// One character, possibly already carrying marks, that can take this accent.
bool takes_accent(std::string_view text, Place place) noexcept {
  if (text.empty() || accent_of(text).mark) return false;
  size_t pos = 0;
  const char32_t c = next_char(text, pos);
  while (pos < text.size())
    if (!is_mark(next_char(text, pos))) return false;
  if (is_mark(c)) return false;
  // A lone combining mark also overlays symbols ("=" with U+0338 is "≠").
  if (place == Place::Overlay) return is_printable(c) && !is_whitespace(c);
  return is_letter(c);
}

struct Point {
  double x, y;
};

Point centre(const TextGlyph& g) {
  const float* q = g.quad;
  return {(double(q[0]) + q[2] + q[4] + q[6]) / 4, (double(q[1]) + q[3] + q[5] + q[7]) / 4};
}

struct Fit {
  double distance2;  // squared distance between the centres
  long tier;         // how far out from the base the mark sits, in steps
};

// Whether `accent` sits on `base` closely enough to be its mark. Measured in
// the base's own frame so that turned text is judged like upright text.
std::optional<Fit> fit(const TextGlyph& base, const TextGlyph& accent, Place place) {
  if (!takes_accent(base.text, place)) return std::nullopt;
  const double dx = base.direction[0], dy = base.direction[1];
  const double ax = accent.direction[0], ay = accent.direction[1];
  if (!(dx * ax + dy * ay > 0) || !(std::fabs(dx * ay - dy * ax) <= kDirectionSlack)) return std::nullopt;
  auto along = [&](double x, double y) { return dx * x + dy * y; };
  auto across = [&](double x, double y) { return dx * y - dy * x; };
  const float* q = base.quad;
  double lo = INFINITY, hi = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    const double a = along(q[2 * k], q[2 * k + 1]), c = across(q[2 * k], q[2 * k + 1]);
    lo = std::fmin(lo, a);
    hi = std::fmax(hi, a);
    top = std::fmin(top, c);
    bottom = std::fmax(bottom, c);
  }
  const Point b = centre(base), m = centre(accent);
  // Its centre over the base's extent: the next glyph of ordinary text
  // starts where the base ends, so its centre is always beyond it.
  const double at = along(m.x, m.y);
  if (!(at > lo && at < hi)) return std::nullopt;
  // p0 -> p3 points to the top of the glyph; y grows downwards, so upright
  // text has its top at smaller across values.
  const double rise = across(q[6], q[7]) - across(q[0], q[1]);
  const double up = rise > 0 ? 1 : -1;
  const double height = bottom - top;
  const double offset = up * (across(m.x, m.y) - across(b.x, b.y));  // > 0: towards the top
  const double slack = kAcrossSlack * height;
  if (place == Place::Above && !(offset >= -slack)) return std::nullopt;
  if (place == Place::Below && !(offset <= slack)) return std::nullopt;
  const double outward = place == Place::Below ? -offset : offset;
  const double step = kTierStep * height;
  const double steps = step > 0 ? outward / step : 0;
  const long tier = std::isfinite(steps) ? std::lround(std::clamp(steps, -1e6, 1e6)) : 0;
  return Fit{(m.x - b.x) * (m.x - b.x) + (m.y - b.y) * (m.y - b.y), tier};
}

struct Mark {
  uint64_t base;  // index of the base in the compacted lists
  long tier;
  uint64_t order;  // page order among the marks of one base
  char32_t mark;
};

// NFC through ICU; the text as it is when ICU refuses it.
std::string nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* norm = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return text;
  std::u16string in(text.size(), u'\0');
  int32_t in_len = 0;
  u_strFromUTF8WithSub(in.data(), static_cast<int32_t>(in.size()), &in_len, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return text;
  // NFC at most triples the length of a text.
  std::u16string out(in_len * 3 + 4, u'\0');
  const int32_t out_len = unorm2_normalize(norm, in.data(), in_len, out.data(), static_cast<int32_t>(out.size()),
                                           &status);
  if (U_FAILURE(status)) return text;
  std::string result(static_cast<size_t>(out_len) * 3, '\0');
  int32_t result_len = 0;
  u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &result_len, out.data(), out_len, &status);
  if (U_FAILURE(status)) return text;
  result.resize(static_cast<size_t>(result_len));
  return result;
}

}  // namespace

void compose_diacritics(PageText& page) {
  auto& glyphs = page.glyphs;
  auto& lines = page.lines;
  auto& spaces = page.space_before;
  const size_t n = glyphs.size();
  if (lines.size() != n || spaces.size() != n) return;

  // One pass compacting the lists in place: glyphs [0, w) are placed, an
  // accent that finds its base is dropped and its mark recorded.
  std::vector<Mark> marks;
  std::vector<Mark> incoming;  // marks for glyph i, from the accents before it
  uint8_t incoming_space = 0;  // space flag of the first of those accents
  size_t w = 0;
  bool last_plain = false;  // glyph w - 1 is known to be no accent
  for (size_t i = 0; i < n; ++i) {
    const Accent acc = accent_of(glyphs[i].text);
    if (acc.mark) {
      std::optional<Fit> back, ahead;
      if (w > 0 && lines[w - 1] == lines[i]) back = fit(glyphs[w - 1], glyphs[i], acc.place);
      if (i + 1 < n && lines[i + 1] == lines[i]) ahead = fit(glyphs[i + 1], glyphs[i], acc.place);
      if (back && (!ahead || back->distance2 <= ahead->distance2)) {
        marks.push_back({w - 1, back->tier, i, acc.mark});
        continue;
      }
      if (ahead) {
        // Bases are never accents, so glyph i + 1 takes these marks next.
        incoming.push_back({0, ahead->tier, i, acc.mark});
        incoming_space = spaces[i];
        continue;
      }
    } else {
      // Accents kept at the end because the glyph after them was another
      // accent (TeX draws nested accents outermost first) now border this one.
      uint8_t space = incoming.empty() ? spaces[i] : incoming_space;
      while (w > 0 && lines[w - 1] == lines[i]) {
        if (last_plain) break;
        const Accent kept = accent_of(glyphs[w - 1].text);
        if (!kept.mark) break;
        const auto f = fit(glyphs[i], glyphs[w - 1], kept.place);
        if (!f) break;
        // Its index in the compacted lists orders it before the later accents.
        incoming.push_back({0, f->tier, w - 1, kept.mark});
        space = spaces[w - 1];
        --w;
        last_plain = false;
      }
      for (Mark& m : incoming) {
        m.base = w;
        marks.push_back(m);
      }
      incoming.clear();
      spaces[i] = space;
    }
    if (w != i) {
      glyphs[w] = std::move(glyphs[i]);
      lines[w] = lines[i];
      spaces[w] = spaces[i];
    }
    ++w;
    last_plain = !acc.mark;
  }
  glyphs.resize(w);
  lines.resize(w);
  spaces.resize(w);

  // Marks stack outwards from the letter (the order NFC keeps for marks of
  // one class); marks at one height keep their page order.
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
    if (a.base != b.base) return a.base < b.base;
    if (a.tier != b.tier) return a.tier < b.tier;
    return a.order < b.order;
  });
  for (size_t s = 0; s < marks.size();) {
    std::string& base = glyphs[marks[s].base].text;
    std::string text;
    size_t pos = 0;
    const char32_t letter = next_char(base, pos);
    bool above = false;
    size_t e = s;
    for (; e < marks.size() && marks[e].base == marks[s].base; ++e)
      above = above || u_getCombiningClass(static_cast<UChar32>(marks[e].mark)) == 230;
    // TeX sets í and ï as a dotless i under the accent (the accent replaces
    // the dot): the reader means i, and search for "í" must find it.
    if (above && (letter == 0x0131 || letter == 0x0237)) {
      text.push_back(letter == 0x0131 ? 'i' : 'j');
      text.append(base, pos);
    } else {
      text = std::move(base);
    }
    for (size_t k = s; k < e; ++k) append_utf8(text, marks[k].mark);
    base = nfc(text);
    s = e;
  }
}

}  // namespace quillet::text
