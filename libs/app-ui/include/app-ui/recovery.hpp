#pragma once
// Where recovery snapshots are kept.

#include <filesystem>
#include <optional>

namespace quillet::ui::recovery {

// Recovery inside the portable data folder in portable mode, else
// Quillet/Recovery in the folder LOCALAPPDATA names; none without either.
std::optional<std::filesystem::path> recovery_dir();

}  // namespace quillet::ui::recovery
