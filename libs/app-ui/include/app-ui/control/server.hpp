#pragma once
// The automation server: TCP on 127.0.0.1 at a port the system chooses, one
// thread accepting connections and one per connection. A connection first
// authenticates with the token, then sends JSON-RPC requests one per line;
// each is handed to the interface thread and answered with one reply line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app-ui/control/channel.hpp"

namespace quillet::ui::control {

struct ServerSettings {
  unsigned max_waiting = 8;
  unsigned max_lingering = 8;
  std::chrono::milliseconds auth_deadline{10'000};
  std::chrono::milliseconds send_timeout{30'000};
  std::chrono::milliseconds linger_time{1'000};
  std::chrono::milliseconds answer_wait{30'000};
  size_t line_limit = 4096;
};

struct ServerInfo {
  std::string token;  // 32 lowercase hexadecimal digits
  uint16_t port = 0;
};

std::expected<ServerInfo, std::string> start_server(ControlHandle handle, ServerSettings settings = {});

// The error reply object: {"error":{"code","message"},"id","jsonrpc":"2.0"}.
Json error_reply(const Json& id, int code, std::string_view message);

// How many answered requests are still being written to their clients.
// The program waits for them briefly before it ends.
bool wait_for_replies(std::chrono::milliseconds limit);

// Sends all of `text` on a connected socket (retrying after signals, never
// raising SIGPIPE); false when the peer is gone or the send fails.
bool send_all(int fd, std::string_view text);

}  // namespace quillet::ui::control
