// The "Appearance" section: the theme preference box and the two theme
// cards with their miniatures, and the commands that open Preferences and
// switch the theme. Both the box and the cards run the theme commands, so
// the dialog, the menus and the palette share one path.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/preferences.hpp"
#include "preferences_parts.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

// The miniatures keep their own theme's colours whatever is in effect.
constexpr PreviewColors kLightPreview = {
    .window = 0xffffffff,
    .strip = 0xe9e9ebff,
    .caption = 0x222226ff,
    .button = 0x44444bff,
    .accent = 0x1b63e0ff,
    .control = 0x44444bff,
    .thumbnail = 0xdadadeff,
    .current = 0xe3ecfdff,
    .heading = 0x222226ff,
    .lines = 0x5e5e66ff,
    .page_area = 0xf1f1f3ff,
    .shadow = 0x00000022,
    .page = 0xffffffff,
    .page_heading = 0x303030ff,
    .page_text = 0x606060ff,
};
constexpr PreviewColors kDarkPreview = {
    .window = 0x26262aff,
    .strip = 0x1b1b1eff,
    .caption = 0xececefff,
    .button = 0xd4d4daff,
    .accent = 0x4b8bf5ff,
    .control = 0xd4d4daff,
    .thumbnail = 0x3c3c43ff,
    .current = 0x243657ff,
    .heading = 0xececefff,
    .lines = 0xaeaeb6ff,
    .page_area = 0x19191cff,
    .shadow = 0x00000078,
    .page = 0xffffffff,
    .page_heading = 0x303030ff,
    .page_text = 0x606060ff,
};

constexpr float kCardMargin = 8;
constexpr float kCardRadius = 6;

ImU32 im(uint32_t rgba) {
  return IM_COL32((rgba >> 24) & 0xff, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff, rgba & 0xff);
}

void fill(ImDrawList* draw, float x0, float y0, float x1, float y1, uint32_t color, float radius = 0) {
  draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), im(color), radius);
}

std::string_view preference_name(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::System:
      return i18n::tr_noop("Use system setting");
    case ThemePreference::Light:
      return i18n::tr_noop("Light");
    case ThemePreference::Dark:
      return i18n::tr_noop("Dark");
  }
  return i18n::tr_noop("Use system setting");
}

std::string_view preference_command(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::System:
      return "view.theme.system";
    case ThemePreference::Light:
      return "view.theme.light";
    case ThemePreference::Dark:
      return "view.theme.dark";
  }
  return "view.theme.system";
}

// One card: a framed box with the title (and "Active"), the miniature and
// the chip. True when the card or its chip was clicked.
bool theme_card(window::Context& context, const ThemeColors& colors, std::string_view title, std::string_view id,
                bool dark, bool selected, std::string_view chip, float width, float& bottom) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(top_left.x + kCardMargin, top_left.y + kCardMargin));
  ImGui::BeginGroup();
  ImGui::PushID(id.data(), id.data() + id.size());
  // Header: the title, and "Active" on the selected card.
  prefs::semibold_text(context, title, std::string(id) + ":title", 12.5f, prefs::rgba(colors.text));
  if (selected) {
    ImGui::SameLine();
    window::ui::colored_text(context, i18n::tr("Active"), std::string(id) + ":active", prefs::rgba(colors.accent));
  }
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
  const float inner = width - 2 * kCardMargin;
  const ImVec2 mini = ImGui::GetCursorScreenPos();
  paint_theme_miniature(mini.x, mini.y, inner, dark);
  ImGui::Dummy(ImVec2(inner, kPreviewHeight));
  window::AccessNode picture;
  picture.role = window::Role::Image;
  picture.label = std::string(title);
  picture.bounds = window::Rect{mini.x, mini.y, mini.x + inner, mini.y + kPreviewHeight};
  context.widgets().record(window::ui::widget_id(std::string(id) + ":miniature"), std::move(picture));
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
  // The chip: the card's one variant, always shown selected.
  const bool chip_clicked = window::ui::choice(context, chip, std::string(id) + ":chip", true);
  ImGui::PopID();
  ImGui::EndGroup();
  const ImVec2 content_max = ImGui::GetItemRectMax();
  const window::Rect card{top_left.x, top_left.y, top_left.x + width, content_max.y + kCardMargin};
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(ImVec2(card.x0, card.y0), ImVec2(card.x1, card.y1), straight(colors.card_fill), kCardRadius);
  draw->AddRect(ImVec2(card.x0 + 0.5f, card.y0 + 0.5f), ImVec2(card.x1 - 0.5f, card.y1 - 0.5f),
                straight(selected ? colors.card_border_selected : colors.card_border), kCardRadius, 0, 1);
  draw->ChannelsMerge();
  const bool card_clicked =
      window::ui::click_area(context, title, std::string(id) + ":card", card, window::Role::Button, selected);
  bottom = card.y1;
  return chip_clicked || card_clicked;
}

}  // namespace

const PreviewColors& preview_colors(bool dark) { return dark ? kDarkPreview : kLightPreview; }

