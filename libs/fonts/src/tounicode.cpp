#include "fonts/tounicode.hpp"

#include <algorithm>

#include "utf.hpp"

namespace quillet::fonts {

namespace {

bool is_white(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_delimiter(char c) {
  return is_white(c) || c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
         c == '{' || c == '}';
}
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

CMapToken other(ByteView text) { return CMapToken{CMapToken::Kind::Other, std::string(text)}; }

}  // namespace

std::optional<CMapToken> next_cmap_token(CMapCursor& cur) {
  ByteView d = cur.data;
  size_t& p = cur.pos;
  for (;;) {
    while (p < d.size() && is_white(d[p])) ++p;
    if (p < d.size() && d[p] == '%') {
      while (p < d.size() && d[p] != '\n' && d[p] != '\r') ++p;
      continue;
    }
    break;
  }
  if (p >= d.size()) return std::nullopt;
  const size_t start = p;
  const char c = d[p];
  switch (c) {
    case '(': {
      int depth = 0;
      while (p < d.size()) {
        char ch = d[p];
        if (ch == '\\') {
          p += 2;
          continue;
        }
        ++p;
        if (ch == '(')
          ++depth;
        else if (ch == ')' && --depth == 0)
          break;
      }
      p = std::min(p, d.size());
      return other(d.substr(start, p - start));
    }
    case '<': {
      if (p + 1 < d.size() && d[p + 1] == '<') {
        p += 2;
        return other("<<");
      }
      ++p;
      std::string bytes;
      bool valid = true;
      size_t digits = 0;
      int high = -1;
      bool closed = false;
      while (p < d.size()) {
        char ch = d[p++];
        if (ch == '>') {
          closed = true;
          break;
        }
        if (is_white(ch)) continue;
        int v = hex_value(ch);
        if (v < 0) {
          valid = false;
          continue;
        }
        ++digits;
        if (high < 0) {
          high = v;
        } else {
          bytes.push_back(static_cast<char>(high * 16 + v));
          high = -1;
        }
      }
      if (!closed || !valid || digits == 0 || digits % 2 != 0) return CMapToken{CMapToken::Kind::InvalidHex, {}};
      return CMapToken{CMapToken::Kind::Hex, std::move(bytes)};
    }
    case '>':
      if (p + 1 < d.size() && d[p + 1] == '>') {
        p += 2;
        return other(">>");
      }
      ++p;
      return other(">");
    case ')':
    case '{':
    case '}':
      ++p;
      return other(d.substr(start, 1));
    case '[':
      ++p;
      return CMapToken{CMapToken::Kind::ArrayStart, {}};
    case ']':
      ++p;
      return CMapToken{CMapToken::Kind::ArrayEnd, {}};
    default:
      ++p;  // a solidus that starts a token stays part of it
      while (p < d.size() && !is_delimiter(d[p])) ++p;
      return other(d.substr(start, p - start));
  }
}

bool read_cmap_group(CMapCursor& cur, size_t n, std::string_view end_keyword, std::vector<CMapToken>& group) {
  group.clear();
  while (group.size() < n) {
    auto tok = next_cmap_token(cur);
    if (!tok || tok->is_other(end_keyword)) return false;
    group.push_back(std::move(*tok));
  }
  return true;
}

uint32_t cmap_code(std::string_view bytes) {
  uint32_t v = 0;
  for (char b : bytes) v = (v << 8) | static_cast<unsigned char>(b);
  return v;
}

std::vector<uint16_t> utf16be_units(std::string_view bytes) {
  std::vector<uint16_t> units;
  const size_t n = std::min((bytes.size() + 1) / 2, kMaxDestinationUnits);
  units.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t hi = static_cast<unsigned char>(bytes[2 * i]);
    uint16_t lo = 2 * i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * i + 1]) : 0;
    units.push_back(static_cast<uint16_t>(hi << 8 | lo));
  }
  return units;
}

std::string utf16_to_utf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      detail::append_utf8(out, cp);
      ++i;
    } else {
      detail::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
  }
  return out;
}

std::string utf16be_text(std::string_view bytes) { return utf16_to_utf8(utf16be_units(bytes)); }

std::string utf16_destination(const ToUnicodeRange& range, uint32_t code) {
  if (range.destination.empty()) return {};
  const uint32_t offset = code < range.low ? 0 : code - range.low;
  std::vector<uint16_t> units = range.destination;
  units.back() = static_cast<uint16_t>(units.back() + offset);
  return utf16_to_utf8(units);
}

bool ToUnicodeMap::add_single(uint64_t& budget, uint32_t& sequence, uint32_t code, std::string text) {
  if (budget < 1) return false;
  budget -= 1;
  if (sequence != UINT32_MAX) ++sequence;
  singles_[code] = Single{sequence, std::move(text)};
  return true;
}

