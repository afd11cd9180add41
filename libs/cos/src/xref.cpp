#include "cos/xref.hpp"

#include <algorithm>
#include <limits>

#include "cos/parser.hpp"
#include "textutil/utf8.hpp"

namespace quillet::cos {

namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

using textutil::valid_utf8;

// A table row decoded on lookup.
std::optional<XrefEntry> table_entry(ByteView file, uint64_t position) {
  if (position >= file.size()) return std::nullopt;
  Parser p(file, static_cast<size_t>(position));
  p.skip_whitespace();
  ByteView offset = p.read_regular();
  p.skip_whitespace();
  ByteView gen = p.read_regular();
  p.skip_whitespace();
  ByteView type = p.read_regular();
  if (type.size() != 1 || (type[0] != 'f' && type[0] != 'n')) return std::nullopt;
  if (!valid_utf8(gen)) return std::nullopt;
  auto g = parse_table_u32(gen);
  auto generation = static_cast<uint16_t>(g ? std::min<uint32_t>(*g, 65535) : 0);
  if (type[0] == 'f') return XrefEntry::free(generation);
  auto off = parse_table_u64(offset);
  if (!off || *off == 0) return std::nullopt;
  return XrefEntry::in_use(*off, generation);
}

uint64_t row_width(const std::array<uint64_t, 3>& w) { return w[0] + w[1] + w[2]; }

}  // namespace

