#pragma once
// The framework's key-value storage of texts: the application's settings,
// the window geometry and the toolkit's own memory, kept in one file of the
// preferences folder. The file is written readable by the user only, through
// a temporary sibling moved over the old file.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::window {

// The file name inside the preferences folder.
inline constexpr std::string_view kStorageFileName = "storage.json";
// The key of the window geometry and of the toolkit's memory.
inline constexpr std::string_view kWindowKey = "window";
inline constexpr std::string_view kToolkitKey = "toolkit";

class Storage {
 public:
  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string value);
  void remove(std::string_view key);
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

  // The stored texts of a file; an unreadable or malformed file gives an
  // empty storage (members whose value is not a text are skipped).
  static Storage load(const std::filesystem::path& file);
  // The entries as one compact JSON object.
  std::string serialize() const;
  // Writes the file (mode 0600) through a temporary sibling; false on failure.
  bool write(const std::filesystem::path& file) const;

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

// Writes `bytes` to `file` through a uniquely named temporary sibling created
// with O_EXCL|O_NOFOLLOW and mode 0600, then renamed over the target. Returns
// an error text on failure, in which case no temporary file is left.
// `no_free_name` is the error after 16 temporary names were taken.
std::optional<std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                                 std::string_view no_free_name = "no free name for the temporary copy");

}  // namespace quillet::window
