#pragma once
// Bytes that must not outlive their use: passwords, file keys and everything
// derived from them. Every buffer is overwritten before it goes back to the
// heap, including the old buffers left behind when the bytes grow.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::crypt {

using Bytes = std::string;
using ByteView = std::string_view;

// Overwrites n bytes in a way the optimiser cannot remove.
void wipe(void* data, size_t n) noexcept;

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    wipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};

// A byte list whose storage is wiped when released. It has no inline buffer
// (unlike std::string), so no secret byte is ever left inside the object.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(ByteView bytes) : v_(bytes.begin(), bytes.end()) {}
  SecretBytes(size_t n, char fill) : v_(n, fill) {}

  const char* data() const noexcept { return v_.data(); }
  char* data() noexcept { return v_.data(); }
  size_t size() const noexcept { return v_.size(); }
  bool empty() const noexcept { return v_.empty(); }
  char& operator[](size_t i) { return v_[i]; }
  char operator[](size_t i) const { return v_[i]; }
  ByteView view() const noexcept { return ByteView(v_.data(), v_.size()); }
  operator ByteView() const noexcept { return view(); }

  void append(ByteView bytes) { v_.insert(v_.end(), bytes.begin(), bytes.end()); }
  void push_back(char c) { v_.push_back(c); }
  void resize(size_t n, char fill = 0) { v_.resize(n, fill); }
  void reserve(size_t n) { v_.reserve(n); }
  void clear() noexcept { v_.clear(); }

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept { return a.view() == b.view(); }

 private:
  std::vector<char, WipingAllocator<char>> v_;
};

}  // namespace quillet::crypt