std::optional<uint64_t> parse_table_u64(ByteView field) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char ch : field) {
    if (ch < '0' || ch > '9') return std::nullopt;
    auto d = static_cast<uint64_t>(ch - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<uint32_t> parse_table_u32(ByteView field) {
  auto v = parse_table_u64(field);
  if (!v || *v > kMaxU32) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// ---- XrefSection ----------------------------------------------------------

uint64_t XrefSection::read_field(ByteView row, size_t pos, uint64_t width, uint64_t default_value) {
  if (width == 0) return default_value;
  uint64_t v = 0;
  for (uint64_t k = 0; k < width && k < kMaxXrefFieldWidth && pos + k < row.size(); ++k) {
    v = (v << 8) | static_cast<unsigned char>(row[pos + k]);
  }
  return v;
}

std::optional<XrefEntry> XrefSection::entry(uint32_t num, ByteView file) const {
  // Last subsection whose first number is at most num.
  auto it = std::upper_bound(subsections.begin(), subsections.end(), num,
                             [](uint32_t n, const XrefSubsection& s) { return n < s.first; });
  if (it == subsections.begin()) return std::nullopt;
  const XrefSubsection& sub = *std::prev(it);
  uint64_t index = num - sub.first;
  if (index >= sub.count) return std::nullopt;
  uint64_t step = 0;
  uint64_t position = 0;
  if (__builtin_mul_overflow(index, sub.stride, &step) || __builtin_add_overflow(sub.start, step, &position)) {
    return std::nullopt;
  }
  if (!data) return table_entry(file, position);

  uint64_t width = row_width(widths);
  ByteView bytes(*data);
  if (position > bytes.size() || bytes.size() - position < width) return std::nullopt;
  ByteView row = bytes.substr(static_cast<size_t>(position), static_cast<size_t>(width));
  uint64_t type = read_field(row, 0, widths[0], 1);
  uint64_t f2 = read_field(row, static_cast<size_t>(widths[0]), widths[1], 0);
  uint64_t f3 = read_field(row, static_cast<size_t>(widths[0] + widths[1]), widths[2], 0);
  switch (type) {
    case 0:
      return XrefEntry::free(static_cast<uint16_t>(std::min<uint64_t>(f3, 65535)));
    case 1:
      if (f2 == 0) return std::nullopt;
      return XrefEntry::in_use(f2, static_cast<uint16_t>(std::min<uint64_t>(f3, 65535)));
    case 2:
      return XrefEntry::compressed(static_cast<uint32_t>(std::min(f2, kMaxU32)),
                                   static_cast<uint32_t>(std::min(f3, kMaxU32)));
    default:
      return std::nullopt;
  }
}

namespace {

// Rows of a subsection that are present: all of them for a table, those
// wholly inside the data for a stream.
uint64_t present_rows(const XrefSection& s, const XrefSubsection& sub) {
  if (!s.data) return sub.count;
  uint64_t width = row_width(s.widths);
  if (width == 0) return 0;
  uint64_t size = s.data->size();
  if (sub.start > size) return 0;
  return std::min<uint64_t>(sub.count, (size - sub.start) / width);
}

}  // namespace

void XrefSection::numbers(std::vector<uint32_t>& out) const {
  for (const XrefSubsection& sub : subsections) {
    uint64_t n = present_rows(*this, sub);
    n = std::min<uint64_t>(n, kMaxU32 - sub.first + 1);
    for (uint64_t i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(sub.first + i));
  }
}

bool XrefSection::has_usable_entries() const {
  if (!data) return has_entries;
  uint64_t width = row_width(widths);
  if (width == 0) return false;
  ByteView bytes(*data);
  for (const XrefSubsection& sub : subsections) {
    uint64_t n = present_rows(*this, sub);
    n = std::min<uint64_t>(n, kMaxU32 - sub.first + 1);
    for (uint64_t i = 0; i < n; ++i) {
      ByteView row = bytes.substr(static_cast<size_t>(sub.start + i * width), static_cast<size_t>(width));
      uint64_t type = read_field(row, 0, widths[0], 1);
      if (type == 0 || type == 2) return true;
      if (type == 1 && read_field(row, static_cast<size_t>(widths[0]), widths[1], 0) != 0) return true;
    }
  }
  return false;
}

std::optional<uint32_t> XrefSection::max_listed_number(const std::vector<XrefSubsection>& subsections) {
  std::optional<uint32_t> best;
  for (const XrefSubsection& sub : subsections) {
    uint64_t last = sub.count == 0 ? sub.first : uint64_t{sub.first} + sub.count - 1;
    if (last > kMaxU32) continue;
    if (!best || last > *best) best = static_cast<uint32_t>(last);
  }
  return best;
}

// ---- Xref -----------------------------------------------------------------

std::optional<XrefEntry> entry_in_sections(const std::vector<XrefSectionPair>& pairs, uint32_t num, ByteView file) {
  for (const XrefSectionPair& pair : pairs) {
    std::optional<XrefEntry> e = pair.primary.entry(num, file);
    if (pair.hybrid && (!e || e->is_free())) {
      if (auto h = pair.hybrid->entry(num, file)) e = h;
    }
    if (e) return e;
  }
  return std::nullopt;
}

Xref::Xref() : map_(std::make_shared<const XrefMap>()) {}

Xref Xref::from_sections(std::vector<XrefSectionPair> pairs) {
  Xref x;
  x.map_.reset();
  for (const XrefSectionPair& pair : pairs) {
    x.max_number_ = std::max(x.max_number_, pair.primary.max_number);
    x.has_entries_ = x.has_entries_ || pair.primary.has_entries;
    if (pair.hybrid) {
      x.max_number_ = std::max(x.max_number_, pair.hybrid->max_number);
      x.has_entries_ = x.has_entries_ || pair.hybrid->has_entries;
    }
  }
  x.sections_ = std::move(pairs);
  return x;
}

Xref Xref::from_map(XrefMap map) {
  Xref x;
  x.map_ = std::make_shared<const XrefMap>(std::move(map));
  return x;
}

std::optional<XrefEntry> Xref::entry(uint32_t num, ByteView file) const {
  if (map_) {
    auto it = map_->find(num);
    if (it == map_->end()) return std::nullopt;
    return it->second;
  }
  return entry_in_sections(sections_, num, file);
}

std::vector<uint32_t> Xref::in_use_numbers(ByteView file) const {
  std::vector<uint32_t> out;
  if (map_) {
    for (const auto& [num, e] : *map_) {
      if (!e.is_free()) out.push_back(num);
    }
    return out;
  }
  std::vector<uint32_t> listed;
  for (const XrefSectionPair& pair : sections_) {
    pair.primary.numbers(listed);
    if (pair.hybrid) pair.hybrid->numbers(listed);
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  out.reserve(listed.size());
  for (uint32_t num : listed) {
    auto e = entry(num, file);
    if (e && !e->is_free()) out.push_back(num);
  }
  return out;
}

uint32_t Xref::max_number() const {
  if (map_) return map_->empty() ? 0 : map_->rbegin()->first;
  return max_number_;
}

bool Xref::has_entries() const {
  if (map_) return !map_->empty();
  return has_entries_;
}

}  // namespace quillet::cos
