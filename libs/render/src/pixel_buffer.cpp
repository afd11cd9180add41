// Allocation of pixel stores. A page image is several megabytes; taken fresh
// from the system for every page and handed back after display, each one cost
// the kernel a page fault per 4 KiB and, on release, a pause of every worker
// thread while their address space shrank. Released large blocks therefore
// wait a few seconds in a small pool for the next page of the same size.

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "render/pixel_buffer.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUILLET_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QUILLET_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QUILLET_POISON(p, n) ((void)(p), (void)(n))
#define QUILLET_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace quillet::render::pixel_blocks {
namespace {

constexpr size_t kMinPooledBytes = size_t{1} << 20;
constexpr size_t kMaxPooledBytes = size_t{64} << 20;
constexpr size_t kMaxPooledBlocks = 16;
constexpr std::chrono::seconds kMaxIdle{5};

using Clock = std::chrono::steady_clock;

struct Block {
  void* data = nullptr;
  size_t bytes = 0;
  Clock::time_point since;
};

struct Pool {
  std::mutex mutex;
  std::array<Block, kMaxPooledBlocks> blocks;
  size_t count = 0;
  size_t bytes = 0;

  // Takes entry i out (its lock held).
  Block remove_locked(size_t i) {
    Block b = blocks[i];
    blocks[i] = blocks[--count];
    bytes -= b.bytes;
    return b;
  }
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: results may outlive static destruction
  return *p;
}

// Takes blocks idle for too long out of the pool (its lock held); the caller
// frees them after unlocking.
size_t take_stale_locked(Pool& p, Clock::time_point now, std::array<Block, kMaxPooledBlocks>& out) {
  size_t n = 0;
  for (size_t i = 0; i < p.count;) {
    if (now - p.blocks[i].since > kMaxIdle) {
      out[n++] = p.remove_locked(i);
    } else {
      ++i;
    }
  }
  return n;
}

void release(const std::array<Block, kMaxPooledBlocks>& blocks, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i) {
    QUILLET_UNPOISON(blocks[i].data, blocks[i].bytes);
    ::operator delete(blocks[i].data, blocks[i].bytes);
  }
}

}  // namespace

void* take(size_t bytes) {
  if (bytes >= kMinPooledBytes) {
    Pool& p = pool();
    std::array<Block, kMaxPooledBlocks> stale;
    size_t stale_count = 0;
    void* found = nullptr;
    {
      std::lock_guard lock(p.mutex);
      stale_count = take_stale_locked(p, Clock::now(), stale);
      for (size_t i = 0; i < p.count; ++i) {
        if (p.blocks[i].bytes == bytes) {
          found = p.remove_locked(i).data;
          break;
        }
      }
    }
    release(stale, stale_count);
    if (found) {
      QUILLET_UNPOISON(found, bytes);
      return found;
    }
  }
  return ::operator new(bytes);
}

void give(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes >= kMinPooledBytes && bytes <= kMaxPooledBytes) {
    Pool& p = pool();
    std::array<Block, kMaxPooledBlocks> stale;
    size_t stale_count = 0;
    {
      std::lock_guard lock(p.mutex);
      const auto now = Clock::now();
      stale_count = take_stale_locked(p, now, stale);
      // Room is made by dropping the oldest blocks.
      while (p.count > 0 && (p.count == kMaxPooledBlocks || p.bytes + bytes > kMaxPooledBytes)) {
        size_t oldest = 0;
        for (size_t i = 1; i < p.count; ++i) {
          if (p.blocks[i].since < p.blocks[oldest].since) oldest = i;
        }
        stale[stale_count++] = p.remove_locked(oldest);
      }
      QUILLET_POISON(block, bytes);
      p.blocks[p.count++] = Block{block, bytes, now};
      p.bytes += bytes;
    }
    release(stale, stale_count);
    return;
  }
  ::operator delete(block, bytes);
}

}  // namespace quillet::render::pixel_blocks
