// The window's theme as a person sees it: the desktop's colour scheme
// (GSettings, keyfile back end in the test's own folder), the theme option,
// and the colours on screen.

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "e2e_program.hpp"

namespace {

using WindowTheme = E2eTest;

void set_color_scheme(Session& session, const std::string& scheme) {
  std::vector<std::string> args{"env"};
  for (const auto& [name, value] : session.env()) args.push_back(name + "=" + value);
  for (const char* a : {"gsettings", "set", "org.gnome.desktop.interface", "color-scheme"}) args.push_back(a);
  args.push_back(scheme);
  RunOptions options;
  options.timeout_seconds = 20;
  ASSERT_EQ(run(args, options).exit_code, 0);
}

// The colour of an empty spot of the Home page, where the central area's fill shows.
std::array<uint8_t, 4> panel_pixel(Session& session) {
  const auto picture = session.screenshot(Json::array({600, 300, 610, 310}));
  if (!picture) return {0, 0, 0, 0};
  return picture->at(5, 5);
}

TEST_F(WindowTheme, SystemPreferenceFollowsTheDesktopColourScheme) {
  session().env()["GSETTINGS_BACKEND"] = "keyfile";
  set_color_scheme(session(), "prefer-dark");
  ASSERT_TRUE(session().launch());
  ASSERT_TRUE(session().wait_until([](const Json& s) { return s["theme"] == "Dark"; }, 5s));
  const Json state = session().call("ui.state");
  EXPECT_EQ(state["theme_preference"], "System");
  EXPECT_EQ(panel_pixel(session()), (std::array<uint8_t, 4>{25, 25, 28, 255}));

  // The desktop turns light while the program runs.
  set_color_scheme(session(), "default");
  EXPECT_TRUE(session().wait_until([](const Json& s) { return s["theme"] == "Light"; }, 5s));
  EXPECT_EQ(panel_pixel(session()), (std::array<uint8_t, 4>{241, 241, 243, 255}));
  EXPECT_EQ(session().quit(), 0);
}

TEST_F(WindowTheme, ThemeOptionOverridesTheDesktop) {
  session().env()["GSETTINGS_BACKEND"] = "keyfile";
  set_color_scheme(session(), "prefer-dark");
  ASSERT_TRUE(session().launch({"--theme", "light"}));
  ASSERT_TRUE(session().wait_until([](const Json& s) { return s["theme_preference"] == "Light"; }, 5s));
  EXPECT_EQ(session().call("ui.state")["theme"], "Light");
  EXPECT_EQ(panel_pixel(session()), (std::array<uint8_t, 4>{241, 241, 243, 255}));

  // Through the automation channel: dark at once.
  session().call("ui.set", {{"key", "theme"}, {"value", "dark"}});
  EXPECT_TRUE(session().wait_until([](const Json& s) { return s["theme"] == "Dark"; }, 5s));
  EXPECT_EQ(panel_pixel(session()), (std::array<uint8_t, 4>{25, 25, 28, 255}));
  EXPECT_EQ(session().quit(), 0);
}

}  // namespace
