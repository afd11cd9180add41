// The services a performer draws from its context: comment names and
// unpredictable bytes.

#include "engine/apply_context.hpp"

#include <sys/random.h>

#include <random>

#include <fmt/core.h>

namespace quillet::engine {
namespace {

uint64_t split_mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

CommentStamp comment_stamp(ApplyContext& context) {
  constexpr uint64_t g = 0x9E3779B97F4A7C15ULL;
  const uint64_t s = context.id_seed + context.draw_count * g;
  context.draw_count += 2;
  const uint64_t x = split_mix(s + g);
  const uint64_t y = split_mix(s + 2 * g);
  CommentStamp stamp;
  stamp.name = fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", x >> 32, (x >> 16) & 0xFFFF, x & 0xFFF,
                           ((y >> 48) & 0x3FFF) | 0x8000, y & 0xFFFFFFFFFFFFULL);
  stamp.author = context.default_author;
  return stamp;
}

std::array<uint8_t, 32> random_bytes(ApplyContext& context) {
  std::array<uint8_t, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled < bytes.size()) {
    std::random_device device;
    for (size_t i = filled; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(device());
  }
  context.draw_count += 4;
  return bytes;
}

}  // namespace quillet::engine
