#include "window/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace quillet::window::ui {
namespace {

Rect item_rect() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return Rect{min.x, min.y, max.x, max.y};
}

LabelPainter& label_painter() {
  static LabelPainter painter;
  return painter;
}

// The label's width when the painter draws it, else nothing.
std::optional<float> painted_width(std::string_view label) {
  const LabelPainter& painter = label_painter();
  if (!painter.measure || !painter.paint) return std::nullopt;
  return painter.measure(label);
}

}  // namespace

uint64_t widget_id(std::string_view id) { return ImGui::GetID(id.data(), id.data() + id.size()); }

void set_label_painter(LabelPainter painter) { label_painter() = std::move(painter); }

bool button(Context& context, std::string_view label, std::string_view id, const ButtonOptions& options) {
  const uint64_t node_id = widget_id(id);
  const std::string caption = std::string(label) + "###" + std::string(id);
  if (!options.enabled) ImGui::BeginDisabled();
  const bool selected = options.selected.value_or(false);
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  bool pressed = false;
  if (const auto width = painted_width(label)) {
    // The painter draws the label over a button of its size.
    const ImGuiStyle& style = ImGui::GetStyle();
    pressed = ImGui::Button(("###" + std::string(id)).c_str(),
                            ImVec2(*width + style.FramePadding.x * 2, ImGui::GetFrameHeight()));
    const ImVec2 min = ImGui::GetItemRectMin();
    label_painter().paint(context, label, min.x + style.FramePadding.x, min.y + style.FramePadding.y,
                          ImGui::GetColorU32(ImGuiCol_Text));
  } else {
    pressed = ImGui::Button(caption.c_str());
  }
  if (selected) ImGui::PopStyleColor();
  if (!options.enabled) ImGui::EndDisabled();
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  const bool requested = registry.take_click(node_id);
  AccessNode node;
  node.role = options.role;
  node.label = std::string(label);
  node.description = options.description;
  node.bounds = item_rect();
  node.disabled = !options.enabled;
  node.clickable = true;
  node.focusable = true;
  node.selected = options.selected;
  registry.record(node_id, std::move(node));
  if (!options.enabled) return false;
  if (pressed || requested) registry.set_focus(node_id);
  return pressed || requested;
}

void text(Context& context, std::string_view content, std::string_view id, Role role) {
  if (const auto width = painted_width(content)) {
    ImGui::Dummy(ImVec2(*width, ImGui::GetTextLineHeight()));
    const ImVec2 min = ImGui::GetItemRectMin();
    label_painter().paint(context, content, min.x, min.y, ImGui::GetColorU32(ImGuiCol_Text));
  } else {
    ImGui::TextUnformatted(content.data(), content.data() + content.size());
  }
  AccessNode node;
  node.role = role;
  node.label = std::string(content);
  node.bounds = item_rect();
  context.widgets().record(widget_id(id), std::move(node));
}

void image(Context& context, TextureId texture, float width, float height, std::string_view label,
           std::string_view id) {
  const uintptr_t handle = context.textures().handle(texture);
  ImGui::Image(reinterpret_cast<ImTextureID>(handle), ImVec2(width, height));
  AccessNode node;
  node.role = Role::Image;
  node.label = std::string(label);
  node.bounds = item_rect();
  context.widgets().record(widget_id(id), std::move(node));
}

}  // namespace quillet::window::ui

