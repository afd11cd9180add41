// Shown strings and text through a loaded font: codes, widths, decoding and
// encoding.

#include <algorithm>
#include <map>
#include <set>

#include "fonts/pdf_font.hpp"
#include "fonts/winansi.hpp"
#include "utf.hpp"

namespace quillet::fonts {

std::vector<CharCode> PdfFont::split_codes(std::string_view bytes) const {
  std::vector<CharCode> codes;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t remaining = bytes.size() - pos;
    uint64_t n = 1;
    switch (code_space.kind) {
      case CodeSpace::Kind::OneByte:
        n = 1;
        break;
      case CodeSpace::Kind::TwoByte:
        n = 2;
        break;
      case CodeSpace::Kind::Ranges: {
        const auto& ranges = code_space.ranges;
        if (ranges.empty()) break;
        n = ranges.front().bytes;
        for (const auto& r : ranges) {
          if (r.bytes > remaining) continue;
          const size_t k = std::min<size_t>({static_cast<size_t>(r.bytes), r.low.size(), r.high.size()});
          bool match = true;
          for (size_t i = 0; i < k && match; ++i) {
            const auto b = static_cast<uint8_t>(bytes[pos + i]);
            match = b >= static_cast<uint8_t>(r.low[i]) && b <= static_cast<uint8_t>(r.high[i]);
          }
          if (match) {
            n = r.bytes;
            break;
          }
        }
        break;
      }
    }
    const size_t take = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(n, remaining)));
    uint32_t value = 0;
    for (size_t i = 0; i < take; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[pos + i]);
    codes.push_back(CharCode{value, take});
    pos += take;
  }
  return codes;
}

double PdfFont::glyph_width(uint32_t code) const {
  if (!cid) {
    if (code >= first_char && uint64_t{code} - first_char < widths.size())
      return widths[code - first_char] * width_scale;
    if (standard < kStandardFontCount) {
      uint64_t index = code;
      if (standard != kSymbol && standard != kZapfDingbats) {
        const auto& enc = to_unicode.encoding();
        if (auto it = enc.find(code); it != enc.end())
          if (auto ch = detail::single_char(it->second))
            if (auto b = winansi_byte(*ch)) index = *b;
      }
      if (index <= 255 && STANDARD_WIDTHS[standard][index] != 0) return STANDARD_WIDTHS[standard][index] / 1000.0;
    }
    return default_width * width_scale;
  }
  const uint32_t c = cid_of(code);
  if (auto it = cid_widths.find(c); it != cid_widths.end()) return it->second * width_scale;
  if (auto r = w_range_index.find(c)) return w_ranges[*r].width * width_scale;
  return default_width * width_scale;
}

std::string PdfFont::decode_codes(std::string_view bytes) const {
  std::string out;
  for (const CharCode& code : split_codes(bytes))
    if (auto text = to_unicode.lookup(code.value)) out += *text;
  return out;
}

std::optional<std::string> PdfFont::encode_text(std::string_view text) const {
  const std::u32string chars = detail::code_points(text);
  std::set<char32_t> wanted(chars.begin(), chars.end());

  std::map<char32_t, uint32_t> codes;
  auto insert = [&](char32_t ch, uint32_t code) {
    auto [it, inserted] = codes.emplace(ch, code);
    if (!inserted && code < it->second) it->second = code;
  };
  for (char32_t ch : wanted)
    if (auto it = reverse.find(ch); it != reverse.end()) insert(ch, it->second);

  for (const ToUnicodeRange& r : to_unicode.ranges()) {
    if (r.high < r.low) continue;
    const uint32_t span = r.high - r.low;
    const auto& d = r.destination;
    for (char32_t ch : wanted) {
      if (ch == 0xFFFD && d.size() == 1) {
        // Lone surrogates and U+FFFD itself decode to U+FFFD: the first such
        // code of the range that maps to it. The offsets whose unit is a
        // surrogate form one interval of 0x800 (wrapping at 65536), tried in
        // rising order together with the offset of U+FFFD.
        const uint32_t start = static_cast<uint16_t>(0xD800 - d[0]);
        const uint32_t fffd = static_cast<uint16_t>(0xFFFD - d[0]);
        std::pair<uint32_t, uint32_t> runs[3] = {{start, std::min<uint32_t>(start + 0x7FF, 0xFFFF)},
                                                 {0, start + 0x7FF > 0xFFFF ? start + 0x7FF - 0x10000 : 0},
                                                 {fffd, fffd}};
        if (start + 0x7FF <= 0xFFFF) runs[1] = {1, 0};  // empty
        std::sort(std::begin(runs), std::end(runs));
        bool found = false;
        uint32_t next_free = 0;  // offsets below this were tried
        for (const auto& [lo, hi] : runs) {
          for (uint32_t off = std::max(lo, next_free); off <= hi && off <= span && !found; ++off) {
            if (maps_code_to_char(r.low + off, ch)) {
              insert(ch, r.low + off);
              found = true;
            }
          }
          next_free = std::max(next_free, hi + 1);
          if (found || lo > span) break;
        }
        continue;
      }
      uint32_t offset;
      if (d.size() == 2) {
        if (ch <= 0xFFFF) continue;
        const uint16_t hi = static_cast<uint16_t>(0xD800 + ((ch - 0x10000) >> 10));
        const uint16_t lo = static_cast<uint16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
        if (hi != d[0]) continue;
        offset = static_cast<uint16_t>(lo - d[1]);
      } else if (d.size() == 1) {
        if (ch > 0xFFFF) continue;
        offset = static_cast<uint16_t>(ch - d[0]);
      } else {
        continue;
      }
      if (offset > span) continue;
      const uint64_t candidate = uint64_t{r.low} + offset;
      if (candidate > 4294967295u) continue;
      if (maps_code_to_char(static_cast<uint32_t>(candidate), ch)) insert(ch, static_cast<uint32_t>(candidate));
    }
  }

  size_t w = static_cast<size_t>(code_length);
  if (w == 0) w = 1;
  if (w > 4) w = 4;
  auto write = [](std::string& to, uint32_t code, size_t n) {
    for (size_t i = n; i-- > 0;) to.push_back(static_cast<char>(code >> (8 * i) & 0xFF));
  };
  // With code-space ranges of several lengths (a one-byte ASCII range beside
  // two-byte ones), a code is written in the length that reads back as that
  // code; one that no range reads back takes the longest length.
  std::set<uint64_t> lengths;
  if (code_space.kind == CodeSpace::Kind::Ranges)
    for (const CodeSpaceRange& r : code_space.ranges)
      if (r.bytes >= 1 && r.bytes <= 4) lengths.insert(r.bytes);
  std::map<uint32_t, std::string> written;
  for (const auto& [ch, code] : codes) {
    std::string bytes;
    for (uint64_t n : lengths) {
      if (n < 4 && code >> (8 * n) != 0) continue;
      std::string candidate;
      write(candidate, code, static_cast<size_t>(n));
      if (split_codes(candidate) == std::vector<CharCode>{CharCode{code, n}}) {
        bytes = std::move(candidate);
        break;
      }
    }
    if (bytes.empty()) write(bytes, code, w);
    written.emplace(code, std::move(bytes));
  }
  std::string out;
  out.reserve(chars.size() * w);
  for (char32_t ch : chars) {
    auto it = codes.find(ch);
    if (it == codes.end()) return std::nullopt;
    out += written.at(it->second);
  }
  return out;
}

}  // namespace quillet::fonts
