#include "app-ui/file_backstage.hpp"

namespace quillet::ui::file_backstage {

std::optional<std::string> normalize_pinned_folder(std::string_view) { return std::nullopt; }

}  // namespace quillet::ui::file_backstage
