// SipHash-1-3.

#include "crypt/siphash.hpp"

namespace quillet::crypt {

namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

}  // namespace

uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view message) {
  uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  const size_t len = message.size();
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t m = 0;
    for (int k = 0; k < 8; ++k) m |= uint64_t(static_cast<unsigned char>(message[i + k])) << (8 * k);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  uint64_t last = uint64_t(len & 0xFF) << 56;
  for (size_t k = 0; i + k < len; ++k) last |= uint64_t(static_cast<unsigned char>(message[i + k])) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace quillet::crypt
