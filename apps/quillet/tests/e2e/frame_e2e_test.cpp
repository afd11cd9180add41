// The window's frame as a person sees it: the title names the active file,
// the title band and the central area take their palette colours, in the
// light and the dark theme.

#include <gtest/gtest.h>

#include "app-ui/theme.hpp"
#include "e2e_program.hpp"
#include "testsupport/page_trees.hpp"

namespace {

namespace fs = std::filesystem;
using Frame = E2eTest;

std::array<uint8_t, 4> rgba(quillet::ui::Rgba colour) { return {colour.r, colour.g, colour.b, 255}; }

// One pixel of the window at a point (one pixel per point under Xvfb).
std::array<uint8_t, 4> pixel(Session& session, double x, double y) {
  const auto picture = session.screenshot(Json::array({x, y, x + 1, y + 1}));
  if (!picture) return {0, 0, 0, 0};
  return picture->at(0, 0);
}

// The program window's _NET_WM_NAME as xprop reads it ("" before the window shows).
std::string net_wm_name(Session& session) {
  const std::string ids = x_tool(session, {"xdotool", "search", "--name", "Orvane$"});
  const std::string id = ids.substr(0, ids.find('\n'));
  if (id.empty()) return "";
  return x_tool(session, {"xprop", "-id", id, "_NET_WM_NAME"});
}

bool titled(Session& session, const std::string& title) {
  return net_wm_name(session) == "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"\n";
}

TEST_F(Frame, TitleNamesTheActiveFileAndTheBandsTakeThePaletteColours) {
  const fs::path a = session().dir() / "a.pdf", b = session().dir() / "b.pdf";
  ASSERT_TRUE(write_file(a, quillet::testsupport::flat_page_tree_pdf(2)));
  ASSERT_TRUE(write_file(b, quillet::testsupport::flat_page_tree_pdf(3)));
  ASSERT_TRUE(session().launch({"--theme", "light", b.string(), a.string()}));

  const Json state = session().call("ui.state");
  ASSERT_EQ(state["documents"].size(), 2u) << state.dump();
  EXPECT_EQ(state["documents"][0]["name"], "b.pdf");
  EXPECT_EQ(state["documents"][1]["name"], "a.pdf");
  EXPECT_EQ(state["documents"][1]["active"], true);
  EXPECT_TRUE(session().wait_until([&](const Json&) { return titled(session(), "a.pdf \u2014 Orvane"); }))
      << net_wm_name(session());

  // Home: the edition's name alone, and the bands on screen.
  session().call("ui.set", {{"key", "home"}, {"value", ""}});
  EXPECT_TRUE(session().wait_until([&](const Json&) { return titled(session(), "Orvane"); })) << net_wm_name(session());
  const auto light = quillet::ui::light_palette(), dark = quillet::ui::dark_palette();
  EXPECT_EQ(pixel(session(), 700, 19), rgba(light[0]));   // the title band, right of the tabs
  EXPECT_EQ(pixel(session(), 700, 400), rgba(light[3]));  // the central area
  EXPECT_EQ(pixel(session(), 700, 55), (std::array<uint8_t, 4>{20, 28, 49, 255}));  // the mode bar

  session().call("ui.set", {{"key", "theme"}, {"value", "dark"}});
  ASSERT_TRUE(session().wait_until([](const Json& s) { return s["theme"] == "Dark"; }, 5s));
  EXPECT_TRUE(session().wait_until([&](const Json&) { return pixel(session(), 700, 19) == rgba(dark[0]); }, 5s))
      << int(pixel(session(), 700, 19)[0]);
  EXPECT_EQ(pixel(session(), 700, 400), rgba(dark[3]));
  EXPECT_EQ(session().quit(), 0);
}

// Start options act on the tab the start files opened, in command-line
// order; a refused one is logged and the next one still acts.
TEST_F(Frame, StartOptionsActOnTheOpenedFileOrAreLogged) {
  const fs::path a = session().dir() / "a.pdf";
  ASSERT_TRUE(write_file(a, quillet::testsupport::flat_page_tree_pdf(4)));
  ASSERT_TRUE(session().launch({"--page", "3", "--rotate", "45", a.string(), "--zoom", "150%", "--mode", "read"}));
  const Json state = session().call("ui.state");
  ASSERT_TRUE(state["active"].is_object()) << state.dump();
  EXPECT_EQ(state["active"]["page"], 3);
  EXPECT_EQ(state["active"]["zoom_percent"], 150.0);
  EXPECT_EQ(state["mode"], "Read");
  EXPECT_NE(session().log().find("--rotate 45: rotate: 0, 90, 180 or 270"), std::string::npos) << session().log();
  // Through the channel: the same table, its refusal as the error.
  EXPECT_EQ(session().request("ui.set", {{"key", "page"}, {"value", "x"}})["error"]["message"],
            "invalid digit found in string");
  EXPECT_EQ(session().call("ui.set", {{"key", "page"}, {"value", 1}}), (Json{{"set", "page"}, {"value", "1"}}));
  EXPECT_EQ(session().quit(), 0);

  // Without a file the view options have no tab to act on.
  ASSERT_TRUE(session().launch({"--page", "2"}));
  EXPECT_TRUE(session().wait_until([&](const Json&) {
    return session().log().find("--page 2: `page` needs an open document") != std::string::npos;
  }, 5s)) << session().log();
  EXPECT_EQ(session().quit(), 0);
}

}  // namespace
