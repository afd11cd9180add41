#include "annot/number.hpp"

#include <gtest/gtest.h>

namespace quillet::annot {
namespace {

TEST(FmtNum, ThreeDecimalsTrimmedAndNeverNegativeZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1, "1"},          {0.5, "0.5"},    {12.3456, "12.346"}, {-0.0004, "0"},
      {100, "100"},      {-2.25, "-2.25"}, {0.0004999, "0"},   {-0.0005, "-0.001"},
      {-0.0001, "0"},    {-0.0, "0"},      {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_num(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace quillet::annot
