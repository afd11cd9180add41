// The command table's shortcuts, taken by the logic step before any widget
// sees the keys: frames of the toolkit without a window, one key press each.

#include <imgui.h>

#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/preferences.hpp"
#include "window/events.hpp"

namespace {

using namespace quillet::ui;
namespace window = quillet::window;

class FrameKeys : public ::testing::Test {
 protected:
  FrameKeys() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~FrameKeys() override { ImGui::DestroyContext(); }

  struct Press {
    window::Key key;
    bool ctrl = false, shift = false;
    bool typing = false;  // a text field has the keyboard
  };

  // A frame with the key up, then one in which it is pressed and the keys
  // step runs. Whether the press was left for the widgets.
  bool press(App& app, const Press& p) {
    ImGuiIO& io = ImGui::GetIO();
    const int index = static_cast<int>(p.key);
    io.KeysDown[index] = false;
    io.KeyCtrl = io.KeyShift = false;
    ImGui::NewFrame();
    ImGui::EndFrame();
    io.KeysDown[index] = true;
    io.KeyCtrl = p.ctrl;
    io.KeyShift = p.shift;
    ImGui::NewFrame();
    if (p.typing) io.WantTextInput = true;
    app.handle_frame_keys(context);
    const bool left = ImGui::IsKeyPressed(index, false);
    ImGui::EndFrame();
    io.KeysDown[index] = false;
    io.KeyCtrl = io.KeyShift = false;
    return left;
  }

  window::Context context;
};

TEST_F(FrameKeys, ShortcutsRunTheirCommandAndTakeThePress) {
  using window::Key;
  struct Case {
    const char* what;
    Press press;
    bool opens_preferences;
  };
  const Case cases[] = {
      {"Ctrl+,", {Key::Comma, true}, true},
      {"Ctrl+Shift+, (an extra Shift doesn't stop it)", {Key::Comma, true, true}, true},
      {", alone", {Key::Comma}, false},
      {"Shift+,", {Key::Comma, false, true}, false},
      {"Ctrl+, while typing", {Key::Comma, true, false, true}, false},
      {"Ctrl+. (no such row)", {Key::Period, true}, false},
  };
  for (const Case& c : cases) {
    App app;
    const bool left = press(app, c.press);
    EXPECT_EQ(app.dialog == std::optional<std::string>(kPreferencesDialog), c.opens_preferences) << c.what;
    // A press that ran a command never reaches the widgets; others do.
    EXPECT_EQ(left, !c.opens_preferences) << c.what;
  }
}

TEST_F(FrameKeys, MoreModifiersWinWhateverTheTableOrder) {
  // Ctrl+Tab (next tab) comes first in the table, Ctrl+Shift+Tab (previous
  // tab) after it.
  App app;
  app.tabs.resize(3);
  app.active_tab = 0;
  press(app, {window::Key::Tab, true, true});
  EXPECT_EQ(app.active_tab, 2u);
  press(app, {window::Key::Tab, true});
  EXPECT_EQ(app.active_tab, 0u);
  // With a dialog open the keys are the dialog's.
  app.dialog = std::string(kPreferencesDialog);
  EXPECT_TRUE(press(app, {window::Key::Tab, true}));
  EXPECT_EQ(app.active_tab, 0u);
}

}  // namespace
