// The Preferences dialog: its commands, the date pattern field's steps, the
// reading-colours and size boxes, and whole frames of the dialog drawn
// without a window, read back from the widget registry.

#include <imgui.h>

#include <ctime>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/commands.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/preferences.hpp"
#include "window/ui.hpp"

namespace {

using namespace quillet::ui;
namespace window = quillet::window;

TEST(PreferencesCommands, RowsOpenTheDialogAndSwitchTheTheme) {
  const CommandSpec* prefs = find_command("app.preferences");
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->menu, "Edit");
  EXPECT_EQ(prefs->label, "Preferences\u2026");
  EXPECT_EQ(prefs->icon, "settings");
  ASSERT_TRUE(prefs->shortcut);
  EXPECT_EQ(shortcut_text(*prefs->shortcut), "Ctrl+,");
  for (std::string_view id : {"view.theme", "view.theme.system", "view.theme.light", "view.theme.dark"}) {
    EXPECT_NE(find_command(id), nullptr) << id;
  }

  App app;
  app.dialog = "About";
  app.run_command_guarded("app.preferences");
  EXPECT_EQ(app.dialog, std::string(kPreferencesDialog));  // replaces the dialog that was open

  struct Case {
    std::string_view command;
    ThemePreference before;
    Theme in_effect;
    ThemePreference after;
  };
  const Case cases[] = {
      {"view.theme.dark", ThemePreference::System, Theme::Light, ThemePreference::Dark},
      {"view.theme.light", ThemePreference::Dark, Theme::Dark, ThemePreference::Light},
      {"view.theme.system", ThemePreference::Dark, Theme::Dark, ThemePreference::System},
      // The switch goes by the theme in effect, replacing a System preference.
      {"view.theme", ThemePreference::System, Theme::Dark, ThemePreference::Light},
      {"view.theme", ThemePreference::System, Theme::Light, ThemePreference::Dark},
      {"view.theme", ThemePreference::Light, Theme::Light, ThemePreference::Dark},
  };
  for (const Case& c : cases) {
    App fresh;
    fresh.theme_preference = c.before;
    fresh.theme = c.in_effect;
    fresh.run_command_guarded(c.command);
    EXPECT_EQ(fresh.theme_preference, c.after) << c.command;
  }
}

std::string today(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

TEST(DatePattern, TypingStoresEachValidStateAndKeepsTheLastOne) {
  App app;
  // dd.mm.yyyy typed one character at a time: the one- and three-y states
  // are refused and leave the previous pattern.
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"d", "d"},           {"dd", "dd"},         {"dd.", "dd."},         {"dd.m", "dd.m"},
      {"dd.mm", "dd.mm"},   {"dd.mm.", "dd.mm."}, {"dd.mm.y", "dd.mm."},  {"dd.mm.yy", "dd.mm.yy"},
      {"dd.mm.yyy", "dd.mm.yy"}, {"dd.mm.yyyy", "dd.mm.yyyy"},
  };
  for (const auto& [typed, stored] : steps) {
    edit_date_pattern(app, std::string(typed));
    EXPECT_EQ(app.documents.date_format(), std::string(stored)) << typed;
    EXPECT_EQ(app.date_pattern_typing, std::string(typed));
  }
  // Losing the keyboard with a valid text drops the pattern being typed; a
  // refused text stays until it is corrected.
  edit_date_pattern(app, "yyy");
  settle_date_pattern(app, "yyy");
  EXPECT_EQ(app.date_pattern_typing, "yyy");
  EXPECT_EQ(app.documents.date_format(), "dd.mm.yyyy");
  edit_date_pattern(app, "\\h dd");
  settle_date_pattern(app, "\\h dd");
  EXPECT_FALSE(app.date_pattern_typing);
  EXPECT_EQ(app.documents.date_format(), "\\h dd");

  // Picking the default preset stores none; the box still shows its label.
  app.date_pattern_typing = "yy";
  EXPECT_TRUE(pick_date_preset(app, "m/d/yyyy"));
  EXPECT_FALSE(app.documents.date_format());
  EXPECT_FALSE(app.date_pattern_typing);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(date_format_choice_label(app, "m/d/yyyy"),
            fmt::format("{}/{}/{}   m/d/yyyy", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900));
}

