// The keys the logic step handles before any widget sees them: the command
// table's shortcuts.

#include <imgui.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "app-ui/app.hpp"
#include "app-ui/commands.hpp"
#include "window/events.hpp"

namespace quillet::ui {
namespace {

int modifier_count(const Shortcut& s) { return int{s.command} + int{s.shift} + int{s.ctrl}; }

// Takes a first press of the shortcut's key this frame, so that no widget
// acts on it again. Ctrl (the command key here) must be held exactly as the
// shortcut says; Shift must be held when it names Shift, and an extra Shift
// or Alt does not stop it (rows with more modifiers are tried first).
bool consume_press(const Shortcut& s) {
  const auto key = window::key_from_name(s.key);
  if (!key) return false;
  ImGuiIO& io = ImGui::GetIO();
  const int index = static_cast<int>(*key);
  if (index < 0 || index >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) return false;
  if (!ImGui::IsKeyPressed(index, false)) return false;
  if (io.KeyCtrl != (s.command || s.ctrl)) return false;
  if (s.shift && !io.KeyShift) return false;
  // A press is a zero duration; any other value reads as held.
  io.KeysDownDuration[index] = std::numeric_limits<float>::min();
  return true;
}

// The table's rows with a shortcut, those with more modifiers first, in
// table order otherwise: Ctrl+Shift+Tab is never taken by Ctrl+Tab.
const std::vector<const CommandSpec*>& shortcut_rows() {
  static const std::vector<const CommandSpec*> rows = [] {
    std::vector<const CommandSpec*> out;
    for (const CommandSpec& spec : command_table()) {
      if (spec.shortcut) out.push_back(&spec);
    }
    std::stable_sort(out.begin(), out.end(), [](const CommandSpec* a, const CommandSpec* b) {
      return modifier_count(*a->shortcut) > modifier_count(*b->shortcut);
    });
    return out;
  }();
  return rows;
}

}  // namespace

void App::handle_frame_keys(window::Context&) {
  if (dialog || close_prompt || password_prompt || ImGui::GetCurrentContext() == nullptr) return;
  // No row works while a text field has the keyboard yet.
  if (ImGui::GetIO().WantTextInput) return;
  for (const CommandSpec* row : shortcut_rows()) {
    if (consume_press(*row->shortcut)) run_command_guarded(row->id);
  }
}

}  // namespace quillet::ui
