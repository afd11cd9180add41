#include "cos/page_labels.hpp"

#include <algorithm>
#include <string_view>

namespace quillet::cos::page_labels {

namespace {

struct RomanRow {
  uint64_t value;
  std::string_view text;
};

constexpr RomanRow kRoman[] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"},
};

uint64_t cap_of(uint64_t limit) { return std::min(limit, kMaxLabelBytes); }

}  // namespace

std::optional<std::string> roman_numeral(uint64_t n, uint64_t limit) {
  const uint64_t cap = cap_of(limit);
  std::string out;
  uint64_t rest = n;
  for (const RomanRow& row : kRoman) {
    const uint64_t k = rest / row.value;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(k, row.text.size(), &bytes)) return std::nullopt;
    const uint64_t room = cap > out.size() ? cap - out.size() : 0;
    if (bytes > room) return std::nullopt;
    for (uint64_t i = 0; i < k; ++i) out += row.text;
    rest %= row.value;
  }
  return out;
}

std::optional<std::string> letter_label(uint64_t n, uint64_t limit) {
  const uint64_t m = n == 0 ? 0 : n - 1;
  const char letter = static_cast<char>('a' + m % 26);
  const uint64_t repeat = m / 26 + 1;
  if (repeat > cap_of(limit)) return std::nullopt;
  return std::string(repeat, letter);
}

}  // namespace quillet::cos::page_labels
