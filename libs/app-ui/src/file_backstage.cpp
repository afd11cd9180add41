#include "app-ui/file_backstage.hpp"

#include "settings_json.hpp"
#include "textutil/utf8.hpp"

namespace quillet::ui::file_backstage {

std::optional<std::string> normalize_pinned_folder(std::string_view text) {
  const std::string_view trimmed = settings_detail::trim(text);
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) return std::nullopt;
  size_t characters = 0;
  textutil::for_each_code_point(trimmed, [&](char32_t, bool) { ++characters; });
  if (characters > kMaxPinnedFolderLength) return std::nullopt;
  std::string folder(trimmed);
  const size_t keep = folder.find_last_not_of("\\/");
  const size_t end = keep == std::string::npos ? 0 : keep + 1;
  if (end < folder.size()) {
    // A drive root ("C:\") keeps its separator.
    const char separator = folder[end];
    folder.resize(end);
    if (!folder.empty() && folder.back() == ':') folder += separator;
  }
  // Absolute on this system: from the root.
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  return folder;
}

}  // namespace quillet::ui::file_backstage
