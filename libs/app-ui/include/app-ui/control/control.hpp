#pragma once
// The automation channel on the interface thread: the start-up queue, the
// per-frame control step, the executor's outcomes, the answers that wait for
// frames and the screenshots; every request must start within 5 seconds of
// its hand-over or is answered with an error and never run.

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app-ui/control/channel.hpp"
#include "app-ui/control/shared.hpp"
#include "window/capture.hpp"

namespace quillet::ui {
class App;
}

namespace quillet::ui::control {

// A region in points: x0, y0, x1, y1 from the top left.
using Region = std::array<float, 4>;

// Screenshots that may wait at once, and their byte limits.
inline constexpr size_t kMaxPendingScreenshots = 4;
inline constexpr uint64_t kImageLimit = 134217728;
inline constexpr uint64_t kAggregateBudget = 268435456;
inline constexpr size_t kStartupQueueLimit = 32;

struct InputWait {
  AnswerSender answer;
  std::vector<uint64_t> ids;
  Instant submitted_at;
  Json reply;
  uint64_t due = 0;
};

struct ScreenshotWait {
  AnswerSender answer;
  Instant submitted_at;
  std::shared_ptr<window::capture::CaptureSlot> capture;
  std::optional<uint64_t> command_token;  // present until issued
  float width = 0, height = 0;
  uint64_t token = 0;
  float pixels_per_point = 1;
  uint64_t bytes = 0;
  std::optional<Region> region;
  bool retried = false;
};

using Wait = std::variant<InputWait, ScreenshotWait>;

// The interface side, held by the application object while the channel runs.
struct ControlUi {
  ControlUi() = default;
  ControlUi(ControlUi&&) = default;
  ControlUi& operator=(ControlUi&&) = default;
  ~ControlUi();

  std::shared_ptr<JobChannel> jobs;
  std::vector<Wait> pending;
  std::deque<ControlJob> startup_queue;
  std::shared_ptr<ControlShared> shared;
  // The monotonic clock (the steady clock unless a test sets one).
  std::function<Instant()> clock;

  Instant now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
};

struct WindowGeometry {
  float width = 0, height = 0;
  uint64_t token = 0;
  float pixels_per_point = 1;
};

// What executing one request yields.
namespace outcome {
struct Reply {
  ControlAnswer answer;
};
struct ReplyAfterFrames {
  Json result;
  uint64_t frames = 0;
};
struct QueuedInput {
  std::vector<uint64_t> ids;
  Json result;
  uint64_t batches = 0;
};
struct Screenshot {
  std::optional<Region> region;
};
}  // namespace outcome
using ControlOutcome =
    std::variant<outcome::Reply, outcome::ReplyAfterFrames, outcome::QueuedInput, outcome::Screenshot>;

// Creates the shared state, registers the plug-in, and returns both sides.
std::pair<std::unique_ptr<ControlUi>, ControlHandle> install(window::Context& context,
                                                             std::function<Instant()> clock = {});

// The control step, once per frame in the logic step.
void process_frame(ControlUi& ui, window::Context& context, App& app);
// Runs one job now.
void handle_job(ControlUi& ui, window::Context& context, App& app, ControlJob job);
// After the window is laid out: sends the screenshot commands of new waits.
void issue_screenshots(ControlUi& ui, window::Context& context, App& app);
WindowGeometry window_geometry(const window::Context& context, uint64_t token);

// The executor.
ControlOutcome execute(std::string_view method, App& app, window::Context& context, const Json& params, ControlUi& ui,
                       Instant submitted_at);
// Appends synthetic input for the coming frames.
ControlOutcome queue_input(ControlShared& shared, std::vector<InputBatch> batches, Json result, Instant submitted_at);

// The state snapshot, the command list and running a command by id.
Json query(const App& app, const window::Context& context);
Json list_commands(const App& app);
std::variant<Json, std::string> run_command(App& app, std::string_view id);

// A text in double quotes with escapes, as messages show values.
std::string quote_text(std::string_view text);
// The straight-alpha crop of a premultiplied picture, as the answer builds it.
std::variant<std::vector<uint8_t>, std::string> unpremultiply(const std::vector<uint8_t>& pixels);

}  // namespace quillet::ui::control
