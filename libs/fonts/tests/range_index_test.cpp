#include "fonts/range_index.hpp"

#include <gtest/gtest.h>

using quillet::fonts::RangeIndex;

namespace {

std::optional<uint32_t> find(const RangeIndex& idx, uint64_t x) { return idx.find(x); }

TEST(RangeIndex, OverlapLatestAndEarliestWins) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges{{10, 20}, {15, 30}};
  auto latest = RangeIndex::build(ranges, RangeIndex::Priority::LatestWins);
  auto earliest = RangeIndex::build(ranges, RangeIndex::Priority::EarliestWins);
  struct Case {
    uint64_t x;
    std::optional<uint32_t> latest, earliest;
  };
  const Case cases[] = {{0, {}, {}}, {9, {}, {}}, {10, 0, 0}, {14, 0, 0},   {15, 1, 0},
                        {20, 1, 0},  {21, 1, 1},  {30, 1, 1}, {31, {}, {}}, {0xFFFFFFFFull, {}, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(find(latest, c.x), c.latest) << c.x;
    EXPECT_EQ(find(earliest, c.x), c.earliest) << c.x;
  }
}

TEST(RangeIndex, EmptyAndInvertedRanges) {
  auto empty = RangeIndex::build({}, RangeIndex::Priority::LatestWins);
  EXPECT_EQ(find(empty, 0), std::nullopt);
  EXPECT_EQ(find(empty, 12345), std::nullopt);

  std::vector<std::pair<uint32_t, uint32_t>> inverted{{20, 10}, {5, 6}};
  auto idx = RangeIndex::build(inverted, RangeIndex::Priority::EarliestWins);
  for (uint64_t x = 0; x < 30; ++x)
    EXPECT_EQ(find(idx, x), (x == 5 || x == 6) ? std::optional<uint32_t>(1) : std::nullopt) << x;
}

TEST(RangeIndex, NestedRangesAndBoundaryCompaction) {
  // A range hidden inside a later, wider one, and the top of the number space.
  std::vector<std::pair<uint32_t, uint32_t>> ranges{{5, 8}, {0, 100}, {0xFFFFFFF0u, 0xFFFFFFFFu}};
  auto latest = RangeIndex::build(ranges, RangeIndex::Priority::LatestWins);
  EXPECT_EQ(find(latest, 6), 1u);
  EXPECT_EQ(find(latest, 0xFFFFFFFFu), 2u);
  EXPECT_EQ(find(latest, 0x100000000ull), std::nullopt);
  // Consecutive boundaries never describe the same thing.
  const auto& b = latest.boundaries();
  for (size_t i = 1; i < b.size(); ++i)
    EXPECT_FALSE(b[i].covered == b[i - 1].covered && (!b[i].covered || b[i].range == b[i - 1].range));

  auto earliest = RangeIndex::build(ranges, RangeIndex::Priority::EarliestWins);
  EXPECT_EQ(find(earliest, 4), 1u);
  EXPECT_EQ(find(earliest, 6), 0u);
  EXPECT_EQ(find(earliest, 9), 1u);
}

}  // namespace
