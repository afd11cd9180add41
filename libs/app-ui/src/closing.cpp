// Closing tabs and the window without losing unsaved work: the question
// about each tab with unsaved changes, its keyboard answers, and the
// attention request while it waits in the background.

#include <imgui.h>

#include <algorithm>
#include <limits>

#include "app-ui/app.hpp"
#include "app-ui/settings.hpp"
#include "engine/session.hpp"

namespace quillet::ui {
namespace {

// `close_prompt` is what the automation state and the modal gates read.
void raise(App& app, CloseRequest request) {
  app.pending_close = request;
  app.close_prompt = true;
}

std::optional<size_t> index_of(const App& app, uint64_t id) {
  for (size_t i = 0; i < app.tabs.size(); ++i) {
    if (app.tabs[i].id == id) return i;
  }
  return std::nullopt;
}

std::optional<size_t> first_modified(const App& app) {
  for (size_t i = 0; i < app.tabs.size(); ++i) {
    if (app.is_tab_modified(i)) return i;
  }
  return std::nullopt;
}

// The window closes without being asked again.
void close_window(App& app, window::Context& context) {
  app.quit_confirmed = true;
  app.exiting = true;
  context.send(window::command::Close{});
}

// After Don't save, or after a successful save: the question comes back
// for the next tab with unsaved changes, or the window closes.
void continue_request(App& app, CloseRequest request, window::Context& context) {
  if (request.kind == CloseRequest::Kind::CloseTab || app.pending_close) return;
  if (first_modified(app)) {
    app.close_request_seen = false;
    raise(app, request);
  } else if (request.kind == CloseRequest::Kind::Quit) {
    close_window(app, context);
  }
}

// Whether the key was pressed in this frame, taking the press so that no
// widget sees it too.
bool take_press(window::Key key) {
  const int k = static_cast<int>(key);
  if (!ImGui::IsKeyPressed(k, false)) return false;
  // A duration past zero reads as held, not pressed, for the rest of the frame.
  ImGui::GetIO().KeysDownDuration[k] = std::numeric_limits<float>::min();
  return true;
}

}  // namespace

// ---- closing tabs

void App::close_tab(size_t index) {
  if (index >= tabs.size()) return;
  const DocumentTab& tab = tabs[index];
  const uint64_t id = tab.id;
  std::optional<std::string> path;
  if (const auto* session = documents.engine().find(id)) path = session->source_path();

  if (path) {
    LastView view;
    view.path = absolute_path_text(*path);
    view.page = tab.current_page;
    if (tab.saved_view) {
      view.zoom = zoom_text(tab.saved_view->zoom, tab.saved_view->fit);
      view.display = std::string(display_text(tab.saved_view->two_page, tab.saved_view->continuous));
    } else {
      view.zoom = zoom_text(tab.zoom, tab.fit);
      view.display = std::string(display_text(tab.layout == ViewLayout::TwoUp, tab.continuous));
    }
    view.cover = tab.cover;
    std::erase_if(last_views, [&](const LastView& v) { return v.path == view.path; });
    last_views.insert(last_views.begin(), std::move(view));
    if (last_views.size() > kMaxLastViews) last_views.resize(kMaxLastViews);
  }

  if (interface_context != nullptr) {
    for (const auto& [page, picture] : tab.page_textures) {
      if (picture.texture != 0) interface_context->textures().release(picture.texture);
    }
  }
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));

  if (path) {
    if (recently_closed.size() >= kMaxRecentlyClosed) recently_closed.erase(recently_closed.begin());
    recently_closed.push_back(*path);
  }
  forget_recovery_snapshot(id);
  documents.close(id);

  if (tabs.empty() || !active_tab) {
    active_tab.reset();
  } else if (index < *active_tab) {
    --*active_tab;
  } else {
    active_tab = std::min(*active_tab, tabs.size() - 1);
  }
}

void App::close_file(size_t index) {
  if (index >= tabs.size()) return;
  if (is_tab_modified(index))
    raise(*this, CloseRequest::close_tab(tabs[index].id));
  else
    close_tab(index);
}

void App::close_all() {
  for (size_t i = tabs.size(); i-- > 0;) {
    if (!is_tab_modified(i)) close_tab(i);
  }
  if (first_modified(*this)) raise(*this, CloseRequest::close_all());
}

bool App::run_file_command(std::string_view id) {
  if (id == "file.save") {
    save_active(false);
  } else if (id == "file.save_as") {
    save_active(true);
  } else if (id == "file.close") {
    if (active()) close_file(*active_tab);
  } else if (id == "file.close_all") {
    close_all();
  } else {
    return false;
  }
  return true;
}

// ---- the answer to the question

