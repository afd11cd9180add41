// The palettes, the look installed into the toolkit, the theme in effect and
// how it follows the desktop, and the hover and press animation.

#include <imgui.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/theme.hpp"
#include "window/context.hpp"

namespace {

using namespace quillet;
using ui::EffectiveTheme;
using ui::Rgba;
using ui::ThemePreference;

// A toolkit context for the test's lifetime, current while it lives.
struct ImGuiScope {
  ImGuiScope() : context(ImGui::CreateContext()) { ImGui::GetIO().IniFilename = nullptr; }
  ~ImGuiScope() { ImGui::DestroyContext(context); }
  ImGuiContext* context;
};

ImVec4 vec(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return ImVec4(r / 255.f, g / 255.f, b / 255.f, a / 255.f); }

void expect_colour(const ImVec4& got, const ImVec4& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6) << what;
  EXPECT_NEAR(got.w, want.w, 1e-6) << what;
}

TEST(Palette, EqualsTheTablesOfBothThemes) {
  struct Row {
    Rgba light, dark;
  };
  const Row rows[20] = {
      {{233, 233, 235, 255}, {27, 27, 30, 255}},    {{255, 255, 255, 255}, {38, 38, 42, 255}},
      {{255, 255, 255, 255}, {38, 38, 42, 255}},    {{241, 241, 243, 255}, {25, 25, 28, 255}},
      {{255, 255, 255, 255}, {46, 46, 51, 255}},    {{218, 218, 222, 255}, {60, 60, 67, 255}},
      {{232, 232, 235, 255}, {51, 51, 57, 255}},    {{34, 34, 38, 255}, {236, 236, 239, 255}},
      {{94, 94, 102, 255}, {174, 174, 182, 255}},   {{107, 107, 115, 255}, {151, 151, 158, 255}},
      {{68, 68, 75, 255}, {212, 212, 218, 255}},    {{240, 240, 243, 255}, {52, 52, 58, 255}},
      {{228, 228, 233, 255}, {62, 62, 69, 255}},    {{230, 238, 253, 255}, {35, 58, 99, 255}},
      {{27, 99, 224, 255}, {75, 139, 245, 255}},    {{23, 85, 196, 255}, {140, 182, 250, 255}},
      {{227, 236, 253, 255}, {36, 54, 87, 255}},    {{255, 255, 255, 255}, {30, 30, 34, 255}},
      {{27, 99, 224, 255}, {61, 125, 238, 255}},    {{0, 0, 0, 34}, {0, 0, 0, 120}},
  };
  const ui::Palette& light = ui::light_palette();
  const ui::Palette& dark = ui::dark_palette();
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(light[i], rows[i].light) << "colour " << i;
    EXPECT_EQ(dark[i], rows[i].dark) << "colour " << i;
  }
  EXPECT_FALSE(light.dark);
  EXPECT_TRUE(dark.dark);
  EXPECT_EQ(light.corner_radius, 6);
  EXPECT_EQ(dark.corner_radius, 6);
  EXPECT_EQ(&ui::palette_for(EffectiveTheme::Dark), &dark);
  EXPECT_EQ(&ui::palette_for(EffectiveTheme::Light), &light);
  // The named roles the document view reads.
  EXPECT_EQ(dark.border(), (Rgba{60, 60, 67, 255}));
  EXPECT_EQ(light.text_muted(), (Rgba{94, 94, 102, 255}));
  EXPECT_EQ(dark.hover_fill(), (Rgba{52, 52, 58, 255}));
  EXPECT_EQ(light.accent(), (Rgba{27, 99, 224, 255}));
  EXPECT_EQ(dark.accent_strong(), (Rgba{140, 182, 250, 255}));
  EXPECT_EQ(dark.accent_soft(), (Rgba{36, 54, 87, 255}));
  EXPECT_EQ(dark.shadow(), (Rgba{0, 0, 0, 120}));
}

TEST(Palette, TranslucentColoursReachTheToolkitWithStraightAlpha) {
  // Opaque colours pass unchanged, red in the low byte.
  EXPECT_EQ(ui::straight(Rgba{27, 99, 224, 255}), IM_COL32(27, 99, 224, 255));
  // Black shadows are the same either way.
  EXPECT_EQ(ui::straight(Rgba{0, 0, 0, 34}), IM_COL32(0, 0, 0, 34));
  // A premultiplied half-transparent blue: its channels double.
  EXPECT_EQ(ui::straight(Rgba{100, 110, 125, 128}), IM_COL32(199, 219, 249, 128));
  EXPECT_EQ(ui::straight(Rgba{0, 0, 0, 0}), 0u);
  const auto f = ui::straight_floats(Rgba{64, 0, 128, 128});
  EXPECT_NEAR(f[0], 0.5f, 1e-6);
  EXPECT_NEAR(f[2], 1.0f, 1e-6);
  EXPECT_NEAR(f[3], 128 / 255.f, 1e-6);
}

