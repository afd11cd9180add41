#include "engine/font_folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "fonts/embedded_program.hpp"
#include "fonts/licence.hpp"

namespace quillet::engine {

namespace fs = std::filesystem;

namespace {

struct Pending {
  fs::path path;
  uint32_t depth = 0;
};

// The whole file, or none when it cannot be read or holds more than the
// per-file limit.
std::optional<std::string> read_font_file(const fs::path& path, uint64_t size, uint64_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  char buffer[65536];
  bool ok = true;
  while (true) {
    const size_t want = std::min<uint64_t>(sizeof buffer, max_bytes + 1 - bytes.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > max_bytes) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

bool is_font_file_name(std::string_view name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return false;
  std::string ending;
  for (char c : name.substr(name.size() - 3)) ending += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ending == "ttf" || ending == "otf";
}

std::vector<fs::path> windows_font_folders(const EnvironmentLookup& env) {
  std::vector<fs::path> folders;
  if (auto windir = env("WINDIR")) folders.push_back(fs::path(*windir) / "Fonts");
  if (auto local = env("LOCALAPPDATA")) folders.push_back(fs::path(*local) / "Microsoft" / "Windows" / "Fonts");
  return folders;
}

std::vector<fs::path> desktop_font_folders(const EnvironmentLookup& env) {
  std::vector<fs::path> folders;
  const auto home = env("HOME");
  const auto data_home = env("XDG_DATA_HOME");
  // Relative values are to be ignored, as the base directory rules say.
  if (data_home && fs::path(*data_home).is_absolute()) {
    folders.push_back(fs::path(*data_home) / "fonts");
  } else if (home && !home->empty()) {
    folders.push_back(fs::path(*home) / ".local" / "share" / "fonts");
  }
  if (home && !home->empty()) folders.push_back(fs::path(*home) / ".fonts");
  std::string dirs = env("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path dir(dirs.substr(start, end - start));
    if (dir.is_absolute()) folders.push_back(dir / "fonts");
    start = end + 1;
  }
  return folders;
}

std::vector<fs::path> system_font_folders() {
  std::vector<fs::path> folders = windows_font_folders(process_environment);
#ifndef _WIN32
  for (fs::path& folder : desktop_font_folders(process_environment)) folders.push_back(std::move(folder));
#endif
  return folders;
}

std::vector<SystemFont> scan_font_folders(std::span<const fs::path> folders, const FontScanLimits& limits) {
  std::vector<Pending> stack;
  const size_t taken = std::min(folders.size(), limits.max_folders);
  for (size_t i = 0; i < taken; ++i) stack.push_back({folders[i], 0});
  uint64_t budget = limits.byte_budget;
  size_t examined = 0;
  std::set<fs::path> seen;
  std::vector<SystemFont> found;

  while (!stack.empty()) {
    Pending entry = std::move(stack.back());
    stack.pop_back();
    if (examined >= limits.max_entries || budget == 0) break;
    ++examined;

    std::error_code ec;
    const fs::file_status status = fs::symlink_status(entry.path, ec);
    if (ec || !fs::exists(status)) continue;
    // Links are never followed: they could lead out of the font folders or
    // round in a circle.
    if (fs::is_symlink(status)) continue;
    if (!seen.insert(entry.path).second) continue;

    if (fs::is_directory(status)) {
      if (entry.depth > limits.max_depth) continue;
      fs::directory_iterator it(entry.path, fs::directory_options::skip_permission_denied, ec);
      if (ec) continue;
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (examined + stack.size() >= limits.max_entries) break;
        stack.push_back({it->path(), entry.depth + 1});
      }
      continue;
    }

    if (!fs::is_regular_file(status) || !is_font_file_name(entry.path.filename().string())) continue;
    const uintmax_t size = fs::file_size(entry.path, ec);
    if (ec || size > limits.max_file_bytes) continue;
    // Too big for what is left; smaller files later may still fit.
    if (size > budget) continue;
    budget -= size;
    auto bytes = read_font_file(entry.path, size, limits.max_file_bytes);
    if (!bytes) continue;
    if (!fonts::font_licence(*bytes)) continue;
    auto names = fonts::family_name(*bytes);
    if (!names) continue;
    found.push_back({std::move(entry.path), std::move(names->family), std::move(names->postscript_name)});
  }

  std::sort(found.begin(), found.end(), [](const SystemFont& a, const SystemFont& b) {
    if (a.postscript_name != b.postscript_name) return a.postscript_name < b.postscript_name;
    return a.path < b.path;
  });
  return found;
}

}  // namespace quillet::engine
