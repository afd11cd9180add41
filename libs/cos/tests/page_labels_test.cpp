#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cos/page_labels.hpp"

using namespace quillet::cos::page_labels;

namespace {

struct Case {
  uint64_t n;
  uint64_t limit;
  std::optional<std::string> expected;
};

}  // namespace

TEST(PageLabels, RomanNumeral) {
  const Case cases[] = {
      {1, 1024, "i"},
      {4, 1024, "iv"},
      {9, 1024, "ix"},
      {14, 1024, "xiv"},
      {40, 1024, "xl"},
      {90, 1024, "xc"},
      {400, 1024, "cd"},
      {1994, 1024, "mcmxciv"},
      {3999, 1024, "mmmcmxcix"},
      {4000, 1024, "mmmm"},
      {0, 1024, ""},
      {0, 0, ""},
      {3, 3, "iii"},
      {4, 1, std::nullopt},  // "iv" needs two bytes
      {8, 3, std::nullopt},  // "viii": fits row by row until the last
      {1024000, 1024, std::string(1024, 'm')},
      {1024001, 1024, std::nullopt},
      {2000000, 5000, std::nullopt},  // the cap never exceeds 1024 bytes
      {UINT64_MAX, UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(roman_numeral(c.n, c.limit), c.expected) << c.n << " limit " << c.limit;
}

TEST(PageLabels, LetterLabel) {
  const Case cases[] = {
      {1, 1024, "a"},
      {0, 1024, "a"},
      {26, 1024, "z"},
      {27, 1024, "aa"},
      {52, 1024, "zz"},
      {53, 1024, "aaa"},
      {27, 1, std::nullopt},
      {26, 1, "z"},
      {1, 0, std::nullopt},
      {26 * 1024, 1024, std::string(1024, 'z')},
      {26 * 1024 + 1, 1024, std::nullopt},
      {26 * 1024, UINT64_MAX, std::string(1024, 'z')},
      {UINT64_MAX, UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(letter_label(c.n, c.limit), c.expected) << c.n << " limit " << c.limit;
}
