#include "app-ui/files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "files_detail.hpp"
#include "crypt/siphash.hpp"
#include "log/log.hpp"
#include "textutil/utf8.hpp"

namespace quillet::ui {

namespace {

constexpr std::string_view kLogTarget = "files";

// Seconds between 1601-01-01 and 1970-01-01, the two epochs of file times.
constexpr int64_t kFileTimeEpochOffset = 11'644'473'600;

uint64_t file_time(const struct timespec& t) {
  const int64_t seconds = static_cast<int64_t>(t.tv_sec) + kFileTimeEpochOffset;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 10'000'000u + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

}  // namespace

std::optional<FileStamp> FileStamp::of_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_size), file_time(st.st_ctim), file_time(st.st_mtim)};
}

namespace files {

std::string Error::message() const {
  switch (kind_) {
    case Kind::ReadOnly:
      return "the file is read-only; save a copy with Save As";
    case Kind::NamesTaken:
      return "every temporary file name tried is taken";
    case Kind::NotRegularFile:
      return "not a regular file";
    case Kind::System:
      break;
  }
  char buffer[256];
  // GNU strerror_r: the text may or may not be in the buffer.
  const char* text = ::strerror_r(code_, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, code_);
}

namespace detail {

namespace {

struct ThreadKey {
  bool filled = false;
  TemporaryKey key;
};

thread_local ThreadKey thread_key;

TemporaryKey& filled_key() {
  if (!thread_key.filled) {
    uint64_t words[2] = {0, 0};
    size_t got = 0;
    auto* out = reinterpret_cast<unsigned char*>(words);
    while (got < sizeof words) {
      const ssize_t n = ::getrandom(out + got, sizeof words - got, 0);
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    if (got < sizeof words) {
      // No random source: the clock and the thread's own address still keep
      // threads and runs apart, and exclusive creation keeps any clash safe.
      words[0] ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      words[1] ^= reinterpret_cast<uintptr_t>(&thread_key) ^ static_cast<uint64_t>(::getpid());
    }
    thread_key.key = TemporaryKey{words[0], words[1]};
    thread_key.filled = true;
  }
  return thread_key.key;
}

}  // namespace

TemporaryKey peek_thread_key() { return filled_key(); }

TemporaryKey take_thread_key() {
  TemporaryKey& key = filled_key();
  const TemporaryKey now = key;
  key.k0 += 1;
  return now;
}

uint64_t siphash13(TemporaryKey key, std::string_view message) { return crypt::siphash13(key.k0, key.k1, message); }

std::string_view shorten_name(std::string_view name) {
  size_t end = 0;
  while (end < name.size()) {
    char32_t cp = 0;
    size_t maximal = 0;
    size_t length = textutil::utf8_sequence(name, end, cp, maximal);
    if (length == 0) length = maximal;  // callers pass valid UTF-8; never loop on a stray byte
    if (end + length > kTemporaryNameBytes) break;
    end += length;
  }
  return name.substr(0, end);
}

std::string temporary_name(std::string_view name, TemporaryKey key, uint64_t attempt) {
  char message[8];
  for (int k = 0; k < 8; ++k) message[k] = static_cast<char>((attempt >> (8 * k)) & 0xFF);
  const uint64_t value = siphash13(key, std::string_view(message, sizeof message));
  return fmt::format(".{}.quillet-{:016x}.tmp", name, value);
}

namespace {

// The path's components as the system reads them: empty ones and "." dropped.
struct Components {
  bool absolute = false;
  std::vector<std::string_view> names;
};

Components components(std::string_view path) {
  Components out;
  out.absolute = !path.empty() && path.front() == '/';
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(at, slash - at);
    if (!name.empty() && name != ".") out.names.push_back(name);
    at = slash + 1;
  }
  return out;
}

}  // namespace

std::string folder_of(std::string_view path) {
  const Components parts = components(path);
  if (parts.names.empty()) return ".";
  std::string folder = parts.absolute ? "/" : "";
  for (size_t i = 0; i + 1 < parts.names.size(); ++i) {
    if (i > 0) folder += '/';
    folder += parts.names[i];
  }
  return folder.empty() ? "." : folder;
}

std::string name_for_temporary(std::string_view path) {
  const Components parts = components(path);
  if (parts.names.empty() || parts.names.back() == ".." || !textutil::valid_utf8(parts.names.back())) return "save";
  return std::string(parts.names.back());
}

}  // namespace detail

namespace {

// The mode a file newly created here would get: 0666 less the process's
// umask, read without changing it (umask() would race with other threads).
mode_t new_file_mode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// Ends a failed save after the temporary file exists: it goes, the target
// stays as it was.
std::unexpected<Error> discard(int fd, const std::string& temporary, int code) {
  if (fd >= 0) ::close(fd);
  if (::unlink(temporary.c_str()) != 0) {
    QLOG_WARN(kLogTarget, "couldn't remove the temporary file {}: {}", temporary, std::strerror(errno));
  }
  return std::unexpected(Error::system(code));
}

}  // namespace

std::expected<void, Error> save_atomically(const std::string& path, std::string_view content) {
  const detail::TemporaryKey key = detail::take_thread_key();

  // The target as it is now, links followed: refused when read-only, and its
  // mode bits go to the new file.
  struct stat target {};
  mode_t mode = 0;
  if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    if ((target.st_mode & S_IWUSR) == 0) return std::unexpected(Error::read_only());
    mode = target.st_mode & 07777;
  } else {
    mode = new_file_mode();
  }

