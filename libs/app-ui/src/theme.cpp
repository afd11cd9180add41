#include "app-ui/theme.hpp"

#include <gio/gio.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "window/context.hpp"

namespace quillet::ui {
namespace {

constexpr Rgba opaque(uint8_t r, uint8_t g, uint8_t b) { return Rgba{r, g, b, 255}; }

constexpr Palette kLight{{{
                             opaque(233, 233, 235),  // 0
                             opaque(255, 255, 255),  // 1
                             opaque(255, 255, 255),  // 2
                             opaque(241, 241, 243),  // 3
                             opaque(255, 255, 255),  // 4
                             opaque(218, 218, 222),  // 5
                             opaque(232, 232, 235),  // 6
                             opaque(34, 34, 38),     // 7
                             opaque(94, 94, 102),    // 8
                             opaque(107, 107, 115),  // 9
                             opaque(68, 68, 75),     // 10
                             opaque(240, 240, 243),  // 11
                             opaque(228, 228, 233),  // 12
                             opaque(230, 238, 253),  // 13
                             opaque(27, 99, 224),    // 14
                             opaque(23, 85, 196),    // 15
                             opaque(227, 236, 253),  // 16
                             opaque(255, 255, 255),  // 17
                             opaque(27, 99, 224),    // 18
                             Rgba{0, 0, 0, 34},      // 19
                         }},
                         6,
                         false};

constexpr Palette kDark{{{
                            opaque(27, 27, 30),     // 0
                            opaque(38, 38, 42),     // 1
                            opaque(38, 38, 42),     // 2
                            opaque(25, 25, 28),     // 3
                            opaque(46, 46, 51),     // 4
                            opaque(60, 60, 67),     // 5
                            opaque(51, 51, 57),     // 6
                            opaque(236, 236, 239),  // 7
                            opaque(174, 174, 182),  // 8
                            opaque(151, 151, 158),  // 9
                            opaque(212, 212, 218),  // 10
                            opaque(52, 52, 58),     // 11
                            opaque(62, 62, 69),     // 12
                            opaque(35, 58, 99),     // 13
                            opaque(75, 139, 245),   // 14
                            opaque(140, 182, 250),  // 15
                            opaque(36, 54, 87),     // 16
                            opaque(30, 30, 34),     // 17
                            opaque(61, 125, 238),   // 18
                            Rgba{0, 0, 0, 120},     // 19
                        }},
                        6,
                        true};

// What apply_visuals keeps in the context: the palette and the layout
// direction of the interface language.
struct ThemeMemory {
  Palette palette = kLight;
  bool right_to_left = false;
};

constexpr std::string_view kMemorySlot = "app-ui.theme";
constexpr std::string_view kAnimationSlot = "app-ui.theme.animation";

ThemeMemory& memory(window::Context& context) {
  std::shared_ptr<void>& slot = context.slot(kMemorySlot);
  if (!slot) slot = std::make_shared<ThemeMemory>();
  return *static_cast<ThemeMemory*>(slot.get());
}

const ThemeMemory* memory_if_any(const window::Context& context) {
  // slot() is not const: look through a const_cast without creating it.
  auto& mutable_context = const_cast<window::Context&>(context);
  std::shared_ptr<void>& slot = mutable_context.slot(kMemorySlot);
  return slot ? static_cast<const ThemeMemory*>(slot.get()) : nullptr;
}

ImVec4 vec(Rgba colour) {
  const auto f = straight_floats(colour);
  return ImVec4(f[0], f[1], f[2], f[3]);
}

ImVec4 transparent() { return ImVec4(0, 0, 0, 0); }

// The toolkit's colours, spacing and rounding for one palette.
void install_style(const Palette& p, bool right_to_left) {
  ImGuiStyle style;
  if (p.dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = vec(p[7]);
  c[ImGuiCol_TextDisabled] = vec(p[9]);
  c[ImGuiCol_WindowBg] = vec(p[1]);  // the program's full-window panels
  c[ImGuiCol_ChildBg] = transparent();
  c[ImGuiCol_PopupBg] = vec(p[4]);  // floating windows, menus
  c[ImGuiCol_Border] = vec(p[5]);
  c[ImGuiCol_BorderShadow] = transparent();
  c[ImGuiCol_FrameBg] = vec(p[17]);  // text fields and similar wells
  c[ImGuiCol_FrameBgHovered] = vec(p[11]);
  c[ImGuiCol_FrameBgActive] = vec(p[12]);
  c[ImGuiCol_TitleBg] = vec(p[0]);
  c[ImGuiCol_TitleBgActive] = vec(p[0]);
  c[ImGuiCol_TitleBgCollapsed] = vec(p[0]);
  c[ImGuiCol_MenuBarBg] = vec(p[1]);
  c[ImGuiCol_ScrollbarBg] = transparent();
  c[ImGuiCol_ScrollbarGrab] = vec(p[5]);
  c[ImGuiCol_ScrollbarGrabHovered] = vec(p[9]);
  c[ImGuiCol_ScrollbarGrabActive] = vec(p[8]);
  c[ImGuiCol_CheckMark] = vec(p[14]);
  c[ImGuiCol_SliderGrab] = vec(p[14]);
  c[ImGuiCol_SliderGrabActive] = vec(p[15]);
  // Inactive buttons have no fill of their own; hover and press show it.
  c[ImGuiCol_Button] = transparent();
  c[ImGuiCol_ButtonHovered] = vec(p[11]);
  c[ImGuiCol_ButtonActive] = vec(p[12]);
  c[ImGuiCol_Header] = vec(p[16]);  // selection
  c[ImGuiCol_HeaderHovered] = vec(p[11]);
  c[ImGuiCol_HeaderActive] = vec(p[12]);
  c[ImGuiCol_Separator] = vec(p[6]);
  c[ImGuiCol_SeparatorHovered] = vec(p[14]);
  c[ImGuiCol_SeparatorActive] = vec(p[14]);
  c[ImGuiCol_ResizeGrip] = transparent();
  c[ImGuiCol_ResizeGripHovered] = vec(p[11]);
  c[ImGuiCol_ResizeGripActive] = vec(p[12]);
  c[ImGuiCol_Tab] = vec(p[0]);
  c[ImGuiCol_TabHovered] = vec(p[11]);
  c[ImGuiCol_TabActive] = vec(p[1]);
  c[ImGuiCol_TabUnfocused] = vec(p[0]);
  c[ImGuiCol_TabUnfocusedActive] = vec(p[1]);
  c[ImGuiCol_TableHeaderBg] = vec(p[3]);
  c[ImGuiCol_TableBorderStrong] = vec(p[5]);
  c[ImGuiCol_TableBorderLight] = vec(p[6]);
  c[ImGuiCol_TableRowBg] = transparent();
  c[ImGuiCol_TableRowBgAlt] = vec(p[11]);
  c[ImGuiCol_TextSelectedBg] = vec(p[16]);
  c[ImGuiCol_DragDropTarget] = vec(p[14]);
  c[ImGuiCol_NavHighlight] = vec(p[14]);
  c[ImGuiCol_NavWindowingHighlight] = vec(p[14]);
  c[ImGuiCol_NavWindowingDimBg] = vec(p[19]);
  // A modal dialog leaves the window behind it as it is: a dimming layer
  // over the whole window is one more blend of every pixel in each frame,
  // which a software painter (llvmpipe) pays for in full.
  c[ImGuiCol_ModalWindowDimBg] = transparent();

  // Rounding: widgets 6, windows 10, menus and popups 8.
  style.FrameRounding = p.corner_radius;
  style.GrabRounding = p.corner_radius;
  style.TabRounding = p.corner_radius;
  style.ChildRounding = p.corner_radius;
  style.ScrollbarRounding = p.corner_radius;
  style.WindowRounding = 10;
  style.PopupRounding = 8;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 0;
  // Spacing: items 8 × 6, button padding 10 × 5, window margin 6, indent 8,
  // inner spacing 3, disabled widgets at 35 % opacity.
  style.ItemSpacing = ImVec2(8, 6);
  style.FramePadding = ImVec2(10, 5);
  style.WindowPadding = ImVec2(6, 6);
  style.IndentSpacing = 8;
  style.ItemInnerSpacing = ImVec2(3, 3);
  style.DisabledAlpha = 0.35f;
  style.ScrollbarSize = 8;
  style.AntiAliasedLines = true;
  style.AntiAliasedFill = true;
  // The toolkit lays out left to right only; the mark is kept for our own
  // widgets (see right_to_left).
  (void)right_to_left;
  ImGui::GetStyle() = style;
}

}  // namespace

std::string_view theme_name(EffectiveTheme theme) { return theme == EffectiveTheme::Dark ? "Dark" : "Light"; }

std::array<float, 4> straight_floats(Rgba colour) {
  if (colour.a == 0) return {0, 0, 0, 0};
  const float a = colour.a / 255.0f;
  auto channel = [&](uint8_t v) { return std::min(1.0f, (v / 255.0f) / a); };
  return {channel(colour.r), channel(colour.g), channel(colour.b), a};
}

uint32_t straight(Rgba colour) {
  if (colour.a == 0) return 0;
  auto channel = [&](uint8_t v) -> uint32_t {
    return static_cast<uint32_t>(std::min(255L, std::lround(v * 255.0 / colour.a)));
  };
  return channel(colour.r) | channel(colour.g) << 8 | channel(colour.b) << 16 | uint32_t{colour.a} << 24;
}

const Palette& light_palette() { return kLight; }
const Palette& dark_palette() { return kDark; }
const Palette& palette_for(EffectiveTheme theme) { return theme == EffectiveTheme::Dark ? kDark : kLight; }

ThemeColors theme_colors(const Palette& p) {
  ThemeColors colours;
  colours.text = p[7];
  colours.text_weak = p[8];
  colours.card_fill = p[4];
  colours.card_border = p[5];
  colours.card_border_selected = p[14];
  colours.box_fill = p[11];
  colours.accent = p[14];
  colours.hover_fill = p[11];
  colours.pressed_fill = p[12];
  colours.marker = p[14];
  return colours;
}

EffectiveTheme resolve_theme(ThemePreference preference, std::optional<EffectiveTheme> system) {
  switch (preference) {
    case ThemePreference::Dark:
      return EffectiveTheme::Dark;
    case ThemePreference::Light:
      return EffectiveTheme::Light;
    case ThemePreference::System:
      break;
  }
  return system.value_or(EffectiveTheme::Light);
}

void apply_visuals(window::Context& context, bool dark) {
  ThemeMemory& kept = memory(context);
  kept.palette = dark ? kDark : kLight;
  kept.right_to_left = i18n::current_language().rtl;
  if (ImGui::GetCurrentContext() != nullptr) install_style(kept.palette, kept.right_to_left);
}

namespace theme {

void apply_visuals(window::Context& context, EffectiveTheme theme) {
  ui::apply_visuals(context, theme == EffectiveTheme::Dark);
}

const Palette& palette(const window::Context& context) {
  const ThemeMemory* kept = memory_if_any(context);
  return kept ? kept->palette : kLight;
}

ThemeColors colors(const window::Context& context) { return theme_colors(palette(context)); }

bool right_to_left(const window::Context& context) {
  const ThemeMemory* kept = memory_if_any(context);
  return kept && kept->right_to_left;
}

void set_right_to_left(window::Context& context, bool value) { memory(context).right_to_left = value; }

void finish_frame() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return;
  // This frame's hovered widget only (IsAnyItemHovered also counts the last frame's).
  if (g->HoveredId != 0 && ImGui::GetMouseCursor() == ImGuiMouseCursor_Arrow)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

std::optional<EffectiveTheme> system_theme() {
  static constexpr const char* kSchema = "org.gnome.desktop.interface";
  static constexpr const char* kKey = "color-scheme";
  // Deliver the settings back end's pending change notices first, so a
  // scheme changed by another process is seen.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  // g_settings_new aborts the process on a missing schema: look it up first.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return std::nullopt;
  std::optional<EffectiveTheme> result;
  if (g_settings_schema_has_key(schema, kKey)) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, kKey);
    const std::string scheme = value ? value : "";
    g_free(value);
    g_object_unref(settings);
    if (scheme == "prefer-dark")
      result = EffectiveTheme::Dark;
    else if (scheme == "prefer-light" || scheme == "default")
      result = EffectiveTheme::Light;
  }
  g_settings_schema_unref(schema);
  return result;
}

namespace {

// One eased value between frames.
struct Animated {
  float value = 0;       // where it was at `since`
  float target = 0;      // where it is going
  double since = 0;      // when it set out
  float start_from = 0;  // value when it set out
};

struct AnimationStore {
  std::unordered_map<uint64_t, Animated> values;
};

constexpr uint64_t kHoverSalt = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kPressSalt = 0xc2b2ae3d27d4eb4full;

float ease_out(float t) { return t * (2 - t); }

float step(AnimationStore& store, uint64_t key, float target, double now, double duration) {
  auto [it, fresh] = store.values.try_emplace(key);
  Animated& a = it->second;
  if (fresh || duration <= 0) {
    a = Animated{target, target, now, target};
    return target;
  }
  if (a.target != target) {
    a.start_from = a.value;
    a.target = target;
    a.since = now;
  }
  const double elapsed = std::max(0.0, now - a.since);
  const float t = static_cast<float>(std::min(1.0, elapsed / duration));
  a.value = a.start_from + (a.target - a.start_from) * ease_out(t);
  return a.value;
}

}  // namespace

Interaction interaction_animation(window::Context& context, uint64_t widget_id, bool hovered, bool pressed,
                                  double now, bool animate) {
  std::shared_ptr<void>& slot = context.slot(kAnimationSlot);
  if (!slot) slot = std::make_shared<AnimationStore>();
  auto& store = *static_cast<AnimationStore*>(slot.get());
  const double hover_duration = animate ? 0.12 : 0, press_duration = animate ? 0.06 : 0;
  Interaction out;
  out.hover = step(store, widget_id ^ kHoverSalt, hovered || pressed ? 1.0f : 0.0f, now, hover_duration);
  out.press = step(store, widget_id ^ kPressSalt, pressed ? 1.0f : 0.0f, now, press_duration);
  return out;
}

}  // namespace theme

}  // namespace quillet::ui
