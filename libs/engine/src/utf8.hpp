#pragma once
// Small UTF-8 helpers of the engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::engine::detail {

using textutil::is_white_space;

using textutil::append_utf8;
using textutil::decode_utf8;
using textutil::lossy_utf8;
using textutil::valid_utf8;

// ASCII classes and case, as addresses and patterns use them.
inline bool ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool ascii_hex(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The value of a digit for which ascii_hex holds.
inline int hex_value(char c) { return ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace quillet::engine::detail
