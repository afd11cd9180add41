#pragma once
// The framework's context as the application sees it on the interface
// thread: the window's state (viewport information), the commands it can
// send to the window, repaint requests (from any thread through a
// Repainter), the toolkit's zoom, the texture manager, the widget registry,
// plug-ins with their per-frame hooks, and screenshots.
//
// A Context can exist without a window (headless), for tests: commands are
// then only collected, and screenshots are delivered by whoever drives it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "window/events.hpp"
#include "window/textures.hpp"
#include "window/widgets.hpp"

namespace quillet::window {

class Context;

// Asks for frames; usable from every thread.
class Repainter {
 public:
  // Another frame as soon as possible.
  void request();
  // Another frame after `delay` at the latest.
  void request_after(std::chrono::milliseconds delay);
  // Taken by the framework: whether a frame is due now, and the deadline of
  // the earliest delayed request.
  bool take_due(std::chrono::steady_clock::time_point now);
  std::optional<std::chrono::steady_clock::time_point> next_deadline() const;
  // How the framework wakes its event loop (set once, before other threads run).
  void set_waker(std::function<void()> waker) { waker_ = std::move(waker); }
  uint64_t request_count() const;

 private:
  mutable std::mutex mutex_;
  bool now_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  uint64_t requests_ = 0;
  std::function<void()> waker_;
};

struct ViewportInfo {
  // The inner area in points: left, top (screen position) and size.
  std::optional<Rect> inner_rect;
  std::optional<std::pair<float, float>> monitor_size;  // points
  std::optional<float> native_pixels_per_point;
  std::optional<bool> minimized;
  std::optional<bool> focused;
  std::optional<bool> occluded;
  // The user asked to close the window in this frame.
  bool close_requested = false;
};

namespace command {
struct InnerSize {
  float width = 0, height = 0;  // points
  friend bool operator==(const InnerSize&, const InnerSize&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
// Keeps the window open after the user asked to close it.
struct CancelClose {
  friend bool operator==(const CancelClose&, const CancelClose&) = default;
};
struct Minimized {
  bool minimized = false;
  friend bool operator==(const Minimized&, const Minimized&) = default;
};
struct Focus {
  friend bool operator==(const Focus&, const Focus&) = default;
};
struct Title {
  std::string title;
  friend bool operator==(const Title&, const Title&) = default;
};
// Shows (true) or hides the system's title bar and borders.
struct Decorations {
  bool decorated = true;
  friend bool operator==(const Decorations&, const Decorations&) = default;
};
// Asks the desktop to draw the user's attention to the window (critical), or
// withdraws the request; a desktop that can't withdraw one ignores that.
struct UserAttention {
  bool request = true;
  friend bool operator==(const UserAttention&, const UserAttention&) = default;
};
// A picture of the window after this frame; delivered as a ScreenshotEvent
// carrying the same user data.
struct Screenshot {
  uint64_t user_data = 0;
  friend bool operator==(const Screenshot&, const Screenshot&) = default;
};
}  // namespace command

using ViewportCommand = std::variant<command::InnerSize, command::Close, command::CancelClose, command::Minimized,
                                     command::Focus, command::Title, command::Screenshot, command::Decorations,
                                     command::UserAttention>;

struct ScreenshotEvent {
  uint64_t user_data = 0;
  uint64_t width = 0, height = 0;
  // Premultiplied 8-bit RGBA, rows from the top.
  std::vector<uint8_t> pixels;
};

// What the toolkit produced in one frame, for the plug-ins' output hooks.
struct FrameOutput {
  // The toolkit asked for no further layout pass (always, with this toolkit).
  bool final_pass = true;
  std::optional<TreeUpdate> tree;
};

// A plug-in of the toolkit: hooks around each frame.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Before the toolkit processes the frame's raw input; may append events.
  virtual void input_hook(Context&, RawInput&) {}
  // After the frame, with its output.
  virtual void output_hook(Context&, const FrameOutput&) {}
};

class Context {
 public:
  explicit Context(std::unique_ptr<TextureBackend> textures = nullptr);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ---- any thread (through the shared repainter)
  const std::shared_ptr<Repainter>& repainter() const { return repainter_; }
  void request_repaint() { repainter_->request(); }
  void request_repaint_after(std::chrono::milliseconds delay) { repainter_->request_after(delay); }

  // ---- interface thread
  const ViewportInfo& viewport() const { return viewport_; }
  ViewportInfo& viewport_mut() { return viewport_; }
  void send(ViewportCommand command) { commands_.push_back(std::move(command)); }
  // One command built in the queue itself, with no temporary variant to move
  // (GCC 12 misreads such moves of a variant holding a string).
  template <class Command>
  requires(!std::is_same_v<std::remove_cvref_t<Command>, ViewportCommand>) void send(Command&& command) {
    commands_.emplace_back(std::in_place_type<std::remove_cvref_t<Command>>, std::forward<Command>(command));
  }
  std::vector<ViewportCommand> take_commands() { return std::exchange(commands_, {}); }
  const std::vector<ViewportCommand>& pending_commands() const { return commands_; }

  // The interface zoom on top of the display's own scale.
  float zoom_factor() const { return zoom_factor_; }
  void set_zoom_factor(float zoom) { zoom_factor_ = zoom; }
  // Native pixels per point (1 when unknown) times the zoom.
  float pixels_per_point() const;
  // The window's size in points this frame (inner rectangle, else screen).
  std::pair<float, float> screen_size() const { return screen_size_; }
  void set_screen_size(float width, float height) { screen_size_ = {width, height}; }

  // Wheel speed in points per line.
  float line_scroll_points() const { return line_scroll_points_; }
  void set_line_scroll_points(float points) { line_scroll_points_ = points; }

  TextureManager& textures() { return textures_; }
  const TextureManager& textures() const { return textures_; }
  WidgetRegistry& widgets() { return widgets_; }
  const WidgetRegistry& widgets() const { return widgets_; }

  void add_plugin(std::shared_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
  const std::vector<std::shared_ptr<Plugin>>& plugins() const { return plugins_; }

  using ScreenshotHandler = std::function<void(Context&, const ScreenshotEvent&)>;
  void add_screenshot_handler(ScreenshotHandler handler) { screenshot_handlers_.push_back(std::move(handler)); }
  void deliver_screenshot(const ScreenshotEvent& event);

  // Forget the pointer's buttons, press position, clicks and drags at the
  // start of the next frame.
  void reset_pointer_state() { reset_pointer_ = true; }
  bool take_pointer_reset() { return std::exchange(reset_pointer_, false); }

  // Frames started so far.
  uint64_t frame_number() const { return frame_number_; }
  void begin_frame() { ++frame_number_; }

  // Extension slots of other modules keyed by name (the capture module's
  // registry, for one).
  std::shared_ptr<void>& slot(std::string_view name);

 private:
  std::shared_ptr<Repainter> repainter_ = std::make_shared<Repainter>();
  ViewportInfo viewport_;
  std::vector<ViewportCommand> commands_;
  float zoom_factor_ = 1;
  std::pair<float, float> screen_size_{0, 0};
  float line_scroll_points_ = 100;
  TextureManager textures_;
  WidgetRegistry widgets_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::vector<ScreenshotHandler> screenshot_handlers_;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> slots_;
  bool reset_pointer_ = false;
  uint64_t frame_number_ = 0;
};

}  // namespace quillet::window
