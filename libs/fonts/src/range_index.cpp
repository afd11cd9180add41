#include "fonts/range_index.hpp"

#include <algorithm>
#include <queue>

namespace quillet::fonts {

RangeIndex RangeIndex::build(std::span<const std::pair<uint32_t, uint32_t>> ranges, Priority priority) {
  constexpr uint64_t kMaxRanges = 4294967295u;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(ranges.size(), kMaxRanges));

  std::vector<std::pair<uint32_t, uint32_t>> starts;  // (low, position)
  std::vector<uint64_t> ends;                         // high + 1
  starts.reserve(n);
  ends.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    starts.emplace_back(ranges[i].first, static_cast<uint32_t>(i));
    ends.push_back(uint64_t{ranges[i].second} + 1);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());

  // Heap key: the position under latest-wins, its complement under
  // earliest-wins, so the top is always the winning range.
  auto key_of = [&](uint32_t pos) { return priority == Priority::LatestWins ? pos : ~pos; };
  auto pos_of = [&](uint32_t key) { return priority == Priority::LatestWins ? key : ~key; };
  std::priority_queue<uint32_t> heap;

  RangeIndex index;
  size_t si = 0, ei = 0;
  while (si < starts.size() || ei < ends.size()) {
    uint64_t x;
    if (si < starts.size() && ei < ends.size())
      x = std::min<uint64_t>(starts[si].first, ends[ei]);
    else if (si < starts.size())
      x = starts[si].first;
    else
      x = ends[ei];
    while (si < starts.size() && starts[si].first <= x) {
      heap.push(key_of(starts[si].second));
      ++si;
    }
    while (ei < ends.size() && ends[ei] <= x) ++ei;
    while (!heap.empty() && ranges[pos_of(heap.top())].second < x) heap.pop();

    Boundary b{x, !heap.empty(), heap.empty() ? 0u : pos_of(heap.top())};
    if (!index.boundaries_.empty()) {
      const Boundary& prev = index.boundaries_.back();
      if (prev.covered == b.covered && (!b.covered || prev.range == b.range)) continue;
    }
    index.boundaries_.push_back(b);
  }
  return index;
}

std::optional<uint32_t> RangeIndex::find(uint64_t x) const {
  auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), x,
                             [](uint64_t v, const Boundary& b) { return v < b.start; });
  if (it == boundaries_.begin()) return std::nullopt;
  --it;
  if (!it->covered) return std::nullopt;
  return it->range;
}

}  // namespace quillet::fonts
