#include <cmath>
#include <limits>

#include "content/content.hpp"

namespace quillet::content {

namespace {

using cos::Object;

bool is_ws(unsigned char c) { return cos::is_whitespace(c); }
bool ws_or_delim(unsigned char c) { return !cos::is_regular(c); }

// The EI at `at` stands alone: at the end, or before white space or a delimiter.
bool ei_ends_at(ByteView data, size_t at) {
  return at == data.size() || ws_or_delim(static_cast<unsigned char>(data[at]));
}

// The value of the full key, else of its abbreviation.
const Object* lookup(const cos::Dictionary& dict, ByteView full, ByteView abbreviation) {
  if (const Object* v = dict.get(full)) return v;
  return dict.get(abbreviation);
}

// An Integer, or a finite Real without fraction (saturated to 64 bits).
std::optional<int64_t> whole_number(const Object& o) {
  if (auto i = o.as_integer()) return *i;
  if (auto r = o.as_real()) {
    double v = *r;
    if (!std::isfinite(v) || v != std::trunc(v)) return std::nullopt;
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
  }
  return std::nullopt;
}

bool filter_given(const cos::Dictionary& dict) {
  for (ByteView key : {ByteView("Filter"), ByteView("F")}) {
    const Object* v = dict.get(key);
    if (!v || v->is_null()) continue;
    if (auto a = v->as_array(); a && a->empty()) continue;
    return true;
  }
  return false;
}

// The end-of-data marker of the image's first filter.
ByteView end_marker(const cos::Dictionary& dict) {
  const Object* filter = dict.get("Filter");
  if (!filter) filter = dict.get("F");
  if (!filter) return {};
  std::optional<ByteView> name = filter->as_name();
  if (auto a = filter->as_array(); a && !a->empty()) name = a->front().as_name();
  if (!name) return {};
  if (*name == "AHx" || *name == "ASCIIHexDecode") return ">";
  if (*name == "A85" || *name == "ASCII85Decode") return "~>";
  return {};
}

// EI after the data ending at e, possibly behind white space: the offset just
// past it.
std::optional<size_t> ei_after(ByteView data, size_t e, bool refuse_whitespace_last_byte) {
  const size_t n = data.size();
  size_t q = e;
  while (q < n && is_ws(static_cast<unsigned char>(data[q]))) ++q;
  if (q >= n) return std::nullopt;
  if (refuse_whitespace_last_byte && q == e && e > 0 && is_ws(static_cast<unsigned char>(data[e - 1]))) {
    return std::nullopt;
  }
  if (n - q < 2 || data[q] != 'E' || data[q + 1] != 'I' || !ei_ends_at(data, q + 2)) return std::nullopt;
  return q + 2;
}

// The data length an unfiltered image's size gives, checked against the EI
// that must follow it.
std::optional<std::pair<size_t, size_t>> computed_extent(ByteView data, const cos::Dictionary& dict, size_t s) {
  static constexpr std::pair<ByteView, ByteView> kKeys[] = {
      {"Width", "W"}, {"Height", "H"}, {"ColorSpace", "CS"}, {"BitsPerComponent", "BPC"}, {"ImageMask", "IM"}};
  for (auto [full, abbreviation] : kKeys) {
    const Object* a = dict.get(full);
    const Object* b = dict.get(abbreviation);
    if (a && b && !(*a == *b)) return std::nullopt;
  }
  auto positive = [&](ByteView full, ByteView abbreviation) -> std::optional<uint64_t> {
    const Object* v = lookup(dict, full, abbreviation);
    if (!v) return std::nullopt;
    auto w = whole_number(*v);
    if (!w || *w <= 0) return std::nullopt;
    return static_cast<uint64_t>(*w);
  };
  auto width = positive("Width", "W");
  auto height = positive("Height", "H");
  if (!width || !height) return std::nullopt;

  bool mask = false;
  if (const Object* v = lookup(dict, "ImageMask", "IM"); v && !v->is_null()) {
    auto b = v->as_bool();
    if (!b) return std::nullopt;
    mask = *b;
  }
  std::optional<int64_t> bpc;
  if (const Object* v = lookup(dict, "BitsPerComponent", "BPC"); v && !v->is_null()) {
    bpc = whole_number(*v);
    if (!bpc) return std::nullopt;
  }

  uint64_t components = 1, bits = 1;
  if (mask) {
    if (bpc && *bpc != 1) return std::nullopt;
  } else {
    const Object* cs = lookup(dict, "ColorSpace", "CS");
    if (!cs) return std::nullopt;
    int64_t largest = 16;
    if (cs->is_name("G") || cs->is_name("DeviceGray")) {
      components = 1;
    } else if (cs->is_name("RGB") || cs->is_name("DeviceRGB")) {
      components = 3;
    } else if (cs->is_name("CMYK") || cs->is_name("DeviceCMYK")) {
      components = 4;
    } else if (auto a = cs->as_array(); a && a->size() == 4 && ((*a)[0].is_name("I") || (*a)[0].is_name("Indexed"))) {
      components = 1;
      largest = 8;
    } else {
      return std::nullopt;
    }
    if (!bpc || *bpc <= 0 || (*bpc & (*bpc - 1)) != 0 || *bpc > largest) return std::nullopt;
    bits = static_cast<uint64_t>(*bpc);
  }

  // ceil(width * components * bits / 8) * height, refusing any overflow.
  uint64_t row_bits = 0, total = 0, e = 0;
  if (__builtin_mul_overflow(*width, components * bits, &row_bits)) return std::nullopt;
  uint64_t row_bytes = row_bits / 8 + (row_bits % 8 != 0);
  if (__builtin_mul_overflow(row_bytes, *height, &total)) return std::nullopt;
  if (__builtin_add_overflow(static_cast<uint64_t>(s), total, &e)) return std::nullopt;
  if (e >= data.size()) return std::nullopt;
  auto end = ei_after(data, static_cast<size_t>(e), true);
  if (!end) return std::nullopt;
  return std::pair<size_t, size_t>{static_cast<size_t>(e), *end};
}

// The data length the image's own /L or /Length gives.
std::optional<std::pair<size_t, size_t>> explicit_extent(ByteView data, const cos::Dictionary& dict, size_t s) {
  const Object* v = dict.get("L");
  if (!v) v = dict.get("Length");
  if (!v) return std::nullopt;
  auto length = whole_number(*v);
  if (!length || *length < 0) return std::nullopt;
  uint64_t e = 0;
  if (__builtin_add_overflow(static_cast<uint64_t>(s), static_cast<uint64_t>(*length), &e)) return std::nullopt;
  if (e >= data.size()) return std::nullopt;
  auto end = ei_after(data, static_cast<size_t>(e), false);
  if (!end) return std::nullopt;
  return std::pair<size_t, size_t>{static_cast<size_t>(e), *end};
}

// The bytes between two EI candidates hold an inline image of their own.
bool holds_bi_keyword(ByteView g) {
  if (g.size() < 3) return false;
  auto unsigned_at = [&](size_t i) { return static_cast<unsigned char>(g[i]); };
  if (g[0] == 'B' && g[1] == 'I' && ws_or_delim(unsigned_at(2))) return true;
  for (size_t i = 1; i + 1 < g.size(); ++i) {
    if (g[i] != 'B' || g[i + 1] != 'I' || !is_ws(unsigned_at(i - 1))) continue;
    if (i + 2 == g.size() || ws_or_delim(unsigned_at(i + 2))) return true;
  }
  return false;
}

bool has_high_byte(ByteView g) {
  for (char c : g) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

std::optional<std::pair<uint64_t, uint64_t>> find_inline_image_end(ByteView data, uint64_t start, ByteView marker) {
  const size_t n = data.size();
  if (start > n || n - start < 2) return std::nullopt;
  const size_t s = static_cast<size_t>(start);
  if (data[s] == 'E' && data[s + 1] == 'I' && ei_ends_at(data, s + 2)) return std::pair<uint64_t, uint64_t>{s, s + 2};
  const size_t k = marker.size();
  // Each EI at c + 1 with c >= s.
  for (size_t at = data.find("EI", s + 1); at != ByteView::npos; at = data.find("EI", at + 1)) {
    const size_t c = at - 1;
    if (!ei_ends_at(data, c + 3)) continue;
    if (is_ws(static_cast<unsigned char>(data[c]))) return std::pair<uint64_t, uint64_t>{c, c + 3};
    if (k > 0 && c + 1 >= s + k && data.substr(c + 1 - k, k) == marker) {
      return std::pair<uint64_t, uint64_t>{c + 1, c + 3};
    }
  }
  return std::nullopt;
}

InlineImageRead read_inline_image(ByteView data, uint64_t bi, uint64_t after_bi) {
  (void)bi;  // where a page renderer's reader would start; our rules need only the dictionary's end
  const size_t n = data.size();
  cos::Parser p(data, after_bi > n ? n : static_cast<size_t>(after_bi));
  cos::Dictionary dict;
  std::optional<size_t> id_end;
  size_t failed_at = 0;
  while (true) {
    p.skip_whitespace();
    if (p.eat_keyword("ID")) {
      id_end = p.pos;
      break;
    }
    const size_t f = p.pos;
    p.count = 0;
    auto key = p.parse_object(0);
    std::optional<cos::Result<Object>> value;
    if (key && key->is_name()) {
      p.count = 0;
      value = p.parse_object(0);
    }
    if (!value || !*value) {
      if (f >= n) return InlineImageRead{InlineImage{std::move(dict), {}}, n, 0};
      failed_at = f;
      break;
    }
    dict.insert(Bytes(*key->as_name()), std::move(**value));
  }

  // Without a page renderer's reader to ask, the end is always settled here.
  if (!id_end) {
    auto found = find_inline_image_end(data, failed_at, {});
    return InlineImageRead{std::nullopt, found ? found->second : n, 1};
  }

  // Exactly one byte after ID separates it from the data.
  const size_t s = std::min(*id_end + 1, n);
  auto image = [&](size_t data_end, size_t end) {
    return InlineImageRead{InlineImage{std::move(dict), Bytes(data.substr(s, data_end - s))}, end, 1};
  };
  if (!filter_given(dict)) {
    if (auto extent = computed_extent(data, dict, s)) return image(extent->first, extent->second);
  }
  if (auto extent = explicit_extent(data, dict, s)) return image(extent->first, extent->second);

  // Search for EI; a later EI wins while the bytes up to it look like binary
  // data (bytes of 0x80 and above) rather than content holding another BI.
  const ByteView marker = end_marker(dict);
  auto candidate = find_inline_image_end(data, s, marker);
  if (!candidate) return image(n, n);
  while (true) {
    auto next = find_inline_image_end(data, candidate->second, marker);
    if (!next) break;
    const size_t from = static_cast<size_t>(candidate->second);
    const size_t to = static_cast<size_t>(next->first);
    ByteView g = to > from ? data.substr(from, to - from) : ByteView();
    if (g.empty() || !has_high_byte(g) || holds_bi_keyword(g)) break;
    candidate = next;
  }
  return image(static_cast<size_t>(candidate->first), static_cast<size_t>(candidate->second));
}

}  // namespace quillet::content
