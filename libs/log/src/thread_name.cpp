#include <pthread.h>
#include <unistd.h>

#include "log/log.hpp"

namespace quillet::log {
namespace {
// The full name; the system keeps only 15 bytes of it.
thread_local std::string full_name;
thread_local bool named = false;

constexpr std::size_t kSystemNameBytes = 15;

// The longest prefix of at most `limit` bytes that doesn't cut a UTF-8 sequence.
std::string_view prefix_at_char_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}
}  // namespace

std::string_view thread_name() {
  if (named) return full_name;
  if (gettid() == getpid()) return "main";
  return "?";
}

void set_thread_name(std::string name) {
  const std::string system_name{prefix_at_char_boundary(name, kSystemNameBytes)};
  full_name = std::move(name);
  named = true;
  // Only for debuggers and ps; a failure changes nothing in the log.
  (void)pthread_setname_np(pthread_self(), system_name.c_str());
}

}  // namespace quillet::log
