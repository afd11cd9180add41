#pragma once
// One window per login session (here: per X display) receives the files of
// later launches: a launch with files hands them over a local stream socket
// to the window that listens, and ends; a launch that finds nobody listening
// becomes the listener.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/context.hpp"

namespace quillet::app::single_instance {

// The paths handed over and not yet taken by the interface.
struct PendingOpens {
  std::mutex mutex;
  std::vector<std::string> paths;
  std::function<void()> wake;
};

struct Claim {
  enum class Kind : uint8_t { Handed, Listening, Off };
  Kind kind = Kind::Off;
  std::shared_ptr<PendingOpens> pending;  // when listening
};

// Lines longer than this are cut and refused.
inline constexpr size_t kMaxRequestBytes = 1'048'576;

// The socket's folder: Quillet in $LOCALAPPDATA, else in $XDG_RUNTIME_DIR.
std::optional<std::filesystem::path> socket_folder();
// "instance-{session}.sock" from the filtered DISPLAY value, else
// "instance.sock"; "portable-" in front in portable mode.
std::string socket_name(const char* session, bool portable);

// The launch's side: hands the files over, or listens, or neither.
Claim claim(const std::vector<std::string>& files, bool hand_over);
// The same with an explicit socket path (tests).
Claim claim_at(const std::filesystem::path& socket_path, const std::vector<std::string>& files, bool hand_over);

// The listener thread's body.
void serve(std::shared_ptr<PendingOpens> pending, int listener);

// {"open":[…]} without the line feed.
std::string open_request(const std::vector<std::string>& paths);
// The paths of a request line, or "not an open request".
std::optional<std::vector<std::string>> parse_open_request(std::string_view line);

// The interface's side, once per frame: takes the queued paths and brings
// the window to the front when there were any.
std::vector<std::string> take_pending(PendingOpens& pending, window::Context& context);
// The wake callback: asks the window for a frame.
std::function<void()> wake(std::shared_ptr<window::Repainter> repainter);

}  // namespace quillet::app::single_instance
