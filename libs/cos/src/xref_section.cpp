// Reading one cross-reference section, a table or a stream, either kept raw
// (rows checked once, decoded again on lookup) or decoded into a map.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "cos/xref.hpp"

namespace quillet::cos {

namespace {

constexpr int64_t kNumberSpace = int64_t{1} << 32;  // object numbers are below this
constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();
// At most this many rows missing from a stream's data count as cut short.
constexpr uint64_t kMaxMissingXrefRows = 65536;

ByteView file_view(const Document& doc) { return doc.file ? ByteView(*doc.file) : ByteView{}; }

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

// A number that is an integer or a real with no fraction, clamped to 64 bits.
std::optional<int64_t> integral_value(const Object& o) {
  if (auto i = o.as_integer()) return *i;
  if (auto r = o.as_real()) {
    double v = *r;
    if (!std::isfinite(v) || v - std::trunc(v) != 0.0) return std::nullopt;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
  }
  return std::nullopt;
}

// The three fields of a table row, as read.
struct RowFields {
  size_t start = 0;  // first byte of the offset field
  ByteView offset;
  ByteView generation;
  ByteView type;
};

RowFields read_row_fields(Parser& p) {
  RowFields r;
  p.skip_whitespace();
  r.start = p.pos;
  r.offset = p.read_regular();
  p.skip_whitespace();
  r.generation = p.read_regular();
  p.skip_whitespace();
  r.type = p.read_regular();
  return r;
}

uint16_t clamped_generation(ByteView field) {
  auto g = parse_table_u32(field);
  return static_cast<uint16_t>(g ? std::min<uint32_t>(*g, 65535) : 0);
}

// Where the rows of the map reader go.
struct MapSink {
  XrefMap& entries;
  std::vector<uint32_t>& suspects;