TEST(DatePattern, PreviewShowsTodayOrTheEnginesMessage) {
  App app;
  const DatePreview ok = date_preview(app, "dd.mm.yy");
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.text, "Today: " + today("%d.%m.%y"));
  EXPECT_EQ(date_preview(app, "\\h dd").text, "Today: h " + today("%d"));

  const std::pair<std::string, std::string_view> refused[] = {
      {"yyy", "`yyy` is not a date code; use yy or yyyy"},
      {"hh:mm", "`h` is a time letter (H h M s t); put \\ before it to show it as is"},
      {"x", "the date format shows no year (y), month (m) or day (d)"},
      {std::string(65, 'd'), "the date format is longer than 64 characters"},
  };
  for (const auto& [pattern, message] : refused) {
    const DatePreview p = date_preview(app, pattern);
    EXPECT_TRUE(p.error) << pattern;
    EXPECT_EQ(p.text, message);
    // A refused pattern leaves the stored format as it was.
    edit_date_pattern(app, pattern);
    EXPECT_FALSE(app.documents.date_format()) << pattern;
  }
  // A label for a refused pattern has no date part.
  EXPECT_EQ(date_format_choice_label(app, "yyy"), "   yyy");
}

TEST(DatePattern, WarningNamesTheCharactersFillAndSignCantWrite) {
  App app;
  EXPECT_FALSE(date_warning(app));
  ASSERT_TRUE(app.documents.set_date_language("ru"));
  ASSERT_TRUE(pick_date_preset(app, "d mmmm yyyy"));
  const auto warning = date_warning(app);
  ASSERT_TRUE(warning);
  // The month's Cyrillic letters, each once, then the fixed text.
  const std::string suffix =
      " can't be written into the PDF yet: Fill & Sign text is Western European only. Pick a numeric format such "
      "as dd.mm.yyyy.";
  ASSERT_TRUE(warning->ends_with(suffix)) << *warning;
  const std::string chars = warning->substr(0, warning->size() - suffix.size());
  EXPECT_FALSE(chars.empty());
  for (unsigned char c : chars) EXPECT_GE(c, 0x80) << *warning;
  // A numeric format can be written whatever the language.
  ASSERT_TRUE(pick_date_preset(app, "dd.mm.yyyy"));
  EXPECT_FALSE(date_warning(app));
}

TEST(ReadingColours, BoxModeFollowsTheColours) {
  using P = ReadingParams;
  const std::pair<std::optional<P>, std::string_view> cases[] = {
      {std::nullopt, "off"},
      {P{{0, 0, 0}, {255, 255, 255}, false, true}, "black-on-white"},
      {P{{255, 255, 255}, {0, 0, 0}, false, true}, "white-on-black"},
      {P{{255, 255, 0}, {0, 0, 0}, false, true}, "yellow-on-black"},
      {P{{0, 255, 0}, {0, 0, 0}, false, true}, "green-on-black"},
      {P{{255, 255, 0}, {0, 0, 0}, true, true}, "custom"},  // only black text changed
      {P{{0, 0, 0}, {255, 255, 255}, false, false}, "custom"},
      {P{{1, 2, 3}, {0, 0, 0}, false, true}, "custom"},
  };
  for (const auto& [colors, mode] : cases) EXPECT_EQ(reading_colors_mode(colors), mode) << mode;

  App app;
  // Custom while off starts from black on white, which the box then names.
  pick_reading_colors(app, "custom");
  ASSERT_TRUE(app.reading_colors);
  EXPECT_EQ(reading_colors_mode(app.reading_colors), "black-on-white");
  pick_reading_colors(app, "yellow-on-black");
  EXPECT_EQ(app.reading_colors, (P{{255, 255, 0}, {0, 0, 0}, false, true}));
  pick_reading_colors(app, "custom");  // keeps the colours
  EXPECT_EQ(reading_colors_mode(app.reading_colors), "yellow-on-black");
  pick_reading_colors(app, "off");
  EXPECT_FALSE(app.reading_colors);
}

TEST(PreferencesSizes, PercentagesAndViewport) {
  const std::pair<std::optional<float>, int> autos[] = {
      {std::nullopt, 100}, {1.5f, 150}, {0.0f, 100}, {-2.0f, 100}, {1e-40f, 100}, {25.0f, 1000}, {1.254f, 125}};
  for (const auto& [ppp, percent] : autos) EXPECT_EQ(auto_percent(ppp), percent);
  EXPECT_EQ(fixed_percent(1.2f), 120);
  EXPECT_EQ(fixed_percent(1.25f), 125);
  EXPECT_EQ(fixed_percent(20.0f), 1000);
  EXPECT_EQ(preferences_viewport(920), 748);
  EXPECT_EQ(preferences_viewport(200), kMinPreferencesViewport);
}