namespace quillet::window::ui {
namespace {

std::string caption_of(std::string_view label, std::string_view id) {
  return std::string(label) + "###" + std::string(id);
}

ImVec4 color_of(uint32_t rgba) {
  return ImVec4(static_cast<float>((rgba >> 24) & 0xff) / 255.0f, static_cast<float>((rgba >> 16) & 0xff) / 255.0f,
                static_cast<float>((rgba >> 8) & 0xff) / 255.0f, static_cast<float>(rgba & 0xff) / 255.0f);
}

// Characters of valid UTF-8: the bytes that start one.
size_t char_count(const char* text, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}

struct FieldEdit {
  std::string* text;
  size_t max_chars;
};

// Grows the string with the toolkit's buffer, and takes back the characters
// typed beyond the limit (those just before the cursor).
int field_callback(ImGuiInputTextCallbackData* data) {
  auto* edit = static_cast<FieldEdit*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    edit->text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = edit->text->data();
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    size_t count = char_count(data->Buf, static_cast<size_t>(data->BufTextLen));
    while (count > edit->max_chars && data->CursorPos > 0) {
      int start = data->CursorPos - 1;
      while (start > 0 && (static_cast<unsigned char>(data->Buf[start]) & 0xC0) == 0x80) --start;
      data->DeleteChars(start, data->CursorPos - start);
      --count;
    }
  }
  return 0;
}

// The toolkit's id of "###id": the registry records these widgets under it,
// so the widget the toolkit makes active is the node that has the focus.
uint64_t toolkit_id(std::string_view id) { return ImGui::GetID(("###" + std::string(id)).c_str()); }

AccessNode node_here(Role role, std::string_view label) {
  AccessNode node;
  node.role = role;
  node.label = std::string(label);
  node.bounds = item_rect();
  node.clickable = true;
  node.focusable = true;
  return node;
}

}  // namespace

void colored_text(Context& context, std::string_view content, std::string_view id, uint32_t rgba, Role role) {
  ImGui::PushStyleColor(ImGuiCol_Text, color_of(rgba));
  ImGui::TextUnformatted(content.data(), content.data() + content.size());
  ImGui::PopStyleColor();
  AccessNode node;
  node.role = role;
  node.label = std::string(content);
  node.bounds = item_rect();
  context.widgets().record(widget_id(id), std::move(node));
}

bool checkbox(Context& context, std::string_view label, std::string_view id, bool& value) {
  const uint64_t node_id = toolkit_id(id);
  bool changed = ImGui::Checkbox(caption_of(label, id).c_str(), &value);
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  if (registry.take_click(node_id)) {
    value = !value;
    changed = true;
  }
  AccessNode node = node_here(Role::CheckBox, label);
  node.toggled = value ? Toggled::True : Toggled::False;
  registry.record(node_id, std::move(node));
  if (changed) registry.set_focus(node_id);
  return changed;
}

bool choice(Context& context, std::string_view label, std::string_view id, bool selected) {
  const uint64_t node_id = toolkit_id(id);
  const ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  bool clicked = ImGui::Selectable(caption_of(label, id).c_str(), selected, 0, ImVec2(size.x, 0));
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  clicked = registry.take_click(node_id) || clicked;
  AccessNode node = node_here(Role::RadioButton, label);
  node.selected = selected;
  registry.record(node_id, std::move(node));
  if (clicked) registry.set_focus(node_id);
  return clicked;
}