  const std::string folder = detail::folder_of(path);
  const std::string name = detail::name_for_temporary(path);
  const std::string_view shortened = detail::shorten_name(name);
  const std::string prefix = folder.back() == '/' ? folder : folder + '/';

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = prefix + detail::temporary_name(shortened, key, static_cast<uint64_t>(attempt));
    fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    const int code = errno;
    if (code == EEXIST) continue;
    struct stat existing {};
    if (code == EACCES && ::lstat(temporary.c_str(), &existing) == 0) continue;
    return std::unexpected(Error::system(code));
  }
  if (fd < 0) return std::unexpected(Error::names_taken());

  std::string_view rest = content;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(fd, temporary, errno);
    if (n == 0) return discard(fd, temporary, EIO);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return discard(fd, temporary, errno);
  }
  if (::fchmod(fd, mode) != 0) return discard(fd, temporary, errno);
  const int closed = ::close(fd);
  if (closed != 0 && errno != EINTR) return discard(-1, temporary, errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return discard(-1, temporary, errno);

  // The rename itself lasts only once the folder's entry is on the device.
  // A folder that can't be opened for this, or a file system that can't
  // flush folders (EINVAL), leaves the save as the rename made it.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    QLOG_WARN(kLogTarget, "couldn't open the folder of {} to flush it: {}", path, std::strerror(errno));
    return {};
  }
  int code = 0;
  while (::fsync(dir) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) code = errno;
    break;
  }
  ::close(dir);
  if (code != 0) return std::unexpected(Error::system(code));
  return {};
}

std::expected<std::shared_ptr<const std::string>, Error> read_whole_file(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe waits for a writer; the type check
  // below must come before anything can block.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(Error::system(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(Error::system(code));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return std::unexpected(Error::system(EISDIR));
    return std::unexpected(Error::not_regular_file());
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  auto bytes = std::make_shared<std::string>();
  int failure = 0;
  try {
    // One byte more than the size, so a file that grew is read on to its end
    // without a second allocation in the common case. The buffer is not
    // cleared first: the reads fill it, and clearing a large fresh buffer
    // costs as much as reading into it.
    size_t capacity = static_cast<size_t>(st.st_size) + 1;
    size_t got = 0;
    for (bool more = true; more;) {
      bytes->resize_and_overwrite(capacity, [&](char* data, size_t size) {
        while (got < size) {
          const ssize_t n = ::read(fd, data + got, size - got);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) failure = errno;
          if (n <= 0) {
            more = false;
            break;
          }
          got += static_cast<size_t>(n);
        }
        return got;
      });
      capacity *= 2;
    }
  } catch (const std::bad_alloc&) {
    failure = ENOMEM;
  }
  if (failure != 0) {
    ::close(fd);
    return std::unexpected(Error::system(failure));
  }
  ::close(fd);
  return std::shared_ptr<const std::string>(std::move(bytes));
}

namespace {

// The absolute form of a path with "." and ".." resolved by text alone; none
// for an empty path or when the current folder is unknown.
std::optional<std::vector<std::string>> absolute_names(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string joined;
  if (path.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return std::nullopt;
      buffer.resize(buffer.size() * 2);
    }
    joined = buffer.data();
    joined += '/';
  }
  joined += path;
  std::vector<std::string> names;
  for (std::string_view name : detail::components(joined).names) {
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else {
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto left = absolute_names(a);
  if (!left) return false;
  const auto right = absolute_names(b);
  return right && *left == *right;
}

}  // namespace files
}  // namespace quillet::ui
