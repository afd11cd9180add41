#include "app-ui/control/shared.hpp"

#include <algorithm>

#include "app-ui/app.hpp"

namespace quillet::ui::control {

using window::Event;

bool ControlShared::with_state(const std::function<void(ControlState&)>& f) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return false;
  try {
    f(state_);
  } catch (...) {
    poisoned_ = true;
    return false;
  }
  return true;
}

bool ControlShared::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

void ControlShared::poison() {
  std::lock_guard lock(mutex_);
  poisoned_ = true;
}

void ControlShared::publish_token(uint64_t token) {
  with_state([&](ControlState& s) { s.input_token = token; });
}

uint64_t ControlShared::frames_done() {
  uint64_t frames = 0;
  with_state([&](ControlState& s) { frames = s.frames_done; });
  return frames;
}

bool entry_expired(Instant submitted_at, Instant now) {
  if (now <= submitted_at) return false;
  return now - submitted_at > kRequestDeadline;
}

void expire_entries(ControlState& state, Instant now) {
  std::deque<InputQueueEntry> kept;
  for (InputQueueEntry& entry : state.input_queue) {
    if (!entry_expired(entry.submitted_at, now)) {
      kept.push_back(std::move(entry));
      continue;
    }
    state.expired_ids.push_back(entry.id);
    for (Event& event : entry.owed) {
      if (std::holds_alternative<window::PointerButtonEvent>(event)) {
        // A button is not released by an event: the pointer state is reset.
        state.reset_pointer = true;
        state.reset_tab_gestures = true;
      } else {
        state.owed_events.push_back(std::move(event));
      }
    }
  }
  state.input_queue = std::move(kept);
}

void note_owed(std::vector<Event>& owed, const Event& event) {
  using window::KeyEvent;
  using window::ModifiersEvent;
  using window::PointerButtonEvent;
  if (const auto* key = std::get_if<KeyEvent>(&event)) {
    if (key->pressed) {
      const bool owed_already = std::any_of(owed.begin(), owed.end(), [&](const Event& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->key == key->key && !k->pressed;
      });
      if (!owed_already) owed.push_back(KeyEvent{key->key, false, false, {}, std::nullopt});
    } else {
      std::erase_if(owed, [&](const Event& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->key == key->key;
      });
    }
  } else if (const auto* mods = std::get_if<ModifiersEvent>(&event)) {
    if (mods->modifiers.any()) {
      const bool owed_already = std::any_of(owed.begin(), owed.end(), [](const Event& e) {
        const auto* m = std::get_if<ModifiersEvent>(&e);
        return m != nullptr && !m->modifiers.any();
      });
      if (!owed_already) owed.push_back(ModifiersEvent{});
    } else {
      std::erase_if(owed, [](const Event& e) { return std::holds_alternative<ModifiersEvent>(e); });
    }
  } else if (const auto* button = std::get_if<PointerButtonEvent>(&event)) {
    if (button->pressed) {
      const bool owed_already = std::any_of(owed.begin(), owed.end(), [&](const Event& e) {
        const auto* b = std::get_if<PointerButtonEvent>(&e);
        return b != nullptr && b->button == button->button && !b->pressed;
      });
      if (!owed_already) owed.push_back(PointerButtonEvent{button->x, button->y, button->button, {}, false});
    } else {
      std::erase_if(owed, [&](const Event& e) {
        const auto* b = std::get_if<PointerButtonEvent>(&e);
        return b != nullptr && b->button == button->button;
      });
    }
  }
}

void ControlPlugin::input_hook(window::Context& context, window::RawInput& raw) {
  const Instant now = clock_ ? clock_() : std::chrono::steady_clock::now();
  shared_->with_state([&](ControlState& s) {
    expire_entries(s, now);
    if (s.reset_pointer) {
      s.reset_pointer = false;
      context.reset_pointer_state();
    }
    for (Event& event : s.owed_events) raw.events.push_back(std::move(event));
    s.owed_events.clear();
    s.input_hook_ran = true;
    if (!s.input_queue.empty()) {
      InputQueueEntry& entry = s.input_queue.front();
      if (!entry.started && entry.token != s.input_token) {
        s.cancelled_ids.push_back(entry.id);
        s.input_queue.pop_front();
      } else {
        entry.started = true;
        if (entry.batches.empty()) {
          s.input_queue.pop_front();
        } else {
          InputBatch batch = std::move(entry.batches.front());
          entry.batches.pop_front();
          for (const Event& event : batch) note_owed(entry.owed, event);
          if (entry.batches.empty()) s.input_queue.pop_front();
          for (Event& event : batch) raw.events.push_back(std::move(event));
        }
      }
    }
    if (!s.input_queue.empty()) context.request_repaint();
  });
}

void ControlPlugin::output_hook(window::Context&, const window::FrameOutput& output) {
  shared_->with_state([&](ControlState& s) {
    s.input_hook_ran = false;
    if (output.final_pass) ++s.frames_done;
    if (output.tree) {
      s.nodes = output.tree->nodes;
      s.tree_root = output.tree->root;
      s.focus = output.tree->focus;
    }
  });
}

namespace {

struct Hasher {
  uint64_t value = 0xcbf29ce484222325ull;
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      value ^= p[i];
      value *= 0x100000001b3ull;
    }
  }
  void u64(uint64_t v) { bytes(&v, sizeof v); }
  void flag(bool b) { u64(b ? 1 : 0); }
  void text(std::string_view t) {
    u64(t.size());
    bytes(t.data(), t.size());
  }
};

}  // namespace

uint64_t state_token(const App& app) {
  Hasher h;
  const DocumentTab* tab = app.active();
  h.flag(tab != nullptr);
  if (tab) h.u64(tab->id);
  h.flag(app.dialog.has_value());
  if (app.dialog) h.text(*app.dialog);
  h.flag(app.password_prompt.has_value());
  h.flag(app.palette_open);
  h.flag(app.close_prompt);
  h.flag(tab != nullptr && tab->find_open);
  return h.value;
}

uint64_t input_token(const App& app, const window::Context& context) {
  Hasher h;
  h.u64(state_token(app));
  const auto focus = context.widgets().focused();
  h.flag(focus.has_value());
  if (focus) h.u64(*focus);
  return h.value;
}

void reset_tab_gestures(App& app) {
  for (DocumentTab& tab : app.tabs) tab.auto_scrolling = false;
}

}  // namespace quillet::ui::control
