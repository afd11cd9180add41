#include "imgui_input.hpp"

#include <imgui.h>

#include <set>

namespace quillet::window::detail {
namespace {

int code(Key key) { return static_cast<int>(key); }

int button_index(PointerButton button) {
  switch (button) {
    case PointerButton::Primary:
      return 0;
    case PointerButton::Secondary:
      return 1;
    case PointerButton::Middle:
      return 2;
  }
  return 0;
}

void apply_modifiers(ImGuiIO& io, const Modifiers& m) {
  io.KeyCtrl = m.ctrl || m.command;
  io.KeyShift = m.shift;
  io.KeyAlt = m.alt;
  io.KeySuper = m.mac_cmd;
}

}  // namespace

void install_key_map(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = code(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = code(Key::ArrowLeft);
  io.KeyMap[ImGuiKey_RightArrow] = code(Key::ArrowRight);
  io.KeyMap[ImGuiKey_UpArrow] = code(Key::ArrowUp);
  io.KeyMap[ImGuiKey_DownArrow] = code(Key::ArrowDown);
  io.KeyMap[ImGuiKey_PageUp] = code(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = code(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = code(Key::Home);
  io.KeyMap[ImGuiKey_End] = code(Key::End);
  io.KeyMap[ImGuiKey_Insert] = code(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = code(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = code(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = code(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = code(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = code(Key::Escape);
  io.KeyMap[ImGuiKey_KeyPadEnter] = code(Key::Enter);
  io.KeyMap[ImGuiKey_A] = code(Key::A);
  io.KeyMap[ImGuiKey_C] = code(Key::C);
  io.KeyMap[ImGuiKey_V] = code(Key::V);
  io.KeyMap[ImGuiKey_X] = code(Key::X);
  io.KeyMap[ImGuiKey_Y] = code(Key::Y);
  io.KeyMap[ImGuiKey_Z] = code(Key::Z);
}

FeedResult feed_events(ImGuiIO& io, std::vector<Event> events) {
  FeedResult out;
  std::set<int> pressed_buttons, released_buttons, pressed_keys, released_keys;
  size_t i = 0;
  for (; i < events.size(); ++i) {
    Event& event = events[i];
    if (auto* e = std::get_if<PointerButtonEvent>(&event)) {
      const int b = button_index(e->button);
      if (e->pressed ? released_buttons.contains(b) : pressed_buttons.contains(b)) break;
      (e->pressed ? pressed_buttons : released_buttons).insert(b);
      io.MousePos = ImVec2(e->x, e->y);
      io.MouseDown[b] = e->pressed;
      if (e->pressed) out.pointer_pressed = true;
    } else if (auto* e = std::get_if<KeyEvent>(&event)) {
      const int k = code(e->key);
      if (e->pressed ? released_keys.contains(k) : pressed_keys.contains(k)) break;
      (e->pressed ? pressed_keys : released_keys).insert(k);
      if (k >= 0 && k < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[k] = e->pressed;
      out.typed = true;
    } else if (auto* e = std::get_if<ModifiersEvent>(&event)) {
      apply_modifiers(io, e->modifiers);
    } else if (auto* e = std::get_if<PointerMovedEvent>(&event)) {
      io.MousePos = ImVec2(e->x, e->y);
    } else if (auto* e = std::get_if<TextEvent>(&event)) {
      io.AddInputCharactersUTF8(e->text.c_str());
      out.typed = true;
    } else if (auto* e = std::get_if<WheelEvent>(&event)) {
      io.MouseWheel += e->dy;
      io.MouseWheelH += e->dx;
    } else if (auto* e = std::get_if<AccessActionEvent>(&event)) {
      out.access.push_back(*e);
    } else if (auto* e = std::get_if<FocusEvent>(&event)) {
      io.AddFocusEvent(e->focused);
    }
  }
  out.carried.assign(std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(i)),
                     std::make_move_iterator(events.end()));
  return out;
}

}  // namespace quillet::window::detail
