#include "filters/predictor.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace quillet::filters::predictor {

namespace {

bool is_png(int64_t p) { return p >= kPngFirst && p <= kPngLast; }

uint8_t paeth(int a, int b, int c) {
  const int e = a + b - c;
  const int da = std::abs(e - a), db = std::abs(e - b), dc = std::abs(e - c);
  if (da <= db && da <= dc) return uint8_t(a);
  if (db <= dc) return uint8_t(b);
  return uint8_t(c);
}

// TIFF predictor 2 over one row of `len` bytes at `p`; `decode` adds the
// restored left neighbour (increasing order), encode subtracts the raw one
// (decreasing order, so each subtraction sees unchanged values).
void tiff_row(uint8_t* p, uint64_t len, const RowGeometry& g, bool decode) {
  const uint64_t bpc = g.bits_per_component;
  const uint64_t usable = std::min(g.samples_per_row, len * 8 / bpc);
  const uint64_t colors = g.colors;
  if (usable <= colors) return;
  if (bpc == 8) {
    if (decode) {
      for (uint64_t k = colors; k < usable; ++k) p[k] = uint8_t(p[k] + p[k - colors]);
    } else {
      for (uint64_t k = usable - 1; k >= colors; --k) p[k] = uint8_t(p[k] - p[k - colors]);
    }
    return;
  }
  if (bpc == 16) {
    auto get = [p](uint64_t k) { return unsigned(p[2 * k]) << 8 | p[2 * k + 1]; };
    auto set = [p](uint64_t k, unsigned v) {
      p[2 * k] = uint8_t(v >> 8);
      p[2 * k + 1] = uint8_t(v);
    };
    if (decode) {
      for (uint64_t k = colors; k < usable; ++k) set(k, get(k) + get(k - colors));
    } else {
      for (uint64_t k = usable - 1; k >= colors; --k) set(k, get(k) - get(k - colors));
    }
    return;
  }
  // 1, 2 or 4 bits: samples packed from the most significant bit, never
  // straddling a byte.
  const unsigned mask = (1u << bpc) - 1;
  auto shift = [bpc](uint64_t k) { return unsigned(8 - bpc - (k * bpc) % 8); };
  auto get = [&](uint64_t k) { return (p[k * bpc / 8] >> shift(k)) & mask; };
  auto set = [&](uint64_t k, unsigned v) {
    uint8_t& byte = p[k * bpc / 8];
    const unsigned s = shift(k);
    byte = uint8_t((byte & ~(mask << s)) | ((v & mask) << s));
  };
  if (decode) {
    for (uint64_t k = colors; k < usable; ++k) set(k, get(k) + get(k - colors));
  } else {
    for (uint64_t k = usable - 1; k >= colors; --k) set(k, get(k) - get(k - colors));
  }
}

void tiff_rows(uint8_t* p, uint64_t len, const RowGeometry& g, bool decode) {
  for (uint64_t at = 0; at < len; at += g.row_bytes) tiff_row(p + at, std::min(g.row_bytes, len - at), g, decode);
}

// Restores one PNG row of `n` bytes from `raw` into `dst` (dst may lie just
// before raw in the same buffer); `prev` is the restored row above, or null
// for the first row.
void png_unfilter(uint8_t type, const uint8_t* raw, uint8_t* dst, const uint8_t* prev, size_t n, size_t bpp) {
  const size_t lead = std::min(bpp, n);
  switch (type) {
    case 0:
      std::memmove(dst, raw, n);
      break;
    case 1:
      for (size_t i = 0; i < lead; ++i) dst[i] = raw[i];
      for (size_t i = lead; i < n; ++i) dst[i] = uint8_t(raw[i] + dst[i - bpp]);
      break;
    case 2:
      if (!prev) {
        std::memmove(dst, raw, n);
      } else {
        for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(raw[i] + prev[i]);
      }
      break;
    case 3:
      if (!prev) {
        for (size_t i = 0; i < lead; ++i) dst[i] = raw[i];
        for (size_t i = lead; i < n; ++i) dst[i] = uint8_t(raw[i] + (dst[i - bpp] >> 1));
      } else {
        for (size_t i = 0; i < lead; ++i) dst[i] = uint8_t(raw[i] + (prev[i] >> 1));
        for (size_t i = lead; i < n; ++i) dst[i] = uint8_t(raw[i] + ((unsigned(dst[i - bpp]) + prev[i]) >> 1));
      }
      break;
    case 4:
      if (!prev) {  // Paeth with no row above picks the left byte
        for (size_t i = 0; i < lead; ++i) dst[i] = raw[i];
        for (size_t i = lead; i < n; ++i) dst[i] = uint8_t(raw[i] + dst[i - bpp]);
      } else {
        for (size_t i = 0; i < lead; ++i) dst[i] = uint8_t(raw[i] + prev[i]);
        for (size_t i = lead; i < n; ++i) dst[i] = uint8_t(raw[i] + paeth(dst[i - bpp], prev[i], prev[i - bpp]));
      }
      break;
  }
}

uint64_t score(const Bytes& filtered) {
  uint64_t s = 0;
  for (size_t i = 1; i < filtered.size(); ++i) {
    const unsigned v = uint8_t(filtered[i]);
    s += v < 128 ? v : 256 - v;
  }
  return s;
}

}  // namespace