TEST(Palette, DialogColoursComeFromThePalette) {
  const ui::ThemeColors light = ui::theme_colors(ui::light_palette());
  EXPECT_EQ(light.card_fill, (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(light.card_border, (Rgba{218, 218, 222, 255}));
  EXPECT_EQ(light.text, (Rgba{34, 34, 38, 255}));
  EXPECT_EQ(light.text_weak, (Rgba{94, 94, 102, 255}));
  EXPECT_EQ(light.hover_fill, (Rgba{240, 240, 243, 255}));
  EXPECT_EQ(light.pressed_fill, (Rgba{228, 228, 233, 255}));
  const ui::ThemeColors dark = ui::theme_colors(ui::dark_palette());
  EXPECT_EQ(dark.text, (Rgba{236, 236, 239, 255}));
  EXPECT_EQ(dark.accent, (Rgba{75, 139, 245, 255}));
  EXPECT_EQ(dark.card_border_selected, dark.accent);
}

TEST(Theme, ResolvedFromPreferenceAndSystem) {
  struct Case {
    ThemePreference preference;
    std::optional<EffectiveTheme> system;
    EffectiveTheme want;
  };
  const Case cases[] = {
      {ThemePreference::System, EffectiveTheme::Dark, EffectiveTheme::Dark},
      {ThemePreference::System, EffectiveTheme::Light, EffectiveTheme::Light},
      {ThemePreference::System, std::nullopt, EffectiveTheme::Light},
      {ThemePreference::Light, EffectiveTheme::Dark, EffectiveTheme::Light},
      {ThemePreference::Light, std::nullopt, EffectiveTheme::Light},
      {ThemePreference::Dark, EffectiveTheme::Light, EffectiveTheme::Dark},
      {ThemePreference::Dark, std::nullopt, EffectiveTheme::Dark},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::resolve_theme(c.preference, c.system), c.want)
        << static_cast<int>(c.preference) << " " << (c.system ? static_cast<int>(*c.system) : -1);
  }
  EXPECT_EQ(ui::theme_name(EffectiveTheme::Light), "Light");
  EXPECT_EQ(ui::theme_name(EffectiveTheme::Dark), "Dark");
}

TEST(Visuals, InstallThePaletteAndTheToolkitStyle) {
  ImGuiScope imgui;
  window::Context context;
  // Nothing stored yet: the light palette.
  EXPECT_EQ(ui::theme::palette(context), ui::light_palette());

  ui::theme::apply_visuals(context, EffectiveTheme::Dark);
  EXPECT_TRUE(ui::theme::palette(context).dark);
  const ImGuiStyle& style = ImGui::GetStyle();
  expect_colour(style.Colors[ImGuiCol_Text], vec(236, 236, 239), "text");
  expect_colour(style.Colors[ImGuiCol_WindowBg], vec(38, 38, 42), "panel fill");
  expect_colour(style.Colors[ImGuiCol_PopupBg], vec(46, 46, 51), "window fill");
  expect_colour(style.Colors[ImGuiCol_Border], vec(60, 60, 67), "window stroke");
  expect_colour(style.Colors[ImGuiCol_FrameBg], vec(30, 30, 34), "field well");
  expect_colour(style.Colors[ImGuiCol_Button], vec(0, 0, 0, 0), "inactive button");
  expect_colour(style.Colors[ImGuiCol_ButtonHovered], vec(52, 52, 58), "hovered");
  expect_colour(style.Colors[ImGuiCol_ButtonActive], vec(62, 62, 69), "active");
  expect_colour(style.Colors[ImGuiCol_Header], vec(36, 54, 87), "selection");
  expect_colour(style.Colors[ImGuiCol_NavWindowingDimBg], vec(0, 0, 0, 120), "shadow");
  // Nothing dims the window behind a modal dialog.
  EXPECT_EQ(style.Colors[ImGuiCol_ModalWindowDimBg].w, 0.0f);
  EXPECT_EQ(style.FrameRounding, 6);
  EXPECT_EQ(style.WindowRounding, 10);
  EXPECT_EQ(style.PopupRounding, 8);
  EXPECT_EQ(style.ItemSpacing.x, 8);
  EXPECT_EQ(style.ItemSpacing.y, 6);
  EXPECT_EQ(style.FramePadding.x, 10);
  EXPECT_EQ(style.FramePadding.y, 5);

  // Switching back replaces the palette: colour 1 is white again.
  ui::apply_visuals(context, false);
  EXPECT_EQ(ui::theme::palette(context)[1], (Rgba{255, 255, 255, 255}));
  expect_colour(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], vec(255, 255, 255), "light panel fill");
  expect_colour(ImGui::GetStyle().Colors[ImGuiCol_Text], vec(34, 34, 38), "light text");
  EXPECT_EQ(ui::theme::colors(context), ui::theme_colors(ui::light_palette()));
}

