#pragma once
// The font files installed on the system that the program may use: TrueType
// and OpenType files whose licence allows it and whose family name can be
// read. The scan runs on a background worker and is bounded in entries,
// depth, file size and bytes read, so no folder tree can stall it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::engine {

inline constexpr size_t kMaxFontFolders = 16;               // folders taken from the input
inline constexpr size_t kMaxFontScanEntries = 16384;        // files and folders examined
inline constexpr uint32_t kMaxFontFolderDepth = 3;          // the given folders are depth 0
inline constexpr uint64_t kMaxFontFileBytes = 16777216;     // 16 MiB per font file
inline constexpr uint64_t kFontScanByteBudget = 536870912;  // 512 MiB read in all

struct SystemFont {
  std::filesystem::path path;
  std::string family;           // name table entry 1
  std::string postscript_name;  // entry 6, or the family without its spaces
  friend bool operator==(const SystemFont&, const SystemFont&) = default;
};

// Reads one environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The Windows font folders: "Fonts" in the folder WINDIR names, then
// "Microsoft/Windows/Fonts" in the folder LOCALAPPDATA names; each variable
// that is set adds one folder. Existence is not tested.
std::vector<std::filesystem::path> windows_font_folders(const EnvironmentLookup& env);

// The font folders of this system's desktop (the XDG base directories):
// "fonts" in XDG_DATA_HOME (default ~/.local/share), ~/.fonts, then "fonts" in
// each folder of XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::filesystem::path> desktop_font_folders(const EnvironmentLookup& env);

// The folders to scan: the Windows folders, then (outside Windows) the
// desktop's, read from the process environment.
std::vector<std::filesystem::path> system_font_folders();

// The bounds of a scan.
struct FontScanLimits {
  size_t max_folders = kMaxFontFolders;
  size_t max_entries = kMaxFontScanEntries;
  uint32_t max_depth = kMaxFontFolderDepth;
  uint64_t max_file_bytes = kMaxFontFileBytes;
  uint64_t byte_budget = kFontScanByteBudget;
};

// The usable fonts of the folders (the first max_folders of them), sorted by
// PostScript name (byte order) and then by path. Never fails: unreadable
// entries are skipped.
std::vector<SystemFont> scan_font_folders(std::span<const std::filesystem::path> folders,
                                          const FontScanLimits& limits = {});

// Whether a file name ends in ".ttf" or ".otf" (any ASCII case) after a
// non-empty stem.
bool is_font_file_name(std::string_view name);

}  // namespace quillet::engine
