#pragma once
// The capture module: a caller registers a capture and gets a slot and a
// command token; it sends the window's screenshot command with that token,
// and the module's screenshot handler fills the slot when the picture
// arrives, then asks for a repaint so the caller sees it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "window/context.hpp"

namespace quillet::window::capture {

struct Image {
  uint64_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // premultiplied RGBA, rows from the top
};

// An image, or why the screenshot can't be used.
using Result = std::variant<Image, std::string>;

class CaptureSlot {
 public:
  explicit CaptureSlot(uint64_t byte_limit) : byte_limit_(byte_limit) {}
  // The stored result, once; nothing while waiting, or once taken or abandoned.
  std::optional<Result> take();
  // Drops whatever arrives for this slot from now on.
  void cancel();
  // The handler's side: stores one result in a waiting slot.
  bool fill(const ScreenshotEvent& event);
  bool waiting() const;

 private:
  enum class State : uint8_t { Waiting, Stored, Taken, Abandoned };
  mutable std::mutex mutex_;
  State state_ = State::Waiting;
  std::optional<Result> result_;
  uint64_t byte_limit_;
};

struct Request {
  std::shared_ptr<CaptureSlot> slot;
  uint64_t command_token = 0;
};

// Registers a capture of the main window (the module's handler is installed
// into the context on first use). Cannot fail.
Request request(Context& context, uint64_t byte_limit);

}  // namespace quillet::window::capture