  void insert(uint32_t num, const XrefEntry& e) {
    // Rows mostly come in ascending order: append without a search then.
    if (entries.empty() || entries.rbegin()->first < num) {
      entries.emplace_hint(entries.end(), num, e);
      return;
    }
    auto [it, inserted] = entries.try_emplace(num, e);
    if (!inserted && !(it->second == e)) suspects.push_back(num);
  }
};

// What the raw reader gathers of a table.
struct RawTable {
  std::vector<XrefSubsection> subsections;
  uint64_t rows = 0;
  uint32_t max_number = 0;
  bool has_entries = false;
  bool renumbered = false;
  bool irregular = false;  // decided once the trailer has been read
};

// Reads a table whose "xref" keyword the parser has just consumed. Exactly one
// of raw and map is set. An empty result (raw only) means not representable.
Result<std::optional<Dictionary>> read_table(const Document& doc, uint64_t section_offset, Parser& p, RawTable* raw,
                                             MapSink* map, std::vector<std::string>* notes) {
  ByteView file = p.data;
  for (;;) {
    p.skip_whitespace();
    if (p.eat_keyword("trailer")) {
      p.count = 0;
      auto obj = p.parse_object(0);
      if (!obj) return fail(obj.error());
      if (auto* d = obj->as_dict()) return std::optional<Dictionary>(std::move(*d));
      if (auto* s = obj->as_stream()) return std::optional<Dictionary>(std::move(s->dict));
      return fail(Error::syntax("trailer is not a dictionary", p.pos));
    }

    p.count = 0;
    auto first_obj = p.parse_object(0);
    std::optional<int64_t> first_num = first_obj ? first_obj->as_integer() : std::nullopt;
    std::optional<int64_t> count_num;
    if (first_num) {
      p.count = 0;
      auto count_obj = p.parse_object(0);
      count_num = count_obj ? count_obj->as_integer() : std::nullopt;
    }
    if (!first_num || !count_num) return fail(Error::syntax("bad xref subsection header", p.pos));
    int64_t first = *first_num;
    int64_t count = *count_num;
    // A negative first number names no object; it is refused like any other
    // number outside the range.
    if (first < 0 || first >= kNumberSpace || count < 0 || count > kMaxXrefSubsectionRows ||
        count > kNumberSpace - first) {
      return fail(Error::syntax("invalid xref object range", p.pos));
    }
    if (raw && count > 0 && raw->rows + static_cast<uint64_t>(count) > kMaxRawXrefRows)
      return std::optional<Dictionary>();

    auto read_first = static_cast<uint32_t>(first);
    auto rows = static_cast<uint32_t>(count);
    uint32_t start_num = corrected_subsection_start(file, doc.header_offset, p.pos, read_first, rows);
    if (start_num != read_first) {
      if (raw) raw->renumbered = true;
      if (notes) {
        notes->push_back(fmt::format(
            "xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0", section_offset));
      }
    }

    uint64_t first_start = 0;
    uint64_t prev_start = 0;
    uint64_t stride = 1;
    for (uint32_t i = 0; i < rows; ++i) {
      RowFields row = read_row_fields(p);
      uint32_t num = start_num + i;
      if (row.type.size() != 1 || (row.type[0] != 'f' && row.type[0] != 'n')) {
        return fail(Error::syntax("bad xref entry", p.pos));
      }
      bool is_free = row.type[0] == 'f';
      uint64_t offset = 0;
      if (!is_free) {
        auto o = parse_table_u64(row.offset);
        if (!o) return fail(Error::syntax("bad xref entry", p.pos));
        offset = *o;
      }
      if (raw) {
        if (i == 0) {
          first_start = row.start;
        } else if (i == 1) {
          stride = row.start - prev_start;
        } else if (row.start - prev_start != stride) {
          raw->irregular = true;
        }
        prev_start = row.start;
        if (is_free || offset != 0) {
          raw->max_number = std::max(raw->max_number, num);
          raw->has_entries = true;
        } else if (num != 0) {
          raw->irregular = true;
        }
      } else {
        uint16_t gen = clamped_generation(row.generation);
        if (is_free) {
          map->insert(num, XrefEntry::free(gen));
        } else if (offset != 0) {
          map->insert(num, XrefEntry::in_use(offset, gen));
        } else if (num != 0) {
          map->suspects.push_back(num);
        }
      }
    }

    if (raw) {
      raw->rows += rows;
      if (rows > 0) {
        if (!raw->subsections.empty()) {
          const XrefSubsection& prev = raw->subsections.back();
          if (start_num < uint64_t{prev.first} + prev.count) raw->irregular = true;
        }
        raw->subsections.push_back(XrefSubsection{first_start, rows == 1 ? 1 : stride, start_num, rows});
      }
    }
  }
}

// One /Index pair (or the implied 0, Size).
struct IndexPair {
  int64_t first = 0;
  int64_t count = 0;
  bool valid() const { return first >= 0 && first < kNumberSpace && count >= 0 && count <= kNumberSpace - first; }
};

// The checked header of a cross-reference stream.
struct StreamLayout {
  std::array<uint64_t, 3> widths{};
  uint64_t row_width = 0;
  std::vector<IndexPair> pairs;
  uint64_t decode_limit = 0;  // before the raw reader's own cap
};

Result<StreamLayout> stream_layout(const Document& doc, uint64_t offset, const Dictionary& dict) {
  auto type = dict.get_name("Type");
  if (!type || *type != "XRef") return fail(Error::syntax("stream at startxref is not /Type /XRef", offset));
  const Object* w = dict.get("W");
  const Array* warr = w ? w->as_array() : nullptr;
  if (!warr || warr->size() < 3) return fail(Error::syntax("xref stream /W invalid", offset));
  StreamLayout layout;
  std::vector<uint64_t> widths = field_widths(Array(warr->begin(), warr->begin() + 3));
  for (size_t k = 0; k < 3; ++k) layout.widths[k] = widths[k];
  layout.row_width = widths[0] + widths[1] + widths[2];
  if (layout.row_width == 0) return fail(Error::syntax("xref stream row width 0", offset));

  int64_t size = dict.get_integer("Size").value_or(0);
  if (size < 0) size = 0;
  const Object* index = dict.get("Index");
  if (const Array* iarr = index ? index->as_array() : nullptr) {
    std::vector<int64_t> numbers = index_numbers(*iarr);
    for (size_t k = 0; k + 1 < numbers.size(); k += 2) layout.pairs.push_back(IndexPair{numbers[k], numbers[k + 1]});
  } else {
    layout.pairs.push_back(IndexPair{0, size});
  }
  layout.decode_limit = std::min(saturating_mul(layout.row_width, kMaxXrefStreamRows), doc.decode_limit);
  return layout;
}

using ScanResult = std::variant<ScannedXrefSection, XrefNotRepresentable>;

Result<ScanResult> scan_stream(const Document& doc, uint64_t offset, Stream stream) {
  auto layout = stream_layout(doc, offset, stream.dict);
  if (!layout) return fail(layout.error());
  const uint64_t width = layout->row_width;
  for (const IndexPair& pair : layout->pairs) {
    if (!pair.valid()) return fail(Error::syntax("invalid xref object range", offset));
  }
  uint64_t declared = 0;
  int64_t prev_end = -1;
  for (const IndexPair& pair : layout->pairs) {
    declared = saturating_add(declared, static_cast<uint64_t>(pair.count));
    if (pair.count > 0) {
      if (pair.first < prev_end) return ScanResult(XrefNotRepresentable{});
      prev_end = pair.first + pair.count;
    }
  }
  if (declared > kMaxRawXrefRows) return ScanResult(XrefNotRepresentable{});
  uint64_t declared_bytes = 0;
  if (__builtin_mul_overflow(declared, width, &declared_bytes) || declared_bytes > kMaxRawXrefStreamBytes) {
    return ScanResult(XrefNotRepresentable{});
  }

  uint64_t limit = std::min(layout->decode_limit, kMaxRawXrefStreamBytes);
  auto decoded = stream.decode_with_limit(limit);
  if (!decoded) {
    // Our own cap may be what failed; the map reader decodes with the full limit.
    if (limit < layout->decode_limit) return ScanResult(XrefNotRepresentable{});
    return fail(decoded.error());
  }
  if (decoded->size() > kMaxRawXrefStreamBytes) return ScanResult(XrefNotRepresentable{});

  XrefSection section;
  section.widths = layout->widths;
  const ByteView data(*decoded);
  const uint64_t available = data.size() / width;
  uint64_t taken = 0;
  for (const IndexPair& pair : layout->pairs) {
    uint64_t got = std::min<uint64_t>(static_cast<uint64_t>(pair.count), available - taken);
    if (got == 0) continue;
    for (uint64_t i = 0; i < got; ++i) {
      ByteView row = data.substr(static_cast<size_t>((taken + i) * width), static_cast<size_t>(width));
      uint64_t type = XrefSection::read_field(row, 0, layout->widths[0], 1);
      uint64_t f2 = XrefSection::read_field(row, static_cast<size_t>(layout->widths[0]), layout->widths[1], 0);
      if (type > 2) return ScanResult(XrefNotRepresentable{});
      if (type == 1 && f2 == 0 && pair.first + static_cast<int64_t>(i) != 0) return ScanResult(XrefNotRepresentable{});
    }
    section.subsections.push_back(
        XrefSubsection{taken * width, width, static_cast<uint32_t>(pair.first), static_cast<uint32_t>(got)});
    taken += got;
  }
  // Rows cut short go to the map reader, which lists them as suspects.
  if (taken < declared && declared - taken <= kMaxMissingXrefRows) return ScanResult(XrefNotRepresentable{});
  section.rows = taken;
  section.max_number = XrefSection::max_listed_number(section.subsections).value_or(0);
  section.data = std::make_shared<const Bytes>(std::move(*decoded));
  section.has_entries = section.has_usable_entries();
  return ScanResult(ScannedXrefSection{std::move(section), std::move(stream.dict), true});
}

Result<ParsedXrefSection> parse_stream(const Document& doc, uint64_t offset, Stream stream, MapSink& sink) {
  auto layout = stream_layout(doc, offset, stream.dict);
  if (!layout) return fail(layout.error());
  auto decoded = stream.decode_with_limit(layout->decode_limit);
  if (!decoded) return fail(decoded.error());
  const uint64_t width = layout->row_width;
  const auto& w = layout->widths;
  const ByteView data(*decoded);
  const uint64_t available = data.size() / width;
  uint64_t declared = 0;
  for (const IndexPair& pair : layout->pairs) {
    if (pair.count > 0) declared = saturating_add(declared, static_cast<uint64_t>(pair.count));
  }
  // Data cut short by damage leaves rows unread: those numbers are suspects,
  // so the open looks for the objects by their headers. A declaration far
  // beyond the data is no cut, just a wrong /Index, and lists none.
  const bool list_missing = declared > available && declared - available <= kMaxMissingXrefRows;
  uint64_t taken = 0;
  for (const IndexPair& pair : layout->pairs) {
    if (!pair.valid()) return fail(Error::syntax("invalid xref object range", offset));
    uint64_t got = std::min<uint64_t>(static_cast<uint64_t>(pair.count), available - taken);
    for (uint64_t i = got; list_missing && i < static_cast<uint64_t>(pair.count); ++i) {
      const int64_t num = pair.first + static_cast<int64_t>(i);
      if (num > 0 && num <= int64_t{kMaxU32}) sink.suspects.push_back(static_cast<uint32_t>(num));
    }
    for (uint64_t i = 0; i < got; ++i) {
      ByteView row = data.substr(static_cast<size_t>((taken + i) * width), static_cast<size_t>(width));
      auto num = static_cast<uint32_t>(pair.first + static_cast<int64_t>(i));
      uint64_t type = XrefSection::read_field(row, 0, w[0], 1);
      uint64_t f2 = XrefSection::read_field(row, static_cast<size_t>(w[0]), w[1], 0);
      uint64_t f3 = XrefSection::read_field(row, static_cast<size_t>(w[0] + w[1]), w[2], 0);
      switch (type) {
        case 0:
          sink.insert(num, XrefEntry::free(static_cast<uint16_t>(std::min<uint64_t>(f3, 65535))));
          break;
        case 1:
          if (f2 != 0) {
            sink.insert(num, XrefEntry::in_use(f2, static_cast<uint16_t>(std::min<uint64_t>(f3, 65535))));
          } else if (num != 0) {
            sink.suspects.push_back(num);
          }
          break;
        case 2:
          sink.insert(num, XrefEntry::compressed(static_cast<uint32_t>(std::min(f2, kMaxU32)),
                                                 static_cast<uint32_t>(std::min(f3, kMaxU32))));
          break;
        default:
          sink.suspects.push_back(num);
          break;
      }
    }
    taken += got;
  }
  return ParsedXrefSection{std::move(stream.dict), true};
}

// Finds what stands at a section offset: a table (the parser is left just
// after "xref"; the result is empty) or a stream.
Result<std::optional<Stream>> locate_section(const Document& doc, uint64_t offset, Parser& p) {
  ByteView file = file_view(doc);
  p.pos = offset > file.size() ? file.size() : static_cast<size_t>(offset);
  if (p.eat_keyword("xref")) return std::optional<Stream>();
  auto obj = parse_indirect_object(file, offset, doc.file, LengthResolver{}, doc.endstreams.get());
  if (!obj) return fail(obj.error());
  Stream* stream = obj->object.as_stream();
  if (!stream) return fail(Error::syntax("expected xref table or stream", offset));
  return std::optional<Stream>(std::move(*stream));
}

}  // namespace

TableRow read_table_row(Parser& parser) {
  RowFields f = read_row_fields(parser);
  TableRow row;
  if (auto o = parse_table_u64(f.offset)) row.offset = *o, row.offset_ok = true;
  if (auto g = parse_table_u32(f.generation)) row.generation = *g, row.generation_ok = true;
  row.is_free = f.type == "f";
  return row;
}

bool is_object_one_header_at(ByteView file, uint64_t offset) {
  if (offset >= file.size()) return false;
  Parser p(file, static_cast<size_t>(offset));
  auto num = p.parse_object(0);
  if (!num || num->as_integer() != 1) return false;
  auto gen = p.parse_object(0);
  if (!gen || !gen->is_integer()) return false;
  return p.eat_keyword("obj");
}

uint32_t corrected_subsection_start(ByteView file, uint64_t header_offset, uint64_t row_position, uint32_t first,
                                    uint32_t count) {
  if (first != 1 || count < 2 || row_position > file.size()) return first;
  Parser p(file, static_cast<size_t>(row_position));
  TableRow r0 = read_table_row(p);
  if (!r0.offset_ok || r0.offset != 0 || !r0.generation_ok || r0.generation != 65535 || !r0.is_free) return first;
  TableRow r1 = read_table_row(p);
  if (!r1.offset_ok || r1.is_free) return first;
  if (is_object_one_header_at(file, r1.offset)) return 0;
  if (header_offset != 0 && is_object_one_header_at(file, saturating_add(header_offset, r1.offset))) return 0;
  return first;
}

std::vector<uint64_t> field_widths(const Array& w) {
  std::vector<uint64_t> out;
  out.reserve(w.size());
  for (const Object& o : w) {
    auto v = integral_value(o);
    if (!v || *v < 1) {
      out.push_back(0);
    } else {
      out.push_back(std::min<uint64_t>(static_cast<uint64_t>(*v), kMaxXrefFieldWidth));
    }
  }
  return out;
}

std::vector<int64_t> index_numbers(const Array& index) {
  std::vector<int64_t> out;
  out.reserve(index.size());
  for (const Object& o : index) {
    if (auto v = integral_value(o)) out.push_back(*v);
  }
  return out;
}

Result<std::variant<ScannedXrefSection, XrefNotRepresentable>> Document::scan_xref_section(uint64_t offset) const {
  Parser p(file_view(*this));
  auto located = locate_section(*this, offset, p);
  if (!located) return fail(located.error());
  if (*located) return scan_stream(*this, offset, std::move(**located));

  RawTable raw;
  auto trailer = read_table(*this, offset, p, &raw, nullptr, nullptr);
  if (!trailer) return fail(trailer.error());
  if (!*trailer || raw.irregular) return ScanResult(XrefNotRepresentable{});
  XrefSection section;
  section.subsections = std::move(raw.subsections);
  section.rows = raw.rows;
  section.max_number = raw.max_number;
  section.has_entries = raw.has_entries;
  section.renumbered = raw.renumbered;
  return ScanResult(ScannedXrefSection{std::move(section), std::move(**trailer), false});
}

Result<ParsedXrefSection> Document::parse_xref_section(uint64_t offset, XrefMap& entries,
                                                       std::vector<uint32_t>& suspects,
                                                       std::vector<std::string>& notes) const {
  Parser p(file_view(*this));
  auto located = locate_section(*this, offset, p);
  if (!located) return fail(located.error());
  MapSink sink{entries, suspects};
  if (*located) return parse_stream(*this, offset, std::move(**located), sink);
  auto trailer = read_table(*this, offset, p, nullptr, &sink, &notes);
  if (!trailer) return fail(trailer.error());
  return ParsedXrefSection{std::move(**trailer), false};
}

}  // namespace quillet::cos