void paint_theme_miniature(float x0, float y0, float w, bool dark) {
  const PreviewColors& c = preview_colors(dark);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float h = kPreviewHeight, x1 = x0 + w, y1 = y0 + h;
  fill(draw, x0, y0, x1, y1, c.window, 3);
  // Title strip with a tab, its caption and a window button.
  fill(draw, x0, y0, x1, y0 + 12, c.strip);
  fill(draw, x0 + 6, y0 + 3, x0 + 42, y0 + 12, c.window, 2);
  fill(draw, x0 + 9, y0 + 6, x0 + 29, y0 + 8, c.caption, 1);
  draw->AddCircleFilled(ImVec2(x1 - 7, y0 + 6), 2.5f, im(c.button));
  // Toolbar with eight icons, the first in the accent colour.
  fill(draw, x0, y0 + 12, x1, y0 + 24, c.window);
  for (int i = 0; i < 8; ++i) {
    const float x = x0 + 8 + 9.0f * static_cast<float>(i);
    fill(draw, x, y0 + 15.5f, x + 5, y0 + 20.5f, i == 0 ? c.accent : c.control, 1);
  }
  // Left panel with three thumbnails, the second current.
  const float left_w = std::round(0.16f * w);
  fill(draw, x0, y0 + 25, x0 + left_w, y1, c.window);
  const float thumb_x = x0 + left_w / 4, thumb_w = left_w / 2;
  fill(draw, thumb_x - 2, y0 + 31 + 26 - 2, thumb_x + thumb_w + 2, y0 + 31 + 26 + 20 + 2, c.current, 2);
  for (int i = 0; i < 3; ++i) {
    const float y = y0 + 31 + 26.0f * static_cast<float>(i);
    draw->AddRect(ImVec2(thumb_x, y), ImVec2(thumb_x + thumb_w, y + 20), im(c.thumbnail), 1, 0, 0.5f);
  }
  // Right panel with a heading and four lines.
  const float right_w = std::round(0.22f * w), right_x = x1 - right_w;
  fill(draw, right_x, y0 + 25, x1, y1, c.window);
  fill(draw, right_x + 5, y0 + 25 + 5, right_x + 5 + right_w / 2, y0 + 25 + 7.5f, c.heading);
  for (int i = 0; i < 4; ++i) {
    const float y = y0 + 25 + 14 + 8.0f * static_cast<float>(i);
    fill(draw, right_x + 5, y, right_x + 5 + 0.7f * right_w, y + 2, c.lines);
  }
  // The page area with a page, its shadow, heading and text.
  const float area_x0 = x0 + left_w, area_x1 = right_x, area_y0 = y0 + 25;
  fill(draw, area_x0, area_y0, area_x1, y1, c.page_area);
  const float page_h = (y1 - area_y0) - 10, page_w = 0.77f * page_h;
  const float px = area_x0 + ((area_x1 - area_x0) - page_w) / 2, py = area_y0 + ((y1 - area_y0) - page_h) / 2;
  fill(draw, px + 1, py + 1, px + page_w + 1, py + page_h + 1, c.shadow, 1);
  fill(draw, px, py, px + page_w, py + page_h, c.page, 1);
  fill(draw, px + 6, py + 7, px + 6 + page_w / 2, py + 10, c.page_heading, 1);
  for (int i = 0; i < 8; ++i) {
    const float y = py + 15 + 6.0f * static_cast<float>(i);
    const float bar = (i == 3 || i == 7 ? 0.45f : 0.8f) * page_w - 6;
    fill(draw, px + 6, y, px + 6 + bar, y + 1.5f, c.page_text);
  }
}

bool run_preferences_command(App& app, std::string_view id) {
  if (id == "app.preferences") {
    app.dialog = std::string(kPreferencesDialog);
  } else if (id == "view.theme.system") {
    app.apply_theme(ThemePreference::System);
  } else if (id == "view.theme.light") {
    app.apply_theme(ThemePreference::Light);
  } else if (id == "view.theme.dark") {
    app.apply_theme(ThemePreference::Dark);
  } else if (id == "view.theme") {
    app.apply_theme(app.theme == Theme::Dark ? ThemePreference::Light : ThemePreference::Dark);
  } else {
    return false;
  }
  return true;
}

namespace prefs {

void show_appearance(App& app, window::Context& context, const ThemeColors& colors) {
  section_gap();
  // "Appearance" as the name of the theme section, not of a look in general.
  heading(context, i18n::tr_ctx("theme", "Appearance"), "prefs:appearance", 13);
  const std::string_view mode_label = i18n::tr("Appearance mode");
  row_label(context, mode_label, "prefs:appearance-mode-label");
  ImGui::SameLine();
  if (window::ui::begin_combo(context, mode_label, "appearance-mode",
                              i18n::tr(preference_name(app.theme_preference)))) {
    for (ThemePreference p : {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark}) {
      if (window::ui::combo_item(context, i18n::tr(preference_name(p)),
                                 "appearance-mode:" + std::to_string(static_cast<int>(p)), app.theme_preference == p)) {
        app.run_command_guarded(preference_command(p));
        window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));

  const bool dark_in_effect = app.theme == Theme::Dark;
  // Two equal columns.
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float column = std::floor((ImGui::GetContentRegionAvail().x - gap) / 2);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float light_bottom = start.y, dark_bottom = start.y;
  if (theme_card(context, colors, i18n::tr("Light theme"), "theme-card:light", false, !dark_in_effect,
                 i18n::tr("Light gray"), column, light_bottom)) {
    app.run_command_guarded("view.theme.light");
  }
  ImGui::SetCursorScreenPos(ImVec2(start.x + column + gap, start.y));
  if (theme_card(context, colors, i18n::tr("Dark theme"), "theme-card:dark", true, dark_in_effect,
                 i18n::tr("Dark gray"), column, dark_bottom)) {
    app.run_command_guarded("view.theme.dark");
  }
  ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(light_bottom, dark_bottom)));
  ImGui::Dummy(ImVec2(2 * column + gap, 0));
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace prefs
}  // namespace quillet::ui
