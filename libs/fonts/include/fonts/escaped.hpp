#pragma once
// A character as messages quote it.

#include <string>

namespace quillet::fonts {

// Itself when printable; \0 \t \n \r \" \' \\ for those; \u{hex} (lower case)
// for combining marks and other characters that don't print.
std::string debug_escaped(char32_t ch);

}  // namespace quillet::fonts
