#pragma once
// Link targets to local paths: a file specification of a PDF link (a Windows
// path in any of its forms, or a file: URI) becomes one local Windows path,
// or one of four reasons why it cannot. Pure text processing: no file is
// touched and nothing is kept.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::engine::file_uri {

// Why a specification does not name a local file, in this order.
enum class FilePathProblem : uint8_t {
  OtherComputer = 0,  // "the path is on another computer"
  Device = 1,         // "the path names a device, not a file"
  NotFilePath = 2,    // "the link is not a file path"
  Invalid = 3,        // "the path is not valid"
};
std::string_view message(FilePathProblem problem);

enum class PrefixKind : uint8_t {
  Relative = 0,       // a\b
  RootRelative = 1,   // \a\b
  DriveRelative = 2,  // C:a\b
  Drive = 3,          // C:\a\b
  VerbatimDrive = 4,  // \\?\C:\a\b
  Unc = 5,            // \\server\share\a or \\?\UNC\server\share\a
};

struct WindowsPath {
  PrefixKind kind = PrefixKind::Relative;
  char drive = 0;         // drive kinds: the letter as written
  std::string server;     // UNC
  std::string share;      // UNC
  bool verbatim = false;  // UNC written as \\?\UNC\...
  std::vector<std::string> components;
  friend bool operator==(const WindowsPath&, const WindowsPath&) = default;
};

// Reads a Windows path; with check on, components naming devices or holding
// only dots and spaces or a colon are refused.
std::expected<WindowsPath, FilePathProblem> parse_windows_path(std::string_view text, bool check);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with ¹ ² ³),
// ignoring ASCII case, on the part before the first '.' or ':' with trailing
// spaces removed.
bool is_reserved_device_name(std::string_view component);

// The link text (UTF-8) resolved against the base, the path of the linking
// document as an operating-system path (any bytes): a path, possibly relative.
std::expected<std::string, FilePathProblem> resolve_link_target(std::string_view link,
                                                                std::optional<std::string_view> base);

// As resolve_link_target, but only an absolute path is a result: a drive path
// with a root, a UNC path or a \\?\ path (or, for a base that is not UTF-8, an
// absolute path of this system); anything else is Invalid.
std::expected<std::string, FilePathProblem> file_uri_to_path(std::string_view link,
                                                             std::optional<std::string_view> base);

}  // namespace quillet::engine::file_uri
