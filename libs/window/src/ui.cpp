#include "window/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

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
