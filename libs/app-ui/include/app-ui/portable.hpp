#pragma once
// Portable mode: a marker file beside the program asks to keep everything in
// the folder QuilletData beside it, once a test write there has succeeded.
// Decided once per process, on first use.

#include <filesystem>
#include <optional>
#include <string>

namespace quillet::ui::portable {

struct OffReason {
  std::filesystem::path marker;
  std::filesystem::path data_folder;
  std::string error;
};

struct PortableState {
  std::optional<std::filesystem::path> data_folder;  // only in portable mode
  std::optional<OffReason> off_reason;               // a marker was found but the folder can't be used
};

// The decision, made the first time any caller asks.
const PortableState& ensure_detected();
// Decides from the running program's folder and logs the outcome.
PortableState detect();
// "portable.txt", else "Quillet.portable" (files, not folders), or nothing.
std::optional<std::filesystem::path> find_marker(const std::filesystem::path& program_folder);
PortableState prepare_data_folder(const std::filesystem::path& program_folder);
// The folder of the running program's file.
std::optional<std::filesystem::path> program_folder();

}  // namespace quillet::ui::portable
