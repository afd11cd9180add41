#pragma once
// Widget wrappers over the toolkit: each draws one widget and records it in
// the widget registry (id, role, label, value, rectangle, flags, actions),
// and honours click and focus requests aimed at its id. Call them between
// the framework's frame start and end, on the interface thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window/context.hpp"

namespace quillet::window::ui {

struct ButtonOptions {
  Role role = Role::Button;
  bool enabled = true;
  std::optional<bool> selected;
  std::optional<std::string> description;
};

// A push button with a visible label; `id` keeps it apart from widgets of
// the same label. True when it was pressed by the pointer, by the keyboard
// or by a click request.
bool button(Context& context, std::string_view label, std::string_view id, const ButtonOptions& options = {});

// A line of text, recorded with its role (Label, Status, …).
void text(Context& context, std::string_view text, std::string_view id, Role role = Role::Label);

// A texture drawn at its size in points at the cursor; recorded as an image.
void image(Context& context, TextureId texture, float width, float height, std::string_view label, std::string_view id);

// The registry id of a widget id text within the current toolkit scope.
uint64_t widget_id(std::string_view id);

// Labels the toolkit can't draw itself (complex scripts need shaping). The
// interface installs a painter: `measure` gives a label's width in points
// when the painter takes it, and `paint` draws it with its top-left corner
// at (x, y) in the toolkit's packed colour. Buttons and text lines ask it
// first.
struct LabelPainter {
  std::function<std::optional<float>(std::string_view label)> measure;
  std::function<void(Context& context, std::string_view label, float x, float y, uint32_t color)> paint;
};
void set_label_painter(LabelPainter painter);

}  // namespace quillet::window::ui
