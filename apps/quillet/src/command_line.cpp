#include "command_line.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/version.hpp"
#include "text.hpp"

namespace quillet::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage =
    "Usage: quillet [options] [files\u2026]\n"
    "\n"
    "Opens the files in the Quillet desktop app.\n"
    "\n"
    "Options:\n"
    "  --new-window                open a window of its own instead of passing the files to a "
    "running Quillet\n"
    "  --create-images [images\u2026]   put the images in one PDF and ask for the page DPI\n"
    "  --control <file>            enable the UI control channel (quillet-cli ui --control "
    "<file> \u2026)\n"
    "  --page N, --zoom 150, --layout continuous, --theme dark, \u2026\n"
    "                              view settings applied once the files are open\n"
    "  -h, --help                  print this and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "To inspect, convert or edit PDFs from a script, use quillet-cli (quillet-cli --help).";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A file, after following links; a folder does not count.
bool names_existing_file(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

}  // namespace

std::string_view usage_text() { return kUsage; }

std::variant<LaunchArgs, ExitWithText> parse_command_line(std::span<const std::string> arguments) {
  LaunchArgs args;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool has_next = i + 1 < arguments.size();
    if (arg == "-h" || arg == "--help") {
      return ExitWithText{std::string(kUsage) + "\n"};
    }
    if (arg == "--version") {
      return ExitWithText{"quillet " + std::string(engine::version()) + "\n"};
    }
    if (arg == "--control") {
      args.control = has_next ? std::optional<std::string>(arguments[++i]) : std::nullopt;
    } else if (arg == "--new-window") {
      args.new_window = true;
    } else if (arg == "--create-images") {
      args.create_images = true;
    } else if (arg.starts_with("--")) {
      std::string_view name = arg;
      while (name.starts_with("--")) name.remove_prefix(2);
      args.options.push_back({std::string(name), has_next ? arguments[++i] : std::string()});
    } else {
      args.files.push_back(decode_file_argument(arg));
    }
  }
  return args;
}

std::string decode_file_argument(std::string_view argument) {
  constexpr std::string_view kScheme = "file://";
  // Bytes that are not UTF-8 could not decode to UTF-8 either.
  if (!argument.starts_with(kScheme) || !is_valid_utf8(argument)) return std::string(argument);
  std::string_view rest = argument.substr(kScheme.size());
  constexpr std::string_view kLocalhost = "localhost";
  if (char_count(rest) > 8 && rest.starts_with(kLocalhost)) rest.remove_prefix(kLocalhost.size());
  if (!rest.starts_with('/')) return std::string(argument);  // empty, or a host name follows
  const std::size_t third = char_offset(rest, 2);
  if (third != std::string_view::npos && rest[third] == ':') rest.remove_prefix(1);  // /C:/…
  std::string decoded = percent_decode(rest);
  if (!is_valid_utf8(decoded)) return std::string(argument);
  return decoded;
}

std::vector<std::string> rejoin_split_paths(std::vector<std::string> files) {
  std::vector<std::string> out;
  out.reserve(files.size());
  std::size_t i = 0;
  while (i < files.size()) {
    if (names_existing_file(files[i])) {
      out.push_back(std::move(files[i]));
      ++i;
      continue;
    }
    const std::size_t remaining = files.size() - i;
    bool joined_one = false;
    if (remaining >= 2) {
      for (std::size_t width = std::min(kMaxSplitPathPieces, remaining); width >= 2; --width) {
        std::string joined = files[i];
        for (std::size_t k = 1; k < width; ++k) joined += ' ' + files[i + k];
        if (names_existing_file(joined)) {
          out.push_back(std::move(joined));
          i += width;
          joined_one = true;
          break;
        }
      }
    }
    if (!joined_one) {
      out.push_back(std::move(files[i]));
      ++i;
    }
  }
  return out;
}

std::vector<std::string> absolute_file_arguments(std::vector<std::string> files) {
  for (std::string& file : files) {
    if (file.empty()) continue;
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (!ec && !absolute.empty()) file = absolute.string();
  }
  return files;
}

}  // namespace quillet::app
