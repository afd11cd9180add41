#pragma once
// Helpers shared by the filters tests.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace quillet::filters::testing {

inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(uint8_t(v)));
  return s;
}

// Deterministic pseudo-random bytes; `alphabet` small values make
// compressible data.
inline std::string noise(size_t n, uint32_t seed, unsigned alphabet = 256) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(uint8_t(x % alphabet));
  }
  return s;
}

}  // namespace quillet::filters::testing
