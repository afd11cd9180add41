#pragma once
// LZW with 9- to 12-bit codes, most significant bit first.

#include "filters/filter.hpp"

namespace quillet::filters::lzw {

inline constexpr uint16_t kClearCode = 256;
inline constexpr uint16_t kEndCode = 257;
inline constexpr uint16_t kFirstCode = 258;
inline constexpr size_t kTableSize = 4096;

// A non-zero early_change widens codes one entry early.
CodecResult decode(ByteView data, uint64_t limit, int64_t early_change);
Bytes encode(ByteView data, bool early_change);

}  // namespace quillet::filters::lzw
