#include "single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app-ui/control/server.hpp"
#include "app-ui/portable.hpp"
#include "data_folder.hpp"
#include "log/log.hpp"
#include "text.hpp"
#include "window/json_limits.hpp"

namespace quillet::app::single_instance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "quillet::single_instance";
using Clock = std::chrono::steady_clock;

std::string error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

void set_timeouts(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool fill_address(const fs::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Whether the peer runs as this user.
bool peer_is_us(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// Hands the files over on a connected socket; an error text on failure.
std::optional<std::string> hand_over_files(int fd, const std::vector<std::string>& files) {
  set_timeouts(fd);
  if (!peer_is_us(fd)) return std::string("the listener belongs to another user");
  if (!ui::control::send_all(fd, open_request(files) + "\n")) return error_text(errno);
  std::string answer;
  char c = 0;
  while (answer.size() < 16) {
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_text(errno);
    if (n == 0) break;
    answer += c;
    if (c == '\n') break;
  }
  if (answer != "ok\n") return std::string("the running Quillet didn't confirm");
  return std::nullopt;
}

std::string_view trim_end(std::string_view text) {
  // Any Unicode white space at the end; the text is valid UTF-8 here.
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::optional<std::string> serve_one(int fd, PendingOpens& pending) {
  set_timeouts(fd);
  if (!peer_is_us(fd)) return std::string("the launch belongs to another user");
  std::string line;
  char buffer[8192];
  bool complete = false;
  while (!complete && line.size() < kMaxRequestBytes) {
    const size_t want = std::min(sizeof buffer, kMaxRequestBytes - line.size());
    const ssize_t n = ::recv(fd, buffer, want, MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_text(errno);
    if (n == 0) break;
    // Take up to and including the first line feed only.
    const void* lf = std::memchr(buffer, '\n', static_cast<size_t>(n));
    const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buffer) + 1 : static_cast<size_t>(n);
    const ssize_t got = ::recv(fd, buffer, take, 0);
    if (got <= 0) return error_text(errno);
    line.append(buffer, static_cast<size_t>(got));
    complete = lf != nullptr;
  }
  if (!is_valid_utf8(line)) return std::string("stream did not contain valid UTF-8");
  auto paths = parse_open_request(line);
  if (!paths) return std::string("not an open request");
  {
    std::lock_guard lock(pending.mutex);
    for (std::string& path : *paths) pending.paths.push_back(std::move(path));
    if (pending.wake) pending.wake();
  }
  if (!ui::control::send_all(fd, "ok\n")) return error_text(errno);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> socket_folder() {
  for (const char* name : {"LOCALAPPDATA", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return fs::path(value) / "Quillet";
  }
  return std::nullopt;
}

std::string socket_name(const char* session, bool portable) {
  std::string name = "instance.sock";
  if (session != nullptr && is_valid_utf8(session)) {
    std::string kept;
    for (const char* p = session; *p != '\0' && kept.size() < 32; ++p) {
      const char c = *p;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') kept += c;
    }
    if (!kept.empty()) name = "instance-" + kept + ".sock";
  }
  return portable ? "portable-" + name : name;
}

std::string open_request(const std::vector<std::string>& paths) {
  nlohmann::json request = {{"open", paths}};
  return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> parse_open_request(std::string_view line) {
  const std::string_view text = trim_end(line);
  if (text.empty() || !window::json_depth_within(text)) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("open");
  if (it == value.end() || !it->is_array() || it->empty()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& element : *it) {
    if (!element.is_string() || element.get_ref<const std::string&>().empty()) return std::nullopt;
    paths.push_back(element.get<std::string>());
  }
  return paths;
}

std::vector<std::string> take_pending(PendingOpens& pending, window::Context& context) {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(pending.mutex);
    taken.swap(pending.paths);
  }
  if (!taken.empty()) {
    context.send(window::command::Minimized{false});
    context.send(window::command::Focus{});
  }
  return taken;
}

std::function<void()> wake(std::shared_ptr<window::Repainter> repainter) {
  return [repainter = std::move(repainter)] { repainter->request(); };
}

void serve(std::shared_ptr<PendingOpens> pending, int listener) {
  quillet::log::set_thread_name("single-instance");
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::optional<std::string> failure;
    if (fd < 0) {
      if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return;
      failure = error_text(errno);
    } else {
      failure = serve_one(fd, *pending);
      ::close(fd);
    }
    if (failure) {
      QLOG_WARN(kTarget, "single instance: a launch's request failed ({})", *failure);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

Claim claim_at(const fs::path& socket_path, const std::vector<std::string>& files, bool hand_over) {
  const fs::path folder = socket_path.parent_path();
  (void)create_private_directories(folder);
  // The folder holds a path-bound socket: only its owner may reach it.
  struct stat folder_info {};
  if (::lstat(folder.c_str(), &folder_info) == 0 && S_ISDIR(folder_info.st_mode) && folder_info.st_uid == ::getuid() &&
      (folder_info.st_mode & 077) != 0) {
    ::chmod(folder.c_str(), 0700);
  }

  fs::path lock_path = socket_path;
  lock_path.replace_extension("lock");
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd >= 0) {
    const auto start = Clock::now();
    for (;;) {
      if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) break;
      const int error = errno;
      if (error == EWOULDBLOCK && Clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      QLOG_INFO(kTarget, "single instance: no election lock ({})",
                error == EWOULDBLOCK ? "lock acquisition failed because the operation would block"
                                     : "lock acquisition failed due to I/O error");
      ::close(lock_fd);
      lock_fd = -1;
      break;
    }
  }
  struct LockCloser {
    int fd;
    ~LockCloser() {
      if (fd >= 0) ::close(fd);
    }
  } closer{lock_fd};

  sockaddr_un address{};
  if (!fill_address(socket_path, address)) {
    QLOG_INFO(kTarget, "single instance off: can't listen at {} ({})", socket_path.string(), "the path is too long");
    return {};
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (!hand_over) {
        ::close(fd);
        return {};
      }
      auto failure = hand_over_files(fd, files);
      ::close(fd);
      if (!failure) return Claim{Claim::Kind::Handed, nullptr};
      QLOG_WARN(kTarget, "couldn't hand the files to the running Quillet ({}); opening a new window", *failure);
      return {};
    }
    const int connect_error = errno;
    ::close(fd);
    // Only a socket of ours that refuses connections is stale; a listener
    // that is merely busy, or anything else at that path, stays.
    if (connect_error == ECONNREFUSED) {
      struct stat info {};
      if (::lstat(socket_path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
          QLOG_INFO(kTarget, "single instance off: can't clear {} ({})", socket_path.string(),
                    "it is not a socket of this user");
          return {};
        }
        if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
          const int error = errno;
          if (error == EACCES || error == EPERM) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
          }
          QLOG_INFO(kTarget, "single instance off: can't clear {} ({})", socket_path.string(), error_text(error));
          return {};
        }
      }
    } else if (connect_error != ENOENT) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    (void)create_private_directories(folder);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return {};
    const mode_t old_mask = ::umask(077);
    const int bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0) {
      ::close(listener);
      if (bind_error == EADDRINUSE) continue;
      QLOG_INFO(kTarget, "single instance off: can't listen at {} ({})", socket_path.string(), error_text(bind_error));
      return {};
    }
    if (::listen(listener, 16) != 0) {
      const int error = errno;
      ::close(listener);
      QLOG_INFO(kTarget, "single instance off: can't listen at {} ({})", socket_path.string(), error_text(error));
      return {};
    }
    auto pending = std::make_shared<PendingOpens>();
    try {
      std::thread(serve, pending, listener).detach();
    } catch (const std::system_error& e) {
      QLOG_WARN(kTarget, "single instance off: no listener thread ({})", e.what());
      ::close(listener);
      return {};
    }
    return Claim{Claim::Kind::Listening, pending};
  }
  return {};
}

Claim claim(const std::vector<std::string>& files, bool hand_over) {
  const auto folder = socket_folder();
  if (!folder) return {};
  const bool portable = ui::portable::ensure_detected().data_folder.has_value();
  return claim_at(*folder / socket_name(std::getenv("DISPLAY"), portable), files, hand_over);
}

}  // namespace quillet::app::single_instance
