#pragma once
// SipHash-1-3 with an all-zero key: a fixed, well-mixed 64-bit hash of bytes
// for identifiers and content hashes that must not change between runs.

#include <cstdint>

#include "cos/object.hpp"

namespace quillet::cos {

uint64_t siphash13_zero_key(ByteView message);

}  // namespace quillet::cos
