#pragma once
// SipHash-1-3 with an all-zero key: a fixed, well-mixed 64-bit hash of bytes
// for identifiers and content hashes that must not change between runs.

#include <cstdint>

#include "cos/object.hpp"
#include "crypt/siphash.hpp"

namespace quillet::cos {

inline uint64_t siphash13_zero_key(ByteView message) { return crypt::siphash13(0, 0, message); }

}  // namespace quillet::cos