TEST(Visuals, KeepTheRightToLeftMarkOfTheLanguageInBothThemes) {
  window::Context context;  // no toolkit context: only the memory changes
  EXPECT_FALSE(ui::theme::right_to_left(context));
  ui::i18n::set_current_language(*ui::i18n::language_by_code("ar"));
  ui::theme::apply_visuals(context, EffectiveTheme::Dark);
  EXPECT_TRUE(ui::theme::right_to_left(context));
  EXPECT_TRUE(ui::theme::palette(context).dark);
  ui::theme::apply_visuals(context, EffectiveTheme::Light);
  EXPECT_TRUE(ui::theme::right_to_left(context));
  ui::i18n::set_current_language(*ui::i18n::language_by_code("en"));
  ui::theme::apply_visuals(context, EffectiveTheme::Light);
  EXPECT_FALSE(ui::theme::right_to_left(context));
}

TEST(Visuals, PointingHandOverInteractiveWidgetsOnly) {
  ImGuiScope imgui;
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 300);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  auto frame = [&](ImVec2 pointer) {
    io.MousePos = pointer;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    ImGui::Button("Button", ImVec2(100, 30));
    ImGui::SetCursorScreenPos(ImVec2(20, 100));
    static char text[16] = "";
    ImGui::SetNextItemWidth(100);
    ImGui::InputText("##field", text, sizeof text);
    ImGui::End();
    ui::theme::finish_frame();
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    ImGui::EndFrame();
    return cursor;
  };
  for (int i = 0; i < 2; ++i) frame(ImVec2(50, 30));
  EXPECT_EQ(frame(ImVec2(50, 30)), ImGuiMouseCursor_Hand);
  EXPECT_EQ(frame(ImVec2(300, 250)), ImGuiMouseCursor_Arrow);  // nothing under the pointer
  frame(ImVec2(50, 108));
  EXPECT_EQ(frame(ImVec2(50, 108)), ImGuiMouseCursor_TextInput);  // a text field keeps its own
}

// The application object drives the theme: apply_theme, and every frame's
// logic step that follows the system.
class AppTheme : public ::testing::Test {
 protected:
  AppTheme() {
    app.clock = [this] { return now; };
    app.system_theme_probe = [this] { return system; };
  }
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  std::optional<EffectiveTheme> system;
  window::Context context;
  ui::App app;
};

TEST_F(AppTheme, DarkBeforeTheFirstFrameShowsOnTheFirstFrame) {
  system = EffectiveTheme::Light;
  app.apply_theme(ThemePreference::Dark);
  EXPECT_EQ(app.theme, EffectiveTheme::Dark);
  EXPECT_EQ(app.theme_preference, ThemePreference::Dark);
  EXPECT_FALSE(ui::theme::palette(context).dark);  // nothing installed yet
  app.logic(context);
  EXPECT_TRUE(ui::theme::palette(context).dark);
  // System before the first frame only records "not dark".
  ui::App other;
  other.system_theme_probe = [] { return std::optional{EffectiveTheme::Dark}; };
  other.apply_theme(ThemePreference::System);
  EXPECT_EQ(other.theme, EffectiveTheme::Light);
}

TEST_F(AppTheme, SystemPreferenceFollowsTheDesktop) {
  system = EffectiveTheme::Dark;
  app.logic(context);  // first frame: System with a dark desktop
  EXPECT_EQ(app.theme, EffectiveTheme::Dark);
  EXPECT_TRUE(ui::theme::palette(context).dark);

  // The desktop turns light: seen at the next poll, applied in that frame.
  system = EffectiveTheme::Light;
  now += std::chrono::milliseconds(500);
  app.logic(context);
  EXPECT_EQ(app.theme, EffectiveTheme::Dark);
  now += std::chrono::milliseconds(600);
  app.logic(context);
  EXPECT_EQ(app.theme, EffectiveTheme::Light);
  EXPECT_FALSE(ui::theme::palette(context).dark);

  // A desktop that tells nothing counts as light.
  system = std::nullopt;
  now += std::chrono::seconds(2);
  app.logic(context);
  EXPECT_EQ(app.theme, EffectiveTheme::Light);

  // With the preference Light the desktop no longer matters.
  app.apply_theme(ThemePreference::Light);
  system = EffectiveTheme::Dark;
  now += std::chrono::seconds(2);
  app.logic(context);
  EXPECT_EQ(app.theme, EffectiveTheme::Light);
  // Back to System: asked at once, applied at once.
  app.apply_theme(ThemePreference::System);
  EXPECT_EQ(app.theme, EffectiveTheme::Dark);
  EXPECT_TRUE(ui::theme::palette(context).dark);
}

