#pragma once
// The state the toolkit plug-in, the control step and the executor share:
// the queue of synthetic input fed one list per frame, the releases owed for
// keys and buttons it pressed, the frame counter answers are timed by, the
// kept widget tree and the input token that detects a changed state.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "app-ui/control/channel.hpp"
#include "window/context.hpp"

namespace quillet::ui {
class App;
}

namespace quillet::ui::control {

// The events fed to the toolkit in one frame, in order.
using InputBatch = std::vector<window::Event>;

// Requests older than this are late.
inline constexpr std::chrono::seconds kRequestDeadline{5};
// Batches that may wait in the input queue together.
inline constexpr size_t kMaxQueuedBatches = 512;

struct InputQueueEntry {
  std::vector<window::Event> owed;
  std::deque<InputBatch> batches;
  Instant submitted_at;
  uint64_t id = 0;
  uint64_t token = 0;
  bool started = false;
};

struct ControlState {
  std::optional<uint64_t> tree_root;
  std::optional<uint64_t> focus;
  std::deque<InputQueueEntry> input_queue;
  std::vector<uint64_t> cancelled_ids;
  std::vector<uint64_t> expired_ids;
  std::vector<window::Event> owed_events;
  std::map<uint64_t, window::AccessNode> nodes;
  uint64_t frames_done = 0;
  uint64_t input_token = 0;
  uint64_t next_input_id = 0;
  bool input_hook_ran = false;
  bool reset_pointer = false;
  bool reset_tab_gestures = false;
};

// The state behind one lock. A holder that fails while holding it leaves the
// state unusable ("poisoned") for good.
class ControlShared {
 public:
  // Runs f(state) under the lock; false (and f not run) when poisoned. A
  // failure inside f poisons the state and is not passed on.
  bool with_state(const std::function<void(ControlState&)>& f);
  bool poisoned() const;
  void publish_token(uint64_t token);
  uint64_t frames_done();
  // Marks the state unusable, as a failure under the lock would.
  void poison();

 private:
  mutable std::mutex mutex_;
  ControlState state_;
  bool poisoned_ = false;
};

// Whether an entry submitted at `submitted_at` is late at `now` (strictly
// more than the deadline; a clock running backwards counts as no age).
bool entry_expired(Instant submitted_at, Instant now);
// The deadline pass over the input queue; the caller holds the lock.
void expire_entries(ControlState& state, Instant now);
// The owed-release bookkeeping for one event an entry fed.
void note_owed(std::vector<window::Event>& owed, const window::Event& event);

// The toolkit plug-in of the automation channel.
class ControlPlugin final : public window::Plugin {
 public:
  explicit ControlPlugin(std::shared_ptr<ControlShared> shared, std::function<Instant()> clock = {})
      : shared_(std::move(shared)), clock_(std::move(clock)) {}
  std::string_view name() const override { return "quillet-control"; }
  void input_hook(window::Context& context, window::RawInput& raw) override;
  void output_hook(window::Context& context, const window::FrameOutput& output) override;

 private:
  std::shared_ptr<ControlShared> shared_;
  std::function<Instant()> clock_;
};

// Hashes of what the user sees: the active document, the dialog, the
// prompts and the find bar; the input token adds the focused widget.
uint64_t state_token(const App& app);
uint64_t input_token(const App& app, const window::Context& context);

// Every tab's pointer gesture back to idle.
void reset_tab_gestures(App& app);

}  // namespace quillet::ui::control