bool begin_combo(Context& context, std::string_view label, std::string_view id, std::string_view text, float width) {
  const uint64_t node_id = toolkit_id(id);
  const std::string caption = "###" + std::string(id);
  WidgetRegistry& registry = context.widgets();
  if (registry.take_click(node_id)) {
    const ImGuiID popup = ImHashStr("##ComboPopup", 0, ImGui::GetID(caption.c_str()));
    if (!ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(popup);
  }
  (void)registry.take_focus(node_id);
  if (width > 0) ImGui::SetNextItemWidth(width);
  // The box's rectangle, taken before the list's window becomes current.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float box_width = width > 0 ? width : ImGui::CalcItemWidth();
  const std::string shown(text);
  const bool open = ImGui::BeginCombo(caption.c_str(), shown.c_str());
  AccessNode node;
  node.role = Role::ComboBox;
  node.label = std::string(label);
  node.value = shown;
  node.clickable = true;
  node.focusable = true;
  node.bounds = open ? Rect{at.x, at.y, at.x + box_width, at.y + ImGui::GetFrameHeight()} : item_rect();
  registry.record(node_id, std::move(node));
  return open;
}

bool combo_item(Context& context, std::string_view label, std::string_view id, bool selected) {
  const uint64_t node_id = toolkit_id(id);
  bool picked = ImGui::Selectable(caption_of(label, id).c_str(), selected, ImGuiSelectableFlags_DontClosePopups);
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  picked = registry.take_click(node_id) || picked;
  AccessNode node = node_here(Role::ListBoxOption, label);
  node.selected = selected;
  registry.record(node_id, std::move(node));
  return picked;
}

void end_combo() { ImGui::EndCombo(); }

void close_combo() { ImGui::CloseCurrentPopup(); }

TextFieldResponse text_field(Context& context, std::string_view label, std::string_view id, std::string& text,
                             size_t max_chars, float width) {
  const uint64_t node_id = toolkit_id(id);
  const std::string caption = "###" + std::string(id);
  WidgetRegistry& registry = context.widgets();
  const bool requested = registry.take_focus(node_id) | registry.take_click(node_id);
  if (requested) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(width > 0 ? width : -FLT_MIN);
  FieldEdit edit{&text, max_chars};
  TextFieldResponse response;
  response.changed =
      ImGui::InputText(caption.c_str(), text.data(), text.capacity() + 1,
                       ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit, field_callback, &edit);
  response.focused = ImGui::IsItemActive();
  AccessNode node = node_here(Role::TextInput, label);
  node.value = text;
  registry.record(node_id, std::move(node));
  if (response.focused) registry.set_focus(node_id);
  return response;
}

bool drag_number(Context& context, std::string_view label, std::string_view id, float& value, float speed, float low,
                 float high, const char* format) {
  const uint64_t node_id = toolkit_id(id);
  const std::string caption = "###" + std::string(id);
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  (void)registry.take_click(node_id);
  const bool changed =
      ImGui::DragFloat(caption.c_str(), &value, speed, low, high, format, ImGuiSliderFlags_AlwaysClamp);
  AccessNode node = node_here(Role::NumberInput, label);
  char shown[64];
  std::snprintf(shown, sizeof shown, format, static_cast<double>(value));
  node.value = std::string(shown);
  registry.record(node_id, std::move(node));
  return changed;
}

bool color_button(Context& context, std::string_view label, std::string_view id, std::array<uint8_t, 3>& rgb) {
  const uint64_t node_id = toolkit_id(id);
  const std::string caption = "###" + std::string(id);
  float values[3] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
  const bool changed = ImGui::ColorEdit3(
      caption.c_str(), values, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha);
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  (void)registry.take_click(node_id);
  AccessNode node = node_here(Role::ColorWell, label);
  registry.record(node_id, std::move(node));
  if (!changed) return false;
  const std::array<uint8_t, 3> before = rgb;
  for (int i = 0; i < 3; ++i) {
    rgb[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(std::clamp(values[i], 0.0f, 1.0f) * 255.0f));
  }
  return rgb != before;
}

bool click_area(Context& context, std::string_view label, std::string_view id, Rect rect, Role role,
                std::optional<bool> selected) {
  const ImGuiID imgui_id = ImGui::GetID(("###" + std::string(id)).c_str());
  const uint64_t node_id = imgui_id;
  const ImRect bb(ImVec2(rect.x0, rect.y0), ImVec2(rect.x1, rect.y1));
  bool clicked = false;
  // Added after the contents: widgets inside (a chip) keep their own clicks.
  if (ImGui::ItemAdd(bb, imgui_id)) {
    bool hovered = false, held = false;
    clicked = ImGui::ButtonBehavior(bb, imgui_id, &hovered, &held);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  WidgetRegistry& registry = context.widgets();
  (void)registry.take_focus(node_id);
  clicked = registry.take_click(node_id) || clicked;
  AccessNode node;
  node.role = role;
  node.label = std::string(label);
  node.bounds = rect;
  node.clickable = true;
  node.focusable = true;
  node.selected = selected;
  registry.record(node_id, std::move(node));
  if (clicked) registry.set_focus(node_id);
  return clicked;
}

}  // namespace quillet::window::ui
