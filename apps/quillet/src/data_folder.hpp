#pragma once
// Where the program keeps its data on this platform, and the one-time moves
// of the folders that older releases used.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillet::app {

// The name whose storage folder holds the preferences and the logs.
inline constexpr std::string_view kDataFolderName = "Orvane";
// The name older releases stored their data under.
inline constexpr std::string_view kOldDataFolderName = "Pressel";

// The user's application-data folder: $LOCALAPPDATA when set and not empty,
// else $XDG_DATA_HOME when set and not empty, else ~/.local/share. Nothing
// when even the home folder is unknown.
std::optional<std::filesystem::path> roaming_data_folder();

// The storage folder of a name: <application-data folder>/<name>/data.
std::optional<std::filesystem::path> storage_folder(std::string_view name);

// Creates a folder and its missing parents, each readable by the user only.
std::error_code create_private_directories(const std::filesystem::path& folder);

struct FolderMove {
  std::filesystem::path old_folder;
  std::filesystem::path new_folder;
};

// The moves of older data folders, in order; pairs whose folders are unknown
// are left out.
std::vector<FolderMove> data_folder_moves();

// Moves each old folder that exists to its new place when that place is free;
// logs each move and each failure, never merges.
void move_data_folders(const std::vector<FolderMove>& moves);

}  // namespace quillet::app