// Frames of the open dialog without a window: the toolkit with its default
// font, the App's interface step, the registry read after each frame.
class DialogFrames : public ::testing::Test {
 protected:
  DialogFrames() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1440, 1600);
    io.DeltaTime = 1.0f / 60;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    context.set_screen_size(1440, 1600);
    context.viewport_mut().inner_rect = window::Rect{0, 0, 1440, 1600};
    app.dialog = std::string(kPreferencesDialog);
  }
  ~DialogFrames() override { ImGui::DestroyContext(); }

  // One frame; requests are clicks on the widgets labelled so (an item of
  // an open list when `item`).
  void frame(std::vector<std::string> clicks = {}, bool item = false) {
    std::vector<window::AccessActionEvent> requests;
    for (const std::string& label : clicks) {
      const auto id = find(label, item ? std::optional(window::Role::ListBoxOption) : std::nullopt);
      ASSERT_TRUE(id) << label;
      requests.push_back({window::AccessActionEvent::Action::Click, *id});
    }
    context.widgets().begin_frame(std::move(requests));
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1440, 1600));
    ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    show_dialogs(app, context);
    ImGui::Render();
    tree = context.widgets().end_frame();
  }

  // The clickable widget with the label, or the first one of any kind.
  std::optional<uint64_t> find(std::string_view label, std::optional<window::Role> role = std::nullopt) const {
    std::optional<uint64_t> any;
    for (const auto& [id, node] : tree.nodes) {
      if (node.label != label || (role && node.role != *role)) continue;
      if (node.clickable) return id;
      if (!any) any = id;
    }
    return any;
  }
  const window::AccessNode* node(std::string_view label) const {
    auto id = find(label);
    return id ? &tree.nodes.at(*id) : nullptr;
  }

  window::Context context;
  App app;
  window::TreeUpdate tree;
};

TEST_F(DialogFrames, RowsFollowTheFieldsTheyEdit) {
  frame();
  frame();
  ASSERT_NE(node("Preferences"), nullptr);
  // No window-chrome state: no title-bar choice at all.
  EXPECT_EQ(node("Use system title bar"), nullptr);
  // Reading colours off: no colour row, the hint still there.
  EXPECT_EQ(node("Page background"), nullptr);
  EXPECT_NE(node("Colours are remapped while rendering; the document itself never changes."), nullptr);
  // JavaScript on: the box is ticked while the engine's off flag is clear.
  ASSERT_NE(node("Enable Acrobat JavaScript"), nullptr);
  EXPECT_EQ(node("Enable Acrobat JavaScript")->toggled, window::Toggled::True);
  frame({"Enable Acrobat JavaScript"});
  EXPECT_TRUE(app.documents.scripts_off());

  // The size box shows a factor off the list by its percentage.
  app.ui_scale = InterfaceScale{1.2f};
  frame();
  ASSERT_NE(node("Interface size"), nullptr);
  EXPECT_EQ(node("Interface size")->value, "120%");

  // Custom while off: black on white, named so from the next frame, with
  // the colour row shown.
  frame({"Replace document colours"});
  frame({"Custom"}, true);
  frame();
  ASSERT_TRUE(app.reading_colors);
  EXPECT_EQ(node("Replace document colours")->value, "Black on white");
  EXPECT_NE(node("Page background"), nullptr);

  // Choice buttons store their value; the chosen one shows as selected.
  frame({"mm"});
  EXPECT_EQ(app.units, PageUnits::Millimetres);
  frame();
  EXPECT_EQ(node("mm")->selected, true);
  EXPECT_EQ(node("in")->selected, false);
}

TEST_F(DialogFrames, ThemeCardsRunTheThemeCommands) {
  frame();
  frame();
  const window::AccessNode* light = node("Light theme");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->selected, true);  // the theme in effect
  frame({"Dark theme"});
  EXPECT_EQ(app.theme_preference, ThemePreference::Dark);
  frame();
  EXPECT_EQ(node("Appearance mode")->value, "Dark");
  EXPECT_EQ(node("Dark theme")->selected, true);
  EXPECT_NE(node("Active"), nullptr);
  // The box's items run the commands too.
  frame({"Appearance mode"});
  frame({"Use system setting"}, true);
  EXPECT_EQ(app.theme_preference, ThemePreference::System);
}

TEST_F(DialogFrames, OkClosesTheDialog) {
  frame();
  frame({"OK"});
  EXPECT_FALSE(app.dialog);
  frame();
  EXPECT_EQ(node("Enable Acrobat JavaScript"), nullptr);
}

}  // namespace
