// The dialogs hub: the open dialog as a modal window over the workspace.
// Only Preferences has a frame here so far.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/preferences.hpp"
#include "app-ui/theme.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

constexpr float kPreferencesWidth = 760;
constexpr float kFooterGap = 10;

// The dialog's footer: its buttons at the right edge. The index of the
// button pressed, if any.
std::optional<size_t> dialog_footer(window::Context& context, std::initializer_list<std::string_view> buttons) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = 0;
  for (std::string_view b : buttons) {
    width += ImGui::CalcTextSize(b.data(), b.data() + b.size()).x + 2 * style.FramePadding.x + 24;
  }
  width += style.ItemSpacing.x * static_cast<float>(buttons.size() - 1);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  std::optional<size_t> pressed;
  size_t i = 0;
  for (std::string_view b : buttons) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x + 12, style.FramePadding.y + 2));
    window::ui::ButtonOptions options;
    options.role = i == 0 ? window::Role::DefaultButton : window::Role::Button;
    if (window::ui::button(context, b, "dialog-footer:" + std::string(b), options)) pressed = i;
    ImGui::PopStyleVar();
    ++i;
  }
  return pressed;
}

constexpr const char* kPreferencesPopup = "###dialog-preferences";

void show_preferences_frame(App& app, window::Context& context) {
  const auto [screen_w, screen_h] = context.screen_size();
  const std::string title(i18n::tr("Preferences"));
  const std::string name = title + kPreferencesPopup;
  if (!ImGui::IsPopupOpen(name.c_str())) ImGui::OpenPopup(name.c_str());
  ImGui::SetNextWindowPos(ImVec2(screen_w / 2, screen_h / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(kPreferencesWidth, std::max(320.0f, screen_w - 40)), 0));
  bool open = true;
  if (!ImGui::BeginPopupModal(name.c_str(), &open,
                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoResize)) {
    return;
  }
  window::AccessNode frame;
  frame.role = window::Role::Dialog;
  frame.label = title;
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  frame.bounds = window::Rect{at.x, at.y, at.x + size.x, at.y + size.y};
  context.widgets().begin_container(window::ui::widget_id("dialog:preferences"), frame);

  // The scroll area is exactly the viewport tall while the content is
  // taller; the content's height is last frame's.
  const float viewport = preferences_viewport(screen_h);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID content_key = ImGui::GetID("preferences-content-height");
  const float content = storage->GetFloat(content_key, viewport);
  ImGui::BeginChild("preferences-scroll", ImVec2(0, std::min(viewport, content)), false);
  app.show_preferences(context, theme::colors(context));
  storage->SetFloat(content_key, std::ceil(ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y));
  ImGui::EndChild();

  ImGui::Dummy(ImVec2(0, kFooterGap));
  const bool ok = dialog_footer(context, {i18n::tr("OK")}).has_value();
  const bool escape = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
                      !ImGui::IsAnyItemActive();
  context.widgets().end_container();
  if (ok || escape || !open) {
    app.dialog.reset();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

float preferences_viewport(float content_height) {
  const float h = content_height - kPreferencesChrome;
  return std::isfinite(h) ? std::max(kMinPreferencesViewport, h) : kMinPreferencesViewport;
}

void show_dialogs(App& app, window::Context& context) {
  if (app.dialog && *app.dialog == kPreferencesDialog) {
    show_preferences_frame(app, context);
  } else if (ImGui::IsPopupOpen(kPreferencesPopup)) {
    // Closed by a command rather than by its own buttons.
    ImGui::ClosePopupToLevel(0, true);
  }
}

}  // namespace quillet::ui
