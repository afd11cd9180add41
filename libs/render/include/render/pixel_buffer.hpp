#pragma once
// The pixel store of a render result. Every pixel of a page is written by the
// rasteriser, so growing the store leaves values uninitialised: clearing a
// page's worth of memory first only to overwrite it cost as much as drawing
// a plain page.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillet::render {

namespace pixel_blocks {
// Large blocks come back from a small recycling pool; see pixel_buffer.cpp.
void* take(size_t bytes);
void give(void* block, size_t bytes) noexcept;
}  // namespace pixel_blocks

template <class T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() noexcept = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(pixel_blocks::take(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { pixel_blocks::give(p, n * sizeof(T)); }

  // Default-initialisation: no value for trivial types.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const PixelAllocator&, const PixelAllocator<U>&) noexcept {
    return true;
  }
};

// One u32 per pixel; resize() leaves new values unset.
using PixelBuffer = std::vector<uint32_t, PixelAllocator<uint32_t>>;

}  // namespace quillet::render
