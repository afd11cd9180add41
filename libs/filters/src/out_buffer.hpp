#pragma once
// Output buffer of the decoders: capacity is set exactly (never by the
// string's own doubling), so it never exceeds the cap a decoder gives it.

#include <algorithm>
#include <cstring>

#include "filters/filter.hpp"

namespace quillet::filters::detail {

class OutBuffer {
 public:
  // `cap` is the most bytes the buffer may ever hold; `initial` is reserved now.
  OutBuffer(uint64_t initial, uint64_t cap) : cap_(cap) { reserve_exact(std::min(initial, cap)); }

  size_t size() const { return buf_.size(); }
  // Room for `n` more bytes; the caller has checked that size() + n <= cap.
  void ensure(size_t n) {
    size_t need = buf_.size() + n;
    if (need <= buf_.capacity()) return;
    uint64_t grown = std::max<uint64_t>(uint64_t(buf_.capacity()) * 2, need);
    reserve_exact(std::min(grown, cap_));
  }
  void push(char c) {
    ensure(1);
    buf_.push_back(c);
  }
  void append(const char* p, size_t n) {
    ensure(n);
    buf_.append(p, n);
  }
  void fill(size_t n, char c) {
    ensure(n);
    buf_.append(n, c);
  }
  // Appends `n` bytes to be written by the caller through the pointer returned.
  char* extend(size_t n) {
    ensure(n);
    size_t at = buf_.size();
    buf_.resize(at + n);
    return buf_.data() + at;
  }
  Bytes take() { return std::move(buf_); }

 private:
  void reserve_exact(uint64_t n) {
    if (n <= buf_.capacity()) return;
    // A fresh string reserves exactly what is asked; reserve() on a grown
    // one may double instead.
    Bytes fresh;
    fresh.reserve(size_t(n));
    fresh.append(buf_);
    buf_.swap(fresh);
  }

  Bytes buf_;
  uint64_t cap_;
};

}  // namespace quillet::filters::detail
