// Small steps of the per-frame logic: the first-frame check of the window's
// size, the gate of modal questions and which tabs take input.

#include <algorithm>

#include "app-ui/app.hpp"
#include "window/context.hpp"

namespace quillet::ui {
namespace {

// A window whose sides are both at most this many points was restored from a
// broken geometry; it is given the default size, at most 90 % of the monitor.
constexpr float kTinyWindowSide = 64.5f;
constexpr float kDefaultWindowWidth = 1440.0f, kDefaultWindowHeight = 920.0f;

}  // namespace

bool App::modal_interaction(bool with_file_dialog) const {
  if (dialog || close_prompt || password_prompt) return true;
  return with_file_dialog && file_dialogs && file_dialogs->open.load();
}

void App::check_window_size(window::Context& context) {
  if (window_size_checked) return;
  const window::ViewportInfo& viewport = context.viewport();
  if (!viewport.inner_rect || viewport.minimized.value_or(false)) return;
  window_size_checked = true;
  const window::Rect& inner = *viewport.inner_rect;
  // A window restored as a speck (a lost or broken stored geometry) gets a
  // usable size; any other size is the user's.
  if (inner.width() > kTinyWindowSide || inner.height() > kTinyWindowSide) return;
  saved_window_geometry.reset();
  float width = kDefaultWindowWidth, height = kDefaultWindowHeight;
  if (viewport.monitor_size) {
    width = std::min(kDefaultWindowWidth, viewport.monitor_size->first * 0.9f);
    height = std::min(kDefaultWindowHeight, viewport.monitor_size->second * 0.9f);
  }
  context.send(window::command::InnerSize{width, height});
}

void App::set_tab_activity(window::Context& context) {
  // An unknown focus state counts as unfocused: nothing acts on a tab the
  // user may not be looking at.
  const bool all_inactive =
      modal_interaction(false) || palette_open || !context.viewport().focused.value_or(false);
  for (size_t i = 0; i < tabs.size(); ++i) {
    tabs[i].inactive = all_inactive || !active_tab || *active_tab != i;
  }
}

}  // namespace quillet::ui
