// Where a document is cut into parts.

#include <algorithm>

#include "organize/import.hpp"

namespace quillet::organize {

std::vector<PageRange> split_points(uint64_t page_count, const SplitSpec& spec) {
  std::vector<uint64_t> cuts;
  if (auto every = std::get_if<SplitEveryN>(&spec)) {
    const uint64_t n = every->n == 0 ? 1 : every->n;
    for (uint64_t s = n; s < page_count; s += n) {
      cuts.push_back(s);
      if (s > UINT64_MAX - n) break;
    }
  } else {
    for (uint64_t p : std::get<SplitBefore>(spec).indices) {
      if (p > 0 && p < page_count) cuts.push_back(p);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  }
  std::vector<PageRange> out;
  uint64_t r = 0;
  for (uint64_t s : cuts) {
    if (r < s) {
      out.push_back({r, s});
      r = s;
    }
  }
  if (r < page_count) out.push_back({r, page_count});
  return out;
}

}  // namespace quillet::organize