TEST_F(AppTheme, ApplyThemeReinstallsTheLookEvenWhenUnchanged) {
  ImGuiScope imgui;
  app.logic(context);
  ASSERT_EQ(app.theme, EffectiveTheme::Light);
  ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(1, 0, 0, 1);  // something disturbed the style
  app.apply_theme(ThemePreference::Light);
  expect_colour(ImGui::GetStyle().Colors[ImGuiCol_Text], vec(34, 34, 38), "text");
}

TEST_F(AppTheme, ThemeOptionTakesTheThreeWordsExactly) {
  EXPECT_EQ(app.apply_option("theme", "dark"), std::nullopt);
  EXPECT_EQ(app.theme_preference, ThemePreference::Dark);
  EXPECT_EQ(app.apply_option("theme", "system"), std::nullopt);
  EXPECT_EQ(app.theme_preference, ThemePreference::System);
  EXPECT_EQ(app.apply_option("theme", "Dark"), "theme must be light, dark, or system");
  EXPECT_EQ(app.theme_preference, ThemePreference::System);
}

TEST(Animation, EasesHoverAndPressOverTheirDurations) {
  window::Context context;
  using ui::theme::interaction_animation;
  // First sight: the values start at their targets.
  auto v = interaction_animation(context, 7, false, false, 10.0);
  EXPECT_EQ(v.hover, 0);
  EXPECT_EQ(v.press, 0);
  // Pressed: hover runs over 0.12 s, press over 0.06 s, eased t(2 - t).
  v = interaction_animation(context, 7, true, true, 10.0);
  EXPECT_EQ(v.hover, 0);
  v = interaction_animation(context, 7, true, true, 10.03);
  EXPECT_NEAR(v.hover, 0.25f * 1.75f, 1e-5);
  EXPECT_NEAR(v.press, 0.5f * 1.5f, 1e-5);
  v = interaction_animation(context, 7, true, true, 10.06);
  EXPECT_NEAR(v.hover, 0.75f, 1e-5);
  EXPECT_EQ(v.press, 1);
  v = interaction_animation(context, 7, true, false, 10.2);
  EXPECT_EQ(v.hover, 1);
  EXPECT_EQ(v.press, 1);  // released just now: press falls from 1 over 0.06 s
  v = interaction_animation(context, 7, true, false, 10.23);
  EXPECT_NEAR(v.press, 0.25f, 1e-5);
  EXPECT_EQ(interaction_animation(context, 7, true, false, 10.27).press, 0);
  // Another widget keeps its own values.
  EXPECT_EQ(interaction_animation(context, 8, false, false, 10.2).hover, 0);
  // Animations off: both jump.
  v = interaction_animation(context, 7, false, true, 10.21, false);
  EXPECT_EQ(v.hover, 1);
  EXPECT_EQ(v.press, 1);
  v = interaction_animation(context, 7, false, false, 10.22, false);
  EXPECT_EQ(v.hover, 0);
  EXPECT_EQ(v.press, 0);
}

// GSettings with the keyfile back end in a temporary configuration folder:
// the back end is chosen once per process, so this is the only test that
// touches it.
TEST(SystemTheme, FollowsTheColourSchemeOfTheDesktop) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("quillet-theme-" + std::to_string(::getpid()));
  const std::filesystem::path folder = home / "glib-2.0" / "settings";
  std::filesystem::create_directories(folder);
  ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  auto write_scheme = [&](const char* scheme) {
    std::ofstream(folder / "keyfile") << "[org/gnome/desktop/interface]\ncolor-scheme='" << scheme << "'\n";
  };
  write_scheme("prefer-dark");
  EXPECT_EQ(ui::theme::system_theme(), EffectiveTheme::Dark);

  // A change by another process is seen once the back end has noticed it.
  write_scheme("default");
  std::optional<EffectiveTheme> seen;
  for (int i = 0; i < 100 && seen != EffectiveTheme::Light; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = ui::theme::system_theme();
  }
  EXPECT_EQ(seen, EffectiveTheme::Light);
  std::filesystem::remove_all(home);
}

}  // namespace
