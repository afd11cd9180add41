#include "app-ui/recovery.hpp"

#include <cstdlib>

#include "app-ui/portable.hpp"

namespace quillet::ui::recovery {

std::optional<std::filesystem::path> recovery_dir() {
  if (const auto& state = portable::ensure_detected(); state.data_folder) return *state.data_folder / "Recovery";
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return std::nullopt;
  return std::filesystem::path(local) / "Quillet" / "Recovery";
}

}  // namespace quillet::ui::recovery
