#pragma once
// ASCII85 (base-85 text, "z" for four zero bytes, ended by "~").

#include "filters/filter.hpp"

namespace quillet::filters::ascii85 {

// Characters on one encoded line before a line feed.
inline constexpr size_t kLineWidth = 75;

CodecResult decode(ByteView data, uint64_t limit);
// No leading "<~"; ends with "~>".
Bytes encode(ByteView data);

}  // namespace quillet::filters::ascii85
