#pragma once
// Text helpers of the inspection sources.

#include <string>
#include <string_view>

namespace quillet::inspect {

// The text in double quotes, quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);
// Unicode White_Space.
bool is_unicode_space(char32_t c);
// The text without Unicode white space, or without U+0000, at both ends.
std::string trim_space(std::string_view text);
std::string trim_nul(std::string_view text);

}  // namespace quillet::inspect
