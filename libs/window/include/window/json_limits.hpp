#pragma once
// JSON from outside the process (the automation channel, the single-instance
// socket, the storage file) is checked for its nesting depth before it is
// parsed: the JSON library's value tree is torn down recursively, and a
// deeply nested array exhausts a thread's stack.

#include <cstddef>
#include <string_view>

namespace quillet::window {

// Arrays and objects may nest this deep.
inline constexpr size_t kMaxJsonDepth = 128;

// Whether no array or object of the text lies deeper than `limit` (brackets
// inside strings don't count). The text need not be valid JSON.
bool json_depth_within(std::string_view text, size_t limit = kMaxJsonDepth);

}  // namespace quillet::window
