#pragma once
// Flate: inflating under a limit (damaged data yields its partial output)
// and zlib-format deflating.

#include "filters/filter.hpp"

namespace quillet::filters {

// The whole input as one zlib stream (level 6, window bits 15, memory level 8).
Bytes flate_encode(ByteView data);

namespace flate {

// A FlateDecode step before its predictor: zlib-wrapped or raw deflate data,
// the Adler-32 checksum and trailing bytes ignored.
CodecResult decode(ByteView data, uint64_t limit);
// Raw deflate data (no zlib header), at most `limit` bytes of output.
CodecResult inflate_raw(ByteView data, uint64_t limit);

// The smallest step by which the inflate buffer grows.
inline constexpr size_t kMinGrowth = 4096;

}  // namespace flate
}  // namespace quillet::filters