std::expected<RowGeometry, std::string> geometry(const FilterParams& p) {
  const int64_t bpc = p.bits_per_component;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
    return std::unexpected(fmt::format("invalid BitsPerComponent {}", bpc));
  }
  if (p.colors < 1 || p.colors > kMaxColors) return std::unexpected(fmt::format("invalid Colors {}", p.colors));
  if (p.columns < 1) return std::unexpected(fmt::format("invalid Columns {}", p.columns));
  RowGeometry g;
  g.bits_per_component = uint64_t(bpc);
  g.colors = uint64_t(p.colors);
  uint64_t bits = 0;
  if (__builtin_mul_overflow(g.colors, uint64_t(p.columns), &g.samples_per_row) ||
      __builtin_mul_overflow(g.samples_per_row, g.bits_per_component, &bits)) {
    return std::unexpected(fmt::format("Columns {} too large", p.columns));
  }
  g.bytes_per_pixel = std::max<uint64_t>(1, (g.bits_per_component * g.colors + 7) / 8);
  g.row_bytes = bits / 8 + (bits % 8 != 0);
  return g;
}

CodecResult undo(const FilterParams& params, Bytes data, std::string_view filter) {
  if (params.predictor == kNone) return data;
  if (params.predictor != kTiff && !is_png(params.predictor)) {
    return codec_fail(Bytes(), Error::corrupt(fmt::format("invalid Predictor {}", params.predictor), filter));
  }
  auto g = geometry(params);
  if (!g) return codec_fail(Bytes(), Error::corrupt(std::move(g.error()), filter));
  auto* buf = reinterpret_cast<uint8_t*>(data.data());
  const size_t len = data.size();
  if (params.predictor == kTiff) {
    tiff_rows(buf, len, *g, true);
    return data;
  }
  // PNG rows are restored in place, each moving left over its type byte
  // and the type bytes before it; the row above stays just behind it.
  const size_t row_bytes = size_t(std::min<uint64_t>(g->row_bytes, len));
  const size_t bpp = size_t(g->bytes_per_pixel);
  size_t in = 0, out = 0;
  bool first = true;
  while (in < len) {
    const uint8_t type = buf[in];
    if (type > 4) {
      data.resize(out);
      return codec_fail(std::move(data), Error::corrupt(fmt::format("invalid PNG filter type {}", type), filter));
    }
    const size_t n = std::min(row_bytes, len - in - 1);
    png_unfilter(type, buf + in + 1, buf + out, first ? nullptr : buf + out - row_bytes, n, bpp);
    in += 1 + n;
    out += n;
    first = false;
  }
  data.resize(out);
  return data;
}

void png_filter_row(uint8_t type, ByteView row, ByteView prev, size_t bpp, Bytes& out) {
  const size_t n = row.size();
  out.resize(n + 1);
  out[0] = char(type);
  auto* dst = reinterpret_cast<uint8_t*>(out.data() + 1);
  const auto* raw = reinterpret_cast<const uint8_t*>(row.data());
  const auto* up = reinterpret_cast<const uint8_t*>(prev.data());
  for (size_t i = 0; i < n; ++i) {
    const unsigned a = i >= bpp ? raw[i - bpp] : 0;
    const unsigned b = up[i];
    const unsigned c = i >= bpp ? up[i - bpp] : 0;
    unsigned predicted = 0;
    switch (type) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        predicted = (a + b) >> 1;
        break;
      case 4:
        predicted = paeth(int(a), int(b), int(c));
        break;
      default:
        break;
    }
    dst[i] = uint8_t(raw[i] - predicted);
  }
}

std::expected<Bytes, Error> apply(const FilterParams& params, ByteView data) {
  if (params.predictor == kNone) return Bytes(data);
  if (params.predictor != kTiff && !is_png(params.predictor)) {
    return std::unexpected(Error::unsupported(fmt::format("Predictor {}", params.predictor)));
  }
  auto g = geometry(params);
  if (!g) return std::unexpected(Error::unsupported(std::move(g.error())));
  if (params.predictor == kTiff) {
    Bytes out(data);
    tiff_rows(reinterpret_cast<uint8_t*>(out.data()), out.size(), *g, false);
    return out;
  }
  const size_t len = data.size();
  const size_t row_bytes = size_t(std::min<uint64_t>(g->row_bytes, len));
  const size_t bpp = size_t(g->bytes_per_pixel);
  Bytes out;
  if (len == 0) return out;
  out.reserve(len + (len + row_bytes - 1) / row_bytes);
  const Bytes zeros(row_bytes, '\0');
  Bytes cand, best;
  for (size_t at = 0; at < len; at += row_bytes) {
    const size_t n = std::min(row_bytes, len - at);
    const ByteView row = data.substr(at, n);
    const ByteView prev = at == 0 ? ByteView(zeros).substr(0, n) : data.substr(at - row_bytes, n);
    if (params.predictor < kPngLast) {
      png_filter_row(uint8_t(params.predictor - kPngFirst), row, prev, bpp, best);
    } else {
      // Optimum: the type whose output has the smallest signed magnitude; ties keep the lower type.
      png_filter_row(0, row, prev, bpp, best);
      uint64_t best_score = score(best);
      for (uint8_t type = 1; type <= 4; ++type) {
        png_filter_row(type, row, prev, bpp, cand);
        const uint64_t s = score(cand);
        if (s < best_score) {
          best_score = s;
          best.swap(cand);
        }
      }
    }
    out += best;
  }
  return out;
}

}  // namespace quillet::filters::predictor
