#pragma once
// Small UTF-8 helpers for texts the program receives from outside
// (environment variables, command-line arguments).

#include <cstddef>
#include <string_view>

namespace quillet::app {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// The text without leading and trailing Unicode white space. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Whether the text is empty or only white space. Expects valid UTF-8.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The number of characters (code points). Expects valid UTF-8.
std::size_t char_count(std::string_view text);

// The byte offset of the character at position `index`, or npos when the text
// has fewer characters. Expects valid UTF-8.
std::size_t char_offset(std::string_view text, std::size_t index);

}  // namespace quillet::app
