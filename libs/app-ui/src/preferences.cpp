// The Preferences dialog's content, top to bottom. Every control edits its
// App field or engine option in place, in the frame of the click; nothing is
// copied when the dialog opens and nothing is restored when it closes.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/preferences.hpp"
#include "engine/session.hpp"
#include "preferences_parts.hpp"
#include "window/ui.hpp"

namespace quillet::ui {
namespace {

constexpr float kBaseFontSize = 13;

uint32_t rgba_of(const ImVec4& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c.x) << 24 | byte(c.y) << 16 | byte(c.z) << 8 | byte(c.w);
}

// The interface languages the box offers, in this order.
constexpr std::string_view kInterfaceChoices[] = {"vi", "en", "zh-hans"};

struct LanguageNames {
  std::string_view code, native, english;
};
constexpr LanguageNames kNames[] = {
    {"vi", "Ti\u1ebfng Vi\u1ec7t", "Vietnamese"},
    {"en", "English", "English"},
    {"zh-hans", "\u7b80\u4f53\u4e2d\u6587", "Chinese (Simplified)"},
};

// Whether the interface fonts hold a glyph for every character; ASCII is
// always there.
bool fonts_can_show(std::string_view text) {
  ImFont* font = ImGui::GetFont();
  for (const char* p = text.data(); p < text.data() + text.size();) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, text.data() + text.size());
    if (n <= 0) return false;
    p += n;
    if (c < 0x80) continue;
    if (font == nullptr || c > 0xFFFF || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) return false;
  }
  return true;
}

template <typename T>
void choice_buttons(window::Context& context, std::string_view id, T& value,
                    std::initializer_list<std::pair<std::string, T>> choices) {
  for (const auto& [text, v] : choices) {
    ImGui::SameLine();
    if (window::ui::choice(context, text, std::string(id) + ":" + text, value == v) && value != v) value = v;
  }
}

}  // namespace

int auto_percent(std::optional<float> pixels_per_point) {
  float s = pixels_per_point.value_or(1.0f);
  if (!std::isnormal(s) || s <= 0) s = 1;
  return static_cast<int>(std::clamp(std::round(s * 100.0f), 0.0f, 1000.0f));
}

namespace prefs {

Colors frame_colors() {
  const ImGuiStyle& style = ImGui::GetStyle();
  Colors c;
  c.weak_text = rgba_of(style.Colors[ImGuiCol_TextDisabled]);
  c.box_fill = rgba_of(style.Colors[ImGuiCol_FrameBg]);
  c.card_fill = rgba_of(style.Colors[ImGuiCol_ChildBg].w > 0 ? style.Colors[ImGuiCol_ChildBg]
                                                               : style.Colors[ImGuiCol_PopupBg]);
  c.card_border = rgba_of(style.Colors[ImGuiCol_Border]);
  c.selected_border = rgba_of(style.Colors[ImGuiCol_CheckMark]);
  c.strong_text = rgba_of(style.Colors[ImGuiCol_Text]);
  c.accent = rgba_of(style.Colors[ImGuiCol_CheckMark]);
  return c;
}

void heading(window::Context& context, std::string_view text, std::string_view id, float size) {
  ImGui::SetWindowFontScale(size / kBaseFontSize);
  window::ui::text(context, text, id, window::Role::Heading);
  ImGui::SetWindowFontScale(1);
}

void hint(window::Context& context, const Colors& colors, std::string_view text, std::string_view id) {
  ImGui::PushTextWrapPos(0);
  window::ui::colored_text(context, text, id, colors.weak_text);
  ImGui::PopTextWrapPos();
}

void row_label(window::Context& context, std::string_view text, std::string_view id) {
  ImGui::AlignTextToFramePadding();
  window::ui::text(context, text, id);
}

void section_gap() { ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y)); }

std::string language_name(std::string_view code) {
  for (const LanguageNames& names : kNames) {
    if (names.code == code) return std::string(fonts_can_show(names.native) ? names.native : names.english);
  }
  return std::string(code);
}

std::string interface_code(const App& app) {
  if (auto code = i18n::find_language(app.language)) return std::string(*code);
  return "en";
}

}  // namespace prefs