bool ToUnicodeMap::add_range(uint64_t& budget, uint32_t& sequence, uint32_t low, uint32_t high,
                             std::vector<uint16_t> units) {
  if (budget < 2) return false;
  budget -= 2;
  if (sequence != UINT32_MAX) ++sequence;
  ranges_.push_back(ToUnicodeRange{std::move(units), low, high, sequence});
  return true;
}

void ToUnicodeMap::parse_cmap(ByteView data) {
  uint64_t budget = kCMapEntryBudget;
  uint32_t sequence = 0;
  CMapCursor cur{data, 0};
  std::vector<CMapToken> group;
  bool stop = false;
  while (!stop) {
    auto tok = next_cmap_token(cur);
    if (!tok) break;
    if (tok->is_other("beginbfchar")) {
      while (!stop && read_cmap_group(cur, 2, "endbfchar", group)) {
        if (group[0].kind == CMapToken::Kind::Hex && group[1].kind == CMapToken::Kind::Hex)
          stop = !add_single(budget, sequence, cmap_code(group[0].bytes), utf16be_text(group[1].bytes));
      }
    } else if (tok->is_other("beginbfrange")) {
      while (!stop && read_cmap_group(cur, 3, "endbfrange", group)) {
        const bool ends_hex = group[0].kind == CMapToken::Kind::Hex && group[1].kind == CMapToken::Kind::Hex;
        const uint32_t low = ends_hex ? cmap_code(group[0].bytes) : 0;
        const uint32_t high = ends_hex ? cmap_code(group[1].bytes) : 0;
        const CMapToken& dest = group[2];
        if (dest.kind == CMapToken::Kind::ArrayStart) {
          // The array is read to its end whether or not the group is usable.
          uint64_t code = low;
          while (auto el = next_cmap_token(cur)) {
            if (el->kind == CMapToken::Kind::ArrayEnd) break;
            if (ends_hex && code <= high && el->kind == CMapToken::Kind::Hex && !stop)
              stop = !add_single(budget, sequence, static_cast<uint32_t>(code), utf16be_text(el->bytes));
            ++code;
          }
        } else if (ends_hex && dest.kind == CMapToken::Kind::Hex) {
          if (high >= low && high - low < 65536) {
            if (low == high)
              stop = !add_single(budget, sequence, low, utf16be_text(dest.bytes));
            else
              stop = !add_range(budget, sequence, low, high, utf16be_units(dest.bytes));
          }
        }
      }
    }
  }
  rebuild_tables();
}

void ToUnicodeMap::rebuild_tables() {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  spans.reserve(ranges_.size());
  for (const auto& r : ranges_) spans.emplace_back(r.low, r.high);
  range_index_ = RangeIndex::build(spans, RangeIndex::Priority::LatestWins);

  direct_.clear();
  const auto& bounds = range_index_.boundaries();
  uint64_t length = 0;
  for (size_t i = 0; i < bounds.size(); ++i) {
    if (!bounds[i].covered || bounds[i].start >= kDirectCodes) continue;
    uint64_t end = i + 1 < bounds.size() ? bounds[i + 1].start : kDirectCodes;
    length = std::max(length, std::min<uint64_t>(end, kDirectCodes));
  }
  if (length > 0) {
    direct_.assign(length, kNoRange);
    for (size_t i = 0; i < bounds.size(); ++i) {
      if (!bounds[i].covered || bounds[i].start >= kDirectCodes) continue;
      uint64_t end = i + 1 < bounds.size() ? bounds[i + 1].start : kDirectCodes;
      end = std::min(end, length);
      for (uint64_t c = bounds[i].start; c < end; ++c) direct_[c] = bounds[i].range;
    }
  }

  single_bits_.clear();
  uint32_t largest = 0;
  bool any = false;
  for (const auto& [code, _] : singles_) {
    if (code < kDirectCodes) {
      largest = std::max(largest, code);
      any = true;
    }
  }
  if (any) {
    single_bits_.assign(largest / 64 + 1, 0);
    for (const auto& [code, _] : singles_)
      if (code < kDirectCodes) single_bits_[code / 64] |= uint64_t{1} << (code % 64);
  }
}

std::optional<std::string> ToUnicodeMap::lookup(uint32_t code) const {
  std::optional<uint32_t> range;
  if (code <= 0xFFFF) {
    if (code < direct_.size() && direct_[code] != kNoRange) range = direct_[code];
  } else {
    range = range_index_.find(code);
  }
  const Single* single = nullptr;
  const bool consult = code > 0xFFFF ||
                       (code / 64 < single_bits_.size() && (single_bits_[code / 64] >> (code % 64) & 1));
  if (consult) {
    if (auto it = singles_.find(code); it != singles_.end()) single = &it->second;
  }
  if (range && single) {
    if (single->sequence > ranges_[*range].sequence) return single->text;
    return utf16_destination(ranges_[*range], code);
  }
  if (range) return utf16_destination(ranges_[*range], code);
  if (single) return single->text;
  if (auto it = encoding_.find(code); it != encoding_.end()) return it->second;
  return std::nullopt;
}

}  // namespace quillet::fonts
