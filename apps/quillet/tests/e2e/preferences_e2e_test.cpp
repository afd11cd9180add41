// The Preferences dialog as a person uses it: opened by its command under a
// fresh Xvfb, its theme cards and date pattern field driven over the
// automation channel, checked in the widget tree and in screenshots.

#include <cmath>
#include <ctime>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/preferences.hpp"
#include "app-ui/theme.hpp"
#include "e2e_program.hpp"

namespace {

using Rgb = std::array<uint8_t, 3>;

Rgb rgb(uint32_t value) {
  return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// A straight RGBA constant (0xRRGGBBAA) of an opaque colour.
Rgb opaque(uint32_t rgba) { return rgb(rgba >> 8); }

Rgb palette_rgb(quillet::ui::Rgba colour) { return {colour.r, colour.g, colour.b}; }

class Preferences : public E2eTest {
 protected:
  // Launches with a window tall enough to show the whole dialog and opens it.
  void open_dialog() {
    ASSERT_TRUE(session().launch());
    session().call("ui.resize", {{"width", 1440}, {"height", 1180}});
    const Json ran = session().call("ui.command", {{"id", "app.preferences"}});
    EXPECT_EQ(ran, (Json{{"ran", "app.preferences"}}));
    ASSERT_TRUE(session().wait_until([](const Json& s) { return s["dialog"] == "Preferences"; }));
    ASSERT_TRUE(wait_for_widget("Preferences", "Dialog"));
  }

  // The widgets whose text holds the query, of the role when given.
  Json widgets(const std::string& query, const std::string& role = "") {
    Json params{{"query", query}};
    if (!role.empty()) params["role"] = role;
    return session().call("ui.inspect", params)["widgets"];
  }

  std::optional<Json> wait_for_widget(const std::string& query, const std::string& role = "",
                                      std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      Json found = widgets(query, role);
      if (found.is_array() && !found.empty()) return found[0];
      std::this_thread::sleep_for(30ms);
    }
    return std::nullopt;
  }

  // Replaces the text of the "Pattern" field as typing would.
  void type_pattern(const std::string& text) {
    session().call("ui.click", {{"label", "Pattern"}});
    ASSERT_TRUE(session().wait_until([&](const Json&) {
      const Json field = widgets("Pattern", "TextInput");
      return !field.empty() && field[0].value("focused", false);
    }));
    session().call("ui.key", {{"key", "A"}, {"modifiers", {"command"}}});
    session().call("ui.type", {{"text", text}});
  }

  // The pixel at a point of the window (one pixel per point under Xvfb).
  static Rgb pixel(const Picture& picture, double x, double y) {
    const auto p = picture.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return {p[0], p[1], p[2]};
  }
};

TEST_F(Preferences, CommandOpensTheDialogAndOkClosesIt) {
  const Json listed = Json::parse(R"({"id":"app.preferences"})");
  open_dialog();
  const Json commands = session().call("ui.commands")["commands"];
  bool found = false;
  for (const Json& c : commands) {
    if (c["id"] != listed["id"]) continue;
    found = true;
    EXPECT_EQ(c["label"], "Preferences\u2026");
    EXPECT_EQ(c["menu"], "Edit");
    EXPECT_EQ(c["shortcut"], "Ctrl+,");
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(wait_for_widget("Application language (menus and tools)", "ComboBox"));
  EXPECT_TRUE(wait_for_widget("Enable Acrobat JavaScript", "CheckBox"));
  session().call("ui.click", {{"label", "OK"}});
  EXPECT_TRUE(session().wait_until([](const Json& s) { return s["dialog"].is_null(); }));
  EXPECT_TRUE(widgets("Enable Acrobat JavaScript").empty());
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(Preferences, DarkThemeCardStoresDarkAndMiniaturesKeepTheirColours) {
  open_dialog();
  session().call("ui.click", {{"label", "Dark theme"}});
  ASSERT_TRUE(session().wait_until(
      [](const Json& s) { return s["theme_preference"] == "Dark" && s["theme"] == "Dark"; }));
  ASSERT_TRUE(wait_for_widget("Active"));
  const Json box = widgets("Appearance mode", "ComboBox");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]["value"], "Dark");

  const auto shot = session().screenshot();
  ASSERT_TRUE(shot);
  // The cards are filled in the dark palette's colours now.
  const quillet::ui::ThemeColors dark_colors = quillet::ui::theme_colors(quillet::ui::dark_palette());
  for (const char* title : {"Light theme", "Dark theme"}) {
    const Json cards = widgets(title, "Button");
    ASSERT_EQ(cards.size(), 1u) << title;
    const Json r = cards[0]["rect"];
    EXPECT_EQ(pixel(*shot, r[0].get<double>() + 4, (r[1].get<double>() + r[3].get<double>()) / 2),
              palette_rgb(dark_colors.card_fill))
        << title;
    EXPECT_EQ(cards[0]["selected"], std::string(title) == "Dark theme") << title;
  }
  // Each miniature in its own theme's colours, whichever theme is in effect.
  for (const auto& [title, dark] : {std::pair{"Light theme", false}, std::pair{"Dark theme", true}}) {
    const quillet::ui::PreviewColors& c = quillet::ui::preview_colors(dark);
    const Json pictures = widgets(title, "Image");
    ASSERT_EQ(pictures.size(), 1u) << title;
    const Json r = pictures[0]["rect"];
    const double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    const double w = x1 - x0;
    SCOPED_TRACE(title);
    EXPECT_EQ(pixel(*shot, x0 + w * 0.6, y0 + 2), rgb(dark ? 0x1b1b1e : 0xe9e9eb));  // title strip
    EXPECT_EQ(pixel(*shot, x0 + w * 0.6, y0 + 2), opaque(c.strip));
    EXPECT_EQ(pixel(*shot, x0 + 10, y0 + 17), rgb(dark ? 0x4b8bf5 : 0x1b63e0));  // first toolbar icon
    EXPECT_EQ(pixel(*shot, x0 + 19, y0 + 17), rgb(dark ? 0xd4d4da : 0x44444b));  // second icon
    EXPECT_EQ(pixel(*shot, x0 + std::round(0.16 * w) + 2, y1 - 3), rgb(dark ? 0x19191c : 0xf1f1f3));  // page area
    EXPECT_EQ(pixel(*shot, x1 - 3, y1 - 6), rgb(dark ? 0x26262a : 0xffffff));  // right panel
    EXPECT_EQ(pixel(*shot, x0 + w * 0.5, y1 - 9), rgb(0xffffff));              // the page
  }
  // The choice survives a restart.
  EXPECT_EQ(session().quit(), 0);
  ASSERT_TRUE(session().launch());
  const Json state = session().call("ui.state");
  EXPECT_EQ(state["theme_preference"], "Dark");
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(Preferences, PatternShowsTodayOrTheRefusal) {
  open_dialog();
  type_pattern("dd.mm.yy");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string today = fmt::format("Today: {:02}.{:02}.{:02}", local.tm_mday, local.tm_mon + 1, local.tm_year % 100);
  const auto preview = wait_for_widget("Today:");
  ASSERT_TRUE(preview);
  EXPECT_EQ((*preview)["label"], today);
  // Not a preset: the box says so.
  const Json box = widgets("Fill & Sign dates", "ComboBox");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]["value"], "Custom");

  type_pattern("yyy");
  const auto refusal = wait_for_widget("is not a date code", "Alert");
  ASSERT_TRUE(refusal);
  EXPECT_EQ((*refusal)["label"], "`yyy` is not a date code; use yy or yyyy");
  EXPECT_TRUE(widgets("Today:").empty());
  // The message is drawn in the refusal red.
  const Json r = (*refusal)["rect"];
  const auto shot = session().screenshot({r[0], r[1], r[2], r[3]});
  ASSERT_TRUE(shot);
  size_t red = 0;
  for (uint32_t y = 0; y < shot->height; ++y) {
    for (uint32_t x = 0; x < shot->width; ++x) red += pixel(*shot, x, y) == rgb(0xd13b3b);
  }
  EXPECT_GT(red, 20u);

  // The engine kept the last accepted pattern, and the settings keep it
  // across a restart.
  EXPECT_EQ(session().quit(), 0);
  open_dialog();
  const Json field = widgets("Pattern", "TextInput");
  ASSERT_EQ(field.size(), 1u);
  EXPECT_EQ(field[0]["value"], "dd.mm.yy");
  EXPECT_EQ(session().quit(), 0);
}

}  // namespace
