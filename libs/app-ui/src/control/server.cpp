#include "app-ui/control/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/core.h>

#include "log/log.hpp"
#include "textutil/utf8.hpp"
#include "window/json_limits.hpp"

namespace quillet::ui::control {
namespace {

using textutil::valid_utf8;

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> g_replies_in_flight{0};

// A count that grows only up to its bound.
bool bounded_increment(std::atomic<unsigned>& counter, unsigned bound) {
  unsigned current = counter.load();
  while (current < bound) {
    if (counter.compare_exchange_weak(current, current + 1)) return true;
  }
  return false;
}

struct Counters {
  std::atomic<unsigned> waiting{0};
  std::atomic<unsigned> lingering{0};
};

void set_timeout(int fd, int option, std::chrono::milliseconds ms) {
  timeval tv{};
  if (ms.count() > 0) {
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  }
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool write_reply(int fd, const Json& reply) { return send_all(fd, reply.dump() + "\n"); }


std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

class Connection {
 public:
  Connection(int fd, ControlHandle handle, std::string token, ServerSettings settings,
             std::shared_ptr<Counters> counters)
      : fd_(fd),
        handle_(std::move(handle)),
        token_(std::move(token)),
        settings_(settings),
        counters_(std::move(counters)) {}

  ~Connection() {
    release_waiting();
    if (fd_ >= 0) ::close(fd_);
  }

  void serve();

 private:
  enum class Read { Line, Closed, TooLong, TimedOut, Failed };
  Read read_line(std::string& line);
  void refuse(const Json& reply);
  void release_waiting() {
    if (holds_waiting_) {
      holds_waiting_ = false;
      counters_->waiting.fetch_sub(1);
    }
  }

  int fd_;
  ControlHandle handle_;
  std::string token_;
  ServerSettings settings_;
  std::shared_ptr<Counters> counters_;
  bool holds_waiting_ = true;
  bool authenticated_ = false;
  std::optional<Clock::time_point> deadline_;
  std::string buffer_;
  bool peer_closed_ = false;
};

Connection::Read Connection::read_line(std::string& line) {
  for (;;) {
    const size_t window = authenticated_ ? buffer_.size() : std::min(buffer_.size(), settings_.line_limit + 1);
    const size_t lf = buffer_.find('\n');
    if (lf != std::string::npos && lf < window) {
      line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      return Read::Line;
    }
    if (!authenticated_ && buffer_.size() > settings_.line_limit) return Read::TooLong;
    if (peer_closed_) {
      if (buffer_.empty()) return Read::Closed;
      line = std::move(buffer_);
      buffer_.clear();
      return Read::Line;
    }
    if (deadline_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
      if (left.count() <= 0) return Read::TimedOut;
      set_timeout(fd_, SO_RCVTIMEO, left);
    }
    char chunk[8192];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Read::TimedOut : Read::Failed;
    if (n == 0) {
      peer_closed_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

void Connection::refuse(const Json& reply) {
  release_waiting();
  const bool slot = bounded_increment(counters_->lingering, settings_.max_lingering);
  if (!write_reply(fd_, reply)) {
    if (slot) counters_->lingering.fetch_sub(1);
    return;
  }
  ::shutdown(fd_, SHUT_WR);
  if (slot) {
    // Let the client read the refusal instead of losing it to a reset.
    const auto until = Clock::now() + settings_.linger_time;
    char sink[1024];
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) break;
      set_timeout(fd_, SO_RCVTIMEO, left);
      const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    counters_->lingering.fetch_sub(1);
  }
}

void Connection::serve() {
  deadline_ = Clock::now() + settings_.auth_deadline;
  const int64_t deadline_seconds = settings_.auth_deadline.count() / 1000;
  for (;;) {
    std::string raw;
    switch (read_line(raw)) {
      case Read::Closed:
        return;
      case Read::TooLong:
        refuse(error_reply(nullptr, -32600,
                           fmt::format("request line longer than {} bytes before auth", settings_.line_limit)));
        return;
      case Read::TimedOut:
        if (!authenticated_)
          refuse(error_reply(nullptr, -32004, fmt::format("not authenticated within {} s", deadline_seconds)));
        return;
      case Read::Failed:
        return;
      case Read::Line:
        break;
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!valid_utf8(raw)) return;
    const std::string_view text = trim(raw);
    if (text.empty()) continue;
    Json request;
    std::string parse_error;
    if (!window::json_depth_within(text)) {
      parse_error = fmt::format("parse error: nesting deeper than {} levels", window::kMaxJsonDepth);
    } else {
      try {
        request = Json::parse(text);
      } catch (const Json::exception& e) {
        parse_error = std::string("parse error: ") + e.what();
      }
    }
    if (!parse_error.empty()) {
      const Json reply = error_reply(nullptr, -32700, parse_error);
      if (!authenticated_) {
        refuse(reply);
        return;
      }
      if (!write_reply(fd_, reply)) return;
      continue;
    }
    Json id = nullptr;
    std::string method;
    Json params = nullptr;
    if (request.is_object()) {
      if (auto it = request.find("id"); it != request.end()) id = *it;
      if (auto it = request.find("method"); it != request.end() && it->is_string()) method = it->get<std::string>();
      if (auto it = request.find("params"); it != request.end()) params = std::move(*it);
    }
    if (!authenticated_) {
      bool ok = false;
      if (method == "auth" && params.is_object()) {
        auto it = params.find("token");
        if (it != params.end() && it->is_string()) {
          const std::string& given = it->get_ref<const std::string&>();
          if (given.size() == token_.size()) {
            unsigned char diff = 0;
            for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token_[i]);
            ok = diff == 0;
          }
        }
      }
      if (!ok) {
        refuse(error_reply(id, -32001, "authenticate first: auth {token}"));
        return;
      }
      authenticated_ = true;
      deadline_.reset();
      set_timeout(fd_, SO_RCVTIMEO, std::chrono::milliseconds(0));
      release_waiting();
      if (!write_reply(fd_, Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", Json{{"ok", true}}}})) return;
      continue;
    }
    g_replies_in_flight.fetch_add(1);
    AnswerReceiver receiver = submit(handle_, method, std::move(params));
    const auto answer = receiver.wait_for(settings_.answer_wait);
    Json reply;
    if (!answer) {
      reply = error_reply(id, -32002, "the app did not answer within 30 s");
    } else if (const auto* value = std::get_if<Json>(&answer->value)) {
      reply = Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", *value}};
    } else {
      reply = error_reply(id, -32000, std::get<std::string>(answer->value));
    }
    const bool written = write_reply(fd_, reply);
    g_replies_in_flight.fetch_sub(1);
    if (!written) return;
  }
}

void accept_loop(int listener, ControlHandle handle, std::string token, ServerSettings settings,
                 std::shared_ptr<Counters> counters) {
  quillet::log::set_thread_name("quillet-control");
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    set_timeout(fd, SO_SNDTIMEO, settings.send_timeout);
    if (!bounded_increment(counters->waiting, settings.max_waiting)) {
      (void)write_reply(fd,
                        error_reply(nullptr, -32003, "too many connections waiting to authenticate; try again later"));
      ::close(fd);
      continue;
    }
    try {
      auto connection = std::make_unique<Connection>(fd, handle, token, settings, counters);
      std::thread([connection = std::move(connection)]() mutable {
        quillet::log::set_thread_name("quillet-control-conn");
        try {
          connection->serve();
        } catch (...) {
          // One connection's failure ends only that connection.
        }
        connection.reset();
      }).detach();
    } catch (...) {
      // No thread: the connection is closed and its count released by its destructor.
    }
  }
}

}  // namespace

Json error_reply(const Json& id, int code, std::string_view message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = std::string(message);
  return Json{{"error", std::move(error)}, {"id", id}, {"jsonrpc", "2.0"}};
}

bool wait_for_replies(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (g_replies_in_flight.load() > 0) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::expected<ServerInfo, std::string> start_server(ControlHandle handle, ServerSettings settings) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
    const std::string error = std::strerror(errno);
    ::close(fd);
    return std::unexpected(error);
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  unsigned char bytes[16];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const std::string error = std::strerror(errno);
    ::close(fd);
    return std::unexpected(error);
  }
  ServerInfo info;
  for (unsigned char b : bytes) info.token += fmt::format("{:02x}", b);
  info.port = ntohs(address.sin_port);
  try {
    std::thread(accept_loop, fd, std::move(handle), info.token, settings, std::make_shared<Counters>()).detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    return std::unexpected(std::string(e.what()));
  }
  return info;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace quillet::ui::control
