#pragma once
// The two page-label numbering styles that need an algorithm: lower-case
// roman numerals and letters. Callers walk the PageLabels tree, write decimal
// numbers and prefixes themselves and upper-case the result for /R and /A.

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::cos::page_labels {

// No label text is ever longer than this many bytes.
inline constexpr uint64_t kMaxLabelBytes = 1024;

// The lower-case roman numeral of n ("mmmm" for 4000, empty for 0); none when
// it would need more than min(limit, kMaxLabelBytes) bytes.
std::optional<std::string> roman_numeral(uint64_t n, uint64_t limit);

// a..z, then aa..zz, aaa..; 0 reads like 1. None when it would need more than
// min(limit, kMaxLabelBytes) bytes.
std::optional<std::string> letter_label(uint64_t n, uint64_t limit);

}  // namespace quillet::cos::page_labels
