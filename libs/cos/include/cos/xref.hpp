#pragma once
// The cross-reference index: where each object of a file is stored.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cos/object.hpp"

namespace quillet::cos {

class Parser;

// Limits that keep reading the cross-reference data bounded.
// Rows a raw section, and the whole raw chain, may list before the index is
// materialised instead.
inline constexpr uint64_t kMaxRawXrefRows = 2'000'000;
// Decoded cross-reference stream bytes a raw section, and the whole raw
// chain, may hold.
inline constexpr uint64_t kMaxRawXrefStreamBytes = 67'108'864;  // 64 MiB
// Rows one table subsection may announce.
inline constexpr int64_t kMaxXrefSubsectionRows = 10'000'000;
// Rows' worth of bytes a cross-reference stream may decode to.
inline constexpr uint64_t kMaxXrefStreamRows = 8'388'607;
// Widest field of a cross-reference stream row, in bytes.
inline constexpr uint64_t kMaxXrefFieldWidth = 8;
// Distinct section offsets one reading of the chain visits.
inline constexpr size_t kMaxXrefChainOffsets = 10'000;
// Hybrid-stream entries kept for reuse while reading a damaged chain; the
// cache holds fewer than this many.
inline constexpr uint64_t kMaxHybridCacheEntries = 8'388'608;
// Bytes at the end of the file searched for "startxref".
inline constexpr uint64_t kStartxrefSearchWindow = 4096;

struct XrefEntry {
  enum class Kind : uint8_t { Free = 0, InUse = 1, Compressed = 2 };
  Kind kind = Kind::Free;
  uint64_t offset = 0;      // InUse: header position counted from the start of the file bytes
  uint16_t generation = 0;  // Free, InUse (Compressed objects have generation 0)
  uint32_t stream = 0;      // Compressed: object number of the object stream
  uint32_t index = 0;       // Compressed: position inside the object stream

  static XrefEntry free(uint16_t gen) { return XrefEntry{Kind::Free, 0, gen, 0, 0}; }
  static XrefEntry in_use(uint64_t off, uint16_t gen) { return XrefEntry{Kind::InUse, off, gen, 0, 0}; }
  static XrefEntry compressed(uint32_t s, uint32_t i) { return XrefEntry{Kind::Compressed, 0, 0, s, i}; }
  bool is_free() const { return kind == Kind::Free; }
  friend bool operator==(const XrefEntry&, const XrefEntry&) = default;
};

// One run of consecutive object numbers in a section. Row i covers number
// first + i and starts at start + i * stride.
struct XrefSubsection {
  uint64_t start = 0;
  uint64_t stride = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  friend bool operator==(const XrefSubsection&, const XrefSubsection&) = default;
};

// One cross-reference section kept raw: rows are decoded on demand.
struct XrefSection {
  std::vector<XrefSubsection> subsections;  // sorted by first, not overlapping
  SharedBytes data;                         // decoded stream rows; null for a table section
  std::array<uint64_t, 3> widths{};         // W1 W2 W3 (stream sections)
  uint64_t rows = 0;
  uint32_t max_number = 0;
  bool has_entries = false;
  bool renumbered = false;

  bool is_stream() const { return data != nullptr; }
  // Decodes the row of one number; table rows are read from the file bytes.
  std::optional<XrefEntry> entry(uint32_t num, ByteView file) const;
  // Appends every number the section lists.
  void numbers(std::vector<uint32_t>& out) const;
  bool has_usable_entries() const;
  static uint64_t read_field(ByteView row, size_t pos, uint64_t width, uint64_t default_value);
  static std::optional<uint32_t> max_listed_number(const std::vector<XrefSubsection>& subsections);
};

struct XrefSectionPair {
  XrefSection primary;
  std::optional<XrefSection> hybrid;  // the /XRefStm stream completing a table
};

// The entry of a number in section pairs listed newest first: the first pair
// that gives an entry decides; within a pair the hybrid stream fills in where
// the table's row is Free or missing.
std::optional<XrefEntry> entry_in_sections(const std::vector<XrefSectionPair>& pairs, uint32_t num, ByteView file);

struct XrefRevision {
  uint64_t offset = 0;  // as startxref or /Prev gave it
  bool is_stream = false;
  bool relative_to_header = false;
  friend bool operator==(const XrefRevision&, const XrefRevision&) = default;
};

using XrefMap = std::map<uint32_t, XrefEntry>;

// The index in one of two forms: the raw sections of the chain (newest
// first), or one materialised map of entries.
class Xref {
 public:
  Xref();  // empty map form
  static Xref from_sections(std::vector<XrefSectionPair> pairs);
  static Xref from_map(XrefMap map);

  bool is_map() const { return map_ != nullptr; }
  std::optional<XrefEntry> entry(uint32_t num, ByteView file) const;
  std::vector<uint32_t> in_use_numbers(ByteView file) const;
  uint32_t max_number() const;
  bool has_entries() const;

  // Sections form only (empty in map form).
  const std::vector<XrefSectionPair>& sections() const { return sections_; }
  // Map form only (null in sections form).
  const XrefMap* map() const { return map_.get(); }

 private:
  std::vector<XrefSectionPair> sections_;
  uint32_t max_number_ = 0;
  bool has_entries_ = false;
  std::shared_ptr<const XrefMap> map_;
};

using XrefRef = std::shared_ptr<const Xref>;

// Object numbers a cross-reference reader could not trust, with the offset of
// the section that listed them.
using XrefSuspects = std::vector<std::pair<uint64_t, uint32_t>>;

struct XrefChain {
  Dictionary trailer;
  std::vector<XrefRevision> revisions;  // oldest first
  Xref xref;
  XrefSuspects suspects;
};

// One section read in raw form.
struct ScannedXrefSection {
  XrefSection section;
  Dictionary trailer;
  bool is_stream = false;
};
// The section is too irregular to keep raw; read the chain materialised.
struct XrefNotRepresentable {};

struct ParsedXrefSection {
  Dictionary trailer;
  bool is_stream = false;
};

// A table row read at a cursor.
struct TableRow {
  uint64_t offset = 0;
  bool offset_ok = false;
  uint32_t generation = 0;
  bool generation_ok = false;
  bool is_free = false;
};

// Reads the three fields of one table row at the parser's cursor (white space
// and comments before each field are skipped) and leaves the cursor after it.
TableRow read_table_row(Parser& parser);

// The first number to use for a table subsection: 0 instead of 1 when the
// subsection plainly begins with object 0's free entry followed by a row that
// points at the header of object 1; otherwise `first` as read.
uint32_t corrected_subsection_start(ByteView file, uint64_t header_offset, uint64_t row_position, uint32_t first,
                                    uint32_t count);

// True when "1 <integer> obj" stands at the offset.
bool is_object_one_header_at(ByteView file, uint64_t offset);

// The widths of a /W array: integral numbers clamped to 0..8, anything else 0.
std::vector<uint64_t> field_widths(const Array& w);

// The numbers of an /Index array: integers and integral reals (saturating);
// other elements are skipped.
std::vector<int64_t> index_numbers(const Array& index);

// Decimal field syntax of table rows: an optional "+" then digits only.
std::optional<uint64_t> parse_table_u64(ByteView field);
std::optional<uint32_t> parse_table_u32(ByteView field);

}  // namespace quillet::cos
