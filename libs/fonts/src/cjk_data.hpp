#pragma once
// Data generated at build time from Adobe's CMap resources in poppler-data
// (scripts/gen_cjk_tables.py): Adobe's predefined CMaps, packed, and the
// CID-to-Unicode tables of the Adobe character collections (Adobe-*-UCS2).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet::fonts::detail {

enum class CjkCollection : uint8_t { None, GB1, CNS1, Japan1, Korea1, KR };

// A predefined CMap: its code-space, cidrange and cidchar sections and its
// usecmap line, zlib-compressed, at [offset, offset + size) of the data.
struct PackedCMap {
  std::string_view name;
  CjkCollection collection;
  uint32_t offset;
  uint32_t size;
  uint32_t inflated_size;
};

// Sorted by the bytes of the name.
extern const PackedCMap PACKED_CMAPS[];
extern const size_t PACKED_CMAP_COUNT;
extern const unsigned char* const PACKED_CMAP_DATA;

struct SupplementaryCid {
  uint32_t cid;
  char32_t value;
};

// The character of each CID of a collection: one UTF-16 unit per CID below
// `count` (0 for none); the CIDs whose character lies beyond the Basic
// Multilingual Plane have 0 there and are listed in `beyond`, sorted by CID.
struct CollectionTable {
  CjkCollection collection;
  const char16_t* units;
  size_t count;
  const SupplementaryCid* beyond;
  size_t beyond_count;
};

inline constexpr size_t kCollectionTableCount = 4;
extern const CollectionTable COLLECTION_TABLES[kCollectionTableCount];

}  // namespace quillet::fonts::detail
