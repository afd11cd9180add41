#include "filters/ascii85.hpp"

#include <fmt/format.h>

#include "out_buffer.hpp"

namespace quillet::filters::ascii85 {

namespace {

constexpr std::string_view kAscii85Name = "ASCII85Decode";
constexpr uint64_t kGroupLimit = uint64_t(1) << 32;

bool is_pdf_white(uint8_t c) { return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

Error corrupt(std::string message) { return Error::corrupt(std::move(message), kAscii85Name); }

void put_be(detail::OutBuffer& out, uint32_t v, size_t n) {
  char* p = out.extend(n);
  for (size_t i = 0; i < n; ++i) p[i] = char(uint8_t(v >> (24 - 8 * i)));
}

}  // namespace

CodecResult decode(ByteView data, uint64_t limit) {
  size_t start = 0;
  while (start < data.size() && is_pdf_white(uint8_t(data[start]))) ++start;
  if (data.size() - start >= 2 && data[start] == '<' && data[start + 1] == '~') start += 2;
  data.remove_prefix(start);

  detail::OutBuffer out(uint64_t(data.size()) * 4 / 5 + 4, limit);
  uint64_t value = 0;
  unsigned digits = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t c = uint8_t(data[i]);
    if (c >= '!' && c <= 'u') {
      value = value * 85 + (c - '!');
      if (++digits < 5) continue;
      if (value >= kGroupLimit)
        return codec_fail(out.take(), corrupt(fmt::format("group ending at {} exceeds 2^32", i)));
      if (out.size() + 4 > limit) return codec_limit(limit);
      put_be(out, uint32_t(value), 4);
      value = 0;
      digits = 0;
    } else if (is_pdf_white(c)) {
      continue;
    } else if (c == 'z') {
      if (digits != 0) return codec_fail(out.take(), corrupt(fmt::format("'z' inside a group at {}", i)));
      if (out.size() + 4 > limit) return codec_limit(limit);
      out.fill(4, '\0');
    } else if (c == '~') {
      break;
    } else {
      return codec_fail(out.take(), corrupt(fmt::format("invalid character 0x{:02x} at {}", c, i)));
    }
  }
  if (digits == 1) return codec_fail(out.take(), corrupt("final group has a single character"));
  if (digits > 1) {
    const unsigned n = digits - 1;
    for (; digits < 5; ++digits) value = value * 85 + 84;  // padded with 'u'
    if (value >= kGroupLimit) return codec_fail(out.take(), corrupt("final group exceeds 2^32"));
    if (out.size() + n > limit) return codec_limit(limit);
    put_be(out, uint32_t(value), n);
  }
  return out.take();
}

Bytes encode(ByteView data) {
  Bytes out;
  out.reserve(data.size() / 4 * 5 + data.size() / (4 * kLineWidth) + 8);
  size_t column = 0;
  auto put = [&](char c) {
    if (column == kLineWidth) {
      out.push_back('\n');
      column = 0;
    }
    out.push_back(c);
    ++column;
  };
  auto put_group = [&](uint32_t v, size_t n) {
    char d[5];
    for (int k = 4; k >= 0; --k) {
      d[k] = char('!' + v % 85);
      v /= 85;
    }
    for (size_t k = 0; k < n; ++k) put(d[k]);
  };
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 24 | uint32_t(uint8_t(data[i + 1])) << 16 |
                 uint32_t(uint8_t(data[i + 2])) << 8 | uint8_t(data[i + 3]);
    if (v == 0) {
      put('z');
    } else {
      put_group(v, 5);
    }
  }
  if (size_t n = data.size() - i; n > 0) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? uint8_t(data[i + k]) : 0);
    put_group(v, n + 1);
  }
  out += "~>";
  return out;
}

}  // namespace quillet::filters::ascii85
