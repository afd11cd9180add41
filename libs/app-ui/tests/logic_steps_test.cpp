// The first-frame window size check and which tabs take input, driven frame
// by frame without a window.

#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "window/context.hpp"

namespace quillet::ui {
namespace {

std::vector<window::command::InnerSize> sizes_sent(window::Context& context) {
  std::vector<window::command::InnerSize> sizes;
  for (const auto& command : context.take_commands()) {
    if (const auto* size = std::get_if<window::command::InnerSize>(&command)) sizes.push_back(*size);
  }
  return sizes;
}

TEST(WindowSizeCheck, ASpeckOfAWindowGetsTheDefaultSizeOnce) {
  struct Case {
    const char* what;
    float width, height;
    std::optional<std::pair<float, float>> monitor;
    std::optional<window::command::InnerSize> sent;
  };
  const Case cases[] = {
      {"tiny, large monitor", 50, 40, std::pair{1920.0f, 1080.0f}, window::command::InnerSize{1440, 920}},
      {"tiny, small monitor", 50, 40, std::pair{1000.0f, 800.0f}, window::command::InnerSize{900, 720}},
      {"tiny, monitor unknown", 64.5f, 64.5f, std::nullopt, window::command::InnerSize{1440, 920}},
      {"one side usable", 65, 40, std::pair{1920.0f, 1080.0f}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app;
    app.saved_window_geometry = "stored";
    window::Context context;
    // Minimised or not yet placed: no decision, asked again next frame.
    context.viewport_mut().minimized = true;
    context.viewport_mut().inner_rect = window::Rect{0, 0, c.width, c.height};
    context.viewport_mut().monitor_size = c.monitor;
    app.logic(context);
    EXPECT_TRUE(sizes_sent(context).empty());
    context.viewport_mut().minimized = false;
    app.logic(context);
    const auto sent = sizes_sent(context);
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], *c.sent);
      EXPECT_FALSE(app.saved_window_geometry);
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_TRUE(app.saved_window_geometry);
    }
    // Never again, whatever the size becomes.
    context.viewport_mut().inner_rect = window::Rect{0, 0, 10, 10};
    app.logic(context);
    EXPECT_TRUE(sizes_sent(context).empty());
  }
}

TEST(TabActivity, OnlyTheActiveTabOfAFocusedWindowWithoutQuestionsTakesInput) {
  App app;
  app.tabs.resize(3);
  app.active_tab = 1;
  window::Context context;
  auto inactive = [&] {
    app.logic(context);
    return std::vector<bool>{app.tabs[0].inactive, app.tabs[1].inactive, app.tabs[2].inactive};
  };
  context.viewport_mut().focused = true;
  EXPECT_EQ(inactive(), (std::vector<bool>{true, false, true}));
  // An unknown focus state is not focus.
  context.viewport_mut().focused.reset();
  EXPECT_EQ(inactive(), (std::vector<bool>{true, true, true}));
  context.viewport_mut().focused = true;
  app.palette_open = true;
  EXPECT_EQ(inactive(), (std::vector<bool>{true, true, true}));
  app.palette_open = false;
  app.dialog = "Properties";
  EXPECT_EQ(inactive(), (std::vector<bool>{true, true, true}));
  app.dialog.reset();
  app.active_tab.reset();
  EXPECT_EQ(inactive(), (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace quillet::ui