void App::show_preferences(window::Context& context) {
  using namespace prefs;
  const Colors colors = frame_colors();
  heading(context, i18n::tr("Preferences"), "prefs:heading", 18);

  // Interface language.
  const std::string language_label = i18n::tr("Application language (menus and tools)");
  row_label(context, language_label, "prefs:language-label");
  ImGui::SameLine();
  const std::string before = language;
  if (window::ui::begin_combo(context, language_label, "interface-language", language_name(interface_code(*this)))) {
    for (std::string_view code : kInterfaceChoices) {
      if (window::ui::combo_item(context, language_name(code), "interface-language:" + std::string(code),
                                 language == code)) {
        language = std::string(code);
        window::ui::close_combo();
      }
    }
    window::ui::end_combo();
  }
  if (language != before) context.request_repaint();
  hint(context, colors, i18n::tr("Choose Vietnamese, English or Simplified Chinese to translate the menus and tools."),
       "prefs:language-hint");

  // Tools panel side.
  row_label(context, i18n::tr("Tools panel side"), "prefs:tools-side-label");
  choice_buttons(context, "tools-side", side_panels.tools_side,
                 {{i18n::tr("Left"), ToolsSide::Left}, {i18n::tr("Right"), ToolsSide::Right}});

  show_appearance(*this, context, colors);

  // Documents and view.
  section_gap();
  heading(context, i18n::tr("Documents and view"), "prefs:documents", 13);
  row_label(context, i18n::tr("Default workspace mode"), "prefs:default-mode-label");
  choice_buttons(context, "default-mode", default_mode,
                 {{i18n::tr("All tools"), WorkspaceMode::AllTools},
                  {i18n::tr("Read"), WorkspaceMode::Read},
                  {i18n::tr("Edit"), WorkspaceMode::Edit},
                  {i18n::tr("Convert"), WorkspaceMode::Convert},
                  {i18n::tr("E-Sign"), WorkspaceMode::Sign}});
  hint(context, colors,
       i18n::tr("Used when opening PDFs. An explicit launch or control mode takes precedence for the session."),
       "prefs:default-mode-hint");
  window::ui::checkbox(context, i18n::tr("Reopen the files that were open when Quillet last closed"),
                       "prefs:reopen-last-session", reopen_last_session);
  row_label(context, i18n::tr("Animation effects"), "prefs:animation-label");
  choice_buttons(context, "animation-effects", animation_effects,
                 {{i18n::tr("Use system setting"), AnimationEffects::System},
                  {i18n::tr("On"), AnimationEffects::On},
                  {i18n::tr("Off"), AnimationEffects::Off}});

  show_dates(*this, context, colors);

  // JavaScript: the heading stays in English in every language.
  section_gap();
  heading(context, "JavaScript", "prefs:javascript", 13);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 box_top = ImGui::GetCursorScreenPos();
  const float box_width = ImGui::GetContentRegionAvail().x;
  constexpr float kBoxMargin = 10;
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(box_top.x + kBoxMargin, box_top.y + kBoxMargin));
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(box_top.x + box_width - kBoxMargin - ImGui::GetWindowPos().x);
  engine::Session& engine = documents.engine();
  bool enabled = !engine.scripts_off;
  if (window::ui::checkbox(context, i18n::tr("Enable Acrobat JavaScript"), "prefs:javascript-enabled", enabled)) {
    engine.scripts_off = !enabled;
  }
  window::ui::colored_text(context,
                           i18n::tr("Scripts run in a sandbox without file or network access. A script that asks to "
                                    "open a web page needs your permission first. With JavaScript off, Acrobat's "
                                    "standard format, validate and calculate functions still work."),
                           "prefs:javascript-hint", colors.weak_text);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const float box_bottom = ImGui::GetItemRectMax().y + kBoxMargin;
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(box_top, ImVec2(box_top.x + box_width, box_bottom),
                      IM_COL32((colors.box_fill >> 24) & 0xff, (colors.box_fill >> 16) & 0xff,
                               (colors.box_fill >> 8) & 0xff, colors.box_fill & 0xff),
                      6);
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(box_top.x, box_bottom));
  ImGui::Dummy(ImVec2(box_width, 0));
}

}  // namespace quillet::ui
