#pragma once
// The command line: quillet [options] [files…]. Parsing never fails; every
// argument becomes a file, a switch, or a named start option with a value.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet::app {

struct StartOption {
  std::string name;
  std::string value;
  bool operator==(const StartOption&) const = default;
};

struct LaunchArgs {
  std::vector<std::string> files;
  std::vector<StartOption> options;
  std::optional<std::string> control;
  bool new_window = false;
  bool create_images = false;
};

// Help or version: write `text` to standard output and end with status 0.
struct ExitWithText {
  std::string text;
};

// Split paths are joined from at most this many pieces.
inline constexpr std::size_t kMaxSplitPathPieces = 32;

// The usage text, without a final line feed.
std::string_view usage_text();

// Parses the arguments after the program name.
std::variant<LaunchArgs, ExitWithText> parse_command_line(std::span<const std::string> arguments);

// The path a file argument stands for: file:///C:/a%20b.pdf gives C:/a b.pdf,
// file:///home/a.pdf gives /home/a.pdf; anything else is returned unchanged.
std::string decode_file_argument(std::string_view argument);

// Joins file arguments that a shell split at spaces, when the joined text names
// an existing file and the pieces do not.
std::vector<std::string> rejoin_split_paths(std::vector<std::string> files);

// Makes every file argument absolute against the current folder; arguments
// that can't be made absolute (an empty one) stay as they are.
std::vector<std::string> absolute_file_arguments(std::vector<std::string> files);

}  // namespace quillet::app
