#pragma once
// The file backstage's pinned folders.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::ui {

namespace file_backstage {

inline constexpr size_t kMaxPinnedFolderLength = 4096;  // characters

// The folder trimmed and without trailing separators, when it is an absolute
// path of at most 4096 characters without NUL; else none.
std::optional<std::string> normalize_pinned_folder(std::string_view text);
}  // namespace file_backstage

}  // namespace quillet::ui