void App::answer_close_prompt(CloseAnswer answer, window::Context& context) {
  if (!pending_close) return;
  const CloseRequest request = *pending_close;
  pending_close.reset();
  close_prompt = false;
  close_prompt_focus = kCloseFocusSave;

  std::optional<size_t> index;
  if (request.kind == CloseRequest::Kind::CloseTab) {
    index = index_of(*this, request.tab);
    if (!index) return;
  } else {
    index = first_modified(*this);
    if (!index) {
      if (request.kind == CloseRequest::Kind::Quit) close_window(*this, context);
      return;
    }
  }

  if (request.kind == CloseRequest::Kind::Quit) {
    if (answer == CloseAnswer::Cancel)
      exit_session.reset();
    else if (!exit_session)
      exit_session = current_session();
  }

  switch (answer) {
    case CloseAnswer::DontSave:
      close_tab(*index);
      continue_request(*this, request, context);
      return;
    case CloseAnswer::Cancel:
      return;
    case CloseAnswer::Save:
      break;
  }
  const uint64_t id = tabs[*index].id;
  active_tab = *index;
  if (!commit_pending_edits(id) || documents.engine().find(id) == nullptr) return;
  window::Context* window = &context;
  save_active(false, [request, window, id](App& app) {
    const auto saved = index_of(app, id);
    if (!saved) return;
    app.close_tab(*saved);
    continue_request(app, request, *window);
  });
}

// ---- quitting and the window's close request

bool App::request_close(window::Context& context) {
  if (first_modified(*this)) {
    raise(*this, CloseRequest::quit());
    context.request_repaint();
    return false;
  }
  // Recovery snapshots are not written in this build: none to discard.
  close_window(*this, context);
  return true;
}

void App::quit_shortcut(window::Context& context) {
  // Without the toolkit (a logic step driven on its own) no key arrives.
  if (ImGui::GetCurrentContext() == nullptr) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsKeyPressed(static_cast<int>(window::Key::Q), false) || !io.KeyCtrl || io.KeyAlt || io.KeyShift) return;
  request_close(context);
}

void App::window_close_request(window::Context& context) {
  if (!context.viewport().close_requested) return;
  if (!quit_confirmed && !tabs.empty() && first_modified(*this)) {
    context.send(window::command::CancelClose{});
    raise(*this, CloseRequest::quit());
    return;
  }
  exiting = true;
}

void App::close_prompt_keys(window::Context& context) {
  if (!pending_close || dialog || password_prompt || ImGui::GetCurrentContext() == nullptr) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Focus position to the answer it gives.
  constexpr CloseAnswer kByFocus[3] = {CloseAnswer::DontSave, CloseAnswer::Cancel, CloseAnswer::Save};
  std::optional<CloseAnswer> answer;
  if (take_press(window::Key::Enter) || take_press(window::Key::Space)) {
    answer = kByFocus[std::min<uint8_t>(close_prompt_focus, 2)];
  } else if (take_press(window::Key::Escape)) {
    answer = CloseAnswer::Cancel;
  } else if ((io.KeyCtrl || io.KeyAlt) && take_press(window::Key::D)) {
    answer = CloseAnswer::DontSave;
  } else if (io.KeyAlt && take_press(window::Key::N)) {
    answer = CloseAnswer::DontSave;
  } else {
    uint8_t& focus = close_prompt_focus;
    if (take_press(window::Key::Tab)) focus = static_cast<uint8_t>((focus + (io.KeyShift ? 2 : 1)) % 3);
    // On screen the order is 2, 0, 1.
    constexpr uint8_t kLeftOf[3] = {2, 0, 2}, kRightOf[3] = {1, 1, 0};
    if (take_press(window::Key::ArrowLeft)) focus = kLeftOf[focus % 3];
    if (take_press(window::Key::ArrowUp)) focus = kLeftOf[focus % 3];
    if (take_press(window::Key::ArrowRight)) focus = kRightOf[focus % 3];
    if (take_press(window::Key::ArrowDown)) focus = kRightOf[focus % 3];
  }
  if (answer) answer_close_prompt(*answer, context);
}

void App::close_prompt_attention(window::Context& context) {
  const bool showing = pending_close.has_value();
  close_prompt = showing;
  const bool unfocused = context.viewport().focused == std::optional<bool>(false);
  if (showing && !close_request_seen && unfocused && !attention_requested) {
    context.send(window::command::UserAttention{true});
    attention_requested = true;
  } else if (attention_requested && (!showing || !unfocused)) {
    context.send(window::command::UserAttention{false});
    attention_requested = false;
  }
  close_request_seen = showing;
}

}  // namespace quillet::ui
