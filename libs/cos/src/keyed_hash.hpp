#pragma once
// Keyed hashing for the caches: random keys per table, so crafted object
// numbers cannot force collisions.

#include <sys/random.h>

#include <cstdint>
#include <random>

namespace quillet::cos::detail {

// A random 64-bit value from the system's random source.
inline uint64_t system_random_u64() {
  uint64_t v = 0;
  if (getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
  std::random_device rd;
  return (uint64_t(rd()) << 32) ^ rd();
}

inline uint64_t keyed_mix(uint64_t x, uint64_t key0, uint64_t key1) {
  x ^= key0;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  x ^= x >> 31;
  x ^= key1;
  x *= 0x9e3779b97f4a7c15ULL;
  return x ^ (x >> 32);
}

// A fresh key for a table: a counter mixed under keys drawn from the system
// once per thread. Every document opened builds several tables, and a system
// call for each key was a measurable share of an open.
inline uint64_t random_u64() {
  struct Source {
    uint64_t key0 = system_random_u64();
    uint64_t key1 = system_random_u64();
    uint64_t counter = 0;
  };
  thread_local Source source;
  return keyed_mix(++source.counter, source.key0, source.key1);
}

}  // namespace quillet::cos::detail
