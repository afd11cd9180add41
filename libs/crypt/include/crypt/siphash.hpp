#pragma once
// SipHash-1-3: a fast keyed 64-bit hash of bytes. With a fixed key it names
// things stably between runs; with a secret key it makes names nobody can
// predict.

#include <cstdint>
#include <string_view>

namespace quillet::crypt {

uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view message);

}  // namespace quillet::crypt
