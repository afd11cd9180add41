#pragma once
// Widget wrappers over the toolkit: each draws one widget and records it in
// the widget registry (id, role, label, value, rectangle, flags, actions),
// and honours click and focus requests aimed at its id. Call them between
// the framework's frame start and end, on the interface thread.

#include <array>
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

// A line of text in a colour (straight RGBA, 0–255 each).
void colored_text(Context& context, std::string_view text, std::string_view id, uint32_t rgba,
                  Role role = Role::Label);

// A check box; true when a click changed `value` in this frame.
bool checkbox(Context& context, std::string_view label, std::string_view id, bool& value);

// A selectable button of a group of choices: shown selected or not, sized to
// its text. True when it was clicked.
bool choice(Context& context, std::string_view label, std::string_view id, bool selected);

// A drop-down box showing `text`, `width` points wide (0: the toolkit's
// default). A click request opens its list. True while the list is open:
// then add its items with combo_item and close it with end_combo.
bool begin_combo(Context& context, std::string_view label, std::string_view id, std::string_view text,
                 float width = 0);
// One item of an open list; true when it was picked. The list stays open
// until close_combo (a refused choice leaves it open).
bool combo_item(Context& context, std::string_view label, std::string_view id, bool selected);
void close_combo();
void end_combo();

// A single-line text field editing `text` in place, at most `max_chars`
// characters (Unicode characters, not bytes); `width` in points (0: the
// rest of the row). A click or focus request gives it the keyboard.
struct TextFieldResponse {
  bool changed = false;  // the text changed in this frame
  bool focused = false;  // it has the keyboard
};
TextFieldResponse text_field(Context& context, std::string_view label, std::string_view id, std::string& text,
                             size_t max_chars, float width = 0);

// A number field changed by dragging (`speed` per point) or typing, kept
// between `low` and `high`, shown with `format` (printf style). True when it
// changed.
bool drag_number(Context& context, std::string_view label, std::string_view id, float& value, float speed, float low,
                 float high, const char* format);

// A colour swatch opening the toolkit's picker for an opaque RGB colour.
// True when the colour changed.
bool color_button(Context& context, std::string_view label, std::string_view id, std::array<uint8_t, 3>& rgb);

// A whole rectangle that takes clicks, recorded as one widget (a card).
// The caller paints it; true when it was clicked (pointer or request).
bool click_area(Context& context, std::string_view label, std::string_view id, Rect rect, Role role = Role::Button,
                std::optional<bool> selected = std::nullopt);

}  // namespace quillet::window::ui
