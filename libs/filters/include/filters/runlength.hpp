#pragma once
// RunLength: literal runs and repeat runs of up to 128 bytes, ended by 128.

#include "filters/filter.hpp"

namespace quillet::filters::runlength {

inline constexpr size_t kMaxRun = 128;
inline constexpr uint8_t kEndOfData = 128;

CodecResult decode(ByteView data, uint64_t limit);
Bytes encode(ByteView data);

}  // namespace quillet::filters::runlength
