#pragma once
// Which range of a list of possibly overlapping inclusive ranges covers a
// number, under a priority rule fixed when the index is built.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillet::fonts {

class RangeIndex {
 public:
  enum class Priority : uint8_t { LatestWins, EarliestWins };

  struct Boundary {
    uint64_t start = 0;
    bool covered = false;
    uint32_t range = 0;  // position in the range list; meaningful when covered
    friend bool operator==(const Boundary&, const Boundary&) = default;
  };

  RangeIndex() = default;
  // (low, high) pairs, both ends inclusive; a pair with high < low covers nothing.
  static RangeIndex build(std::span<const std::pair<uint32_t, uint32_t>> ranges, Priority priority);
  // Position of the winning range covering x, or none.
  std::optional<uint32_t> find(uint64_t x) const;

  const std::vector<Boundary>& boundaries() const { return boundaries_; }
  bool empty() const { return boundaries_.empty(); }
  friend bool operator==(const RangeIndex&, const RangeIndex&) = default;

 private:
  std::vector<Boundary> boundaries_;
};

}  // namespace quillet::fonts
