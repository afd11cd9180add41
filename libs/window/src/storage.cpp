#include "window/storage.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "window/json_limits.hpp"

namespace quillet::window {
namespace fs = std::filesystem;

bool json_depth_within(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<std::string> Storage::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void Storage::set(std::string_view key, std::string value) {
  entries_.insert_or_assign(std::string(key), std::move(value));
}

void Storage::remove(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

Storage Storage::load(const fs::path& file) {
  Storage storage;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return storage;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > (size_t{256} << 20)) break;
  }
  ::close(fd);
  if (!json_depth_within(text)) return storage;
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return storage;
  for (const auto& [key, member] : value.items()) {
    if (member.is_string()) storage.entries_.emplace(key, member.get<std::string>());
  }
  return storage;
}

std::string Storage::serialize() const {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : entries_) object[key] = value;
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool Storage::write(const fs::path& file) const { return !write_file_atomically(file, serialize()).has_value(); }

std::optional<std::string> write_file_atomically(const fs::path& file, std::string_view bytes,
                                                 std::string_view no_free_name) {
  const fs::path name = file.filename();
  if (name.empty() || name == "." || name == "..") return std::string("not a file name");
  const fs::path folder = file.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return fmt::format("no random bytes for a temporary name ({})", std::strerror(errno));
    }
    const fs::path temporary = folder / fmt::format(".{}.{:016x}.tmp", name.string(), random);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      std::error_code ec;
      if (error == EEXIST || (error == EACCES && fs::exists(fs::symlink_status(temporary, ec)))) continue;
      return std::string(std::strerror(error));
    }
    std::string_view rest = bytes;
    int error = 0;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlink(temporary.c_str());
      return std::string(std::strerror(error));
    }
    return std::nullopt;
  }
  return std::string(no_free_name);
}

}  // namespace quillet::window
