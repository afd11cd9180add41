#include "data_folder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "log/log.hpp"

namespace quillet::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "quillet";

std::optional<fs::path> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> home_folder() {
  if (auto home = non_empty_variable("HOME")) return home;
  const struct passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
    return fs::path(entry->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> roaming_data_folder() {
  if (auto folder = non_empty_variable("LOCALAPPDATA")) return folder;
  if (auto folder = non_empty_variable("XDG_DATA_HOME")) return folder;
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> storage_folder(std::string_view name) {
  auto base = roaming_data_folder();
  if (!base) return std::nullopt;
  return *base / name / "data";
}

std::error_code create_private_directories(const fs::path& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  fs::path current;
  for (const fs::path& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    const int error = errno;
    if (error == EEXIST) {
      std::error_code ec;
      if (fs::is_directory(current, ec)) continue;
      return std::make_error_code(std::errc::not_a_directory);
    }
    return std::error_code(error, std::system_category());
  }
  return {};
}

std::vector<FolderMove> data_folder_moves() {
  std::vector<FolderMove> moves;
  const auto old_storage = storage_folder(kOldDataFolderName);
  const auto new_storage = storage_folder(kDataFolderName);
  if (old_storage && new_storage) moves.push_back({*old_storage, *new_storage});
  if (auto local = non_empty_variable("LOCALAPPDATA")) {
    moves.push_back({*local / kOldDataFolderName, *local / kDataFolderName});
  }
  return moves;
}

void move_data_folders(const std::vector<FolderMove>& moves) {
  for (const FolderMove& move : moves) {
    std::error_code ec;
    if (!fs::is_directory(move.old_folder, ec)) continue;
    // Anything at the new place, even unreadable, is left alone: nothing is merged.
    struct stat info;
    if (::stat(move.new_folder.c_str(), &info) == 0) continue;
    (void)create_private_directories(move.new_folder.parent_path());
    fs::rename(move.old_folder, move.new_folder, ec);
    if (!ec) {
      QLOG_INFO(kTarget, "moved {} to {}", move.old_folder.string(), move.new_folder.string());
    } else {
      QLOG_WARN(kTarget, "moving {} to {}: {}", move.old_folder.string(), move.new_folder.string(), ec.message());
    }
  }
}

}  // namespace quillet::app
