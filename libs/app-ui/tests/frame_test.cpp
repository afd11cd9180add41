// Frames of the application without a window: the toolkit with its default
// font, the logic step then the interface step, as the framework runs them.
// The interface draws from the third frame on.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <imgui.h>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"

namespace {

using namespace quillet::ui;
namespace window = quillet::window;
namespace testsupport = quillet::testsupport;

class Frames : public ::testing::Test {
 protected:
  Frames() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 0.5f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    context.set_screen_size(1000, 700);
    context.viewport_mut().inner_rect = window::Rect{0, 0, 1000, 700};
    app.language = "en";
  }
  ~Frames() override {
    ImGui::DestroyContext();
    i18n::set_current_language(i18n::LANGUAGES[0]);
  }

  // One frame of `seconds` (the toolkit's clock moves by it).
  void frame(float seconds = 0.5f) {
    ImGui::GetIO().DeltaTime = seconds;
    context.begin_frame();
    context.widgets().begin_frame({});
    ImGui::NewFrame();
    app.logic(context);
    app.update(context);
    ImGui::Render();
    context.widgets().end_frame();
  }

  // The commands of a kind the frames sent since the last call.
  template <class Command>
  std::vector<Command> sent() {
    std::vector<Command> out;
    for (auto& command : context.take_commands()) {
      if (auto* c = std::get_if<Command>(&command)) out.push_back(*c);
    }
    return out;
  }

  void open_document(const std::string& name) {
    const auto pdf = dir.path() / name;
    ASSERT_TRUE(testsupport::write_file(pdf, testsupport::flat_page_tree_pdf(2)));
    // After the first frame the file opens on the worker: wait for its tab.
    const size_t before = app.tabs.size();
    const OpenPathResult result = app.open_path(pdf.string());
    ASSERT_TRUE(result == OpenPathResult::Opened || result == OpenPathResult::Queued);
    for (int i = 0; i < 1000 && app.tabs.size() == before; ++i) {
      app.logic(context);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(app.tabs.size(), before);
  }

  testsupport::TempDir dir;
  window::Context context;
  App app;
};

TEST_F(Frames, StatusLivesThreeAndAHalfSecondsFromItsFirstPaint) {
  frame();
  frame();
  ASSERT_TRUE(app.started);
  // Two messages in one frame: only the second shows, for its full time.
  app.set_status("first");
  app.set_status("second");
  EXPECT_EQ(app.status_shown_at, 0);
  frame();  // first paint
  const double painted = app.status_shown_at;
  EXPECT_GT(painted, 0);
  for (int i = 0; i < 7; ++i) frame();  // 3.5 s later: still there
  EXPECT_EQ(app.status, "second");
  frame();  // 4 s: gone, with no input in between
  EXPECT_FALSE(app.status);

  // The same message again while shown starts its time again.
  app.set_status("again");
  frame();
  for (int i = 0; i < 5; ++i) frame();  // 2.5 s
  app.set_status("again");
  frame();
  for (int i = 0; i < 6; ++i) frame();  // 3 s after the repeat, 5.5 s after the first
  EXPECT_EQ(app.status, "again");
  frame(1.0f);
  EXPECT_FALSE(app.status);
}

TEST_F(Frames, TemplatesFillTheirPlaceholders) {
  app.set_status_args("Couldn't open {name}: {e}", {{"e", "broken"}, {"name", "a.pdf"}, {"x", "unused"}});
  EXPECT_EQ(app.status, "Couldn't open a.pdf: broken");
  app.set_status_args("Couldn't open {name}: {e}", {{"name", "a.pdf"}});
  EXPECT_EQ(app.status, "Couldn't open a.pdf: {e}");
}

TEST_F(Frames, UnknownCommandsAreRefusedInTheStatusLine) {
  app.invoke_command("file.export_word");
  EXPECT_EQ(app.status, "`file.export_word` is not available yet");
  app.invoke_command("view.next_tab");  // a row of the table runs: nothing to refuse
  EXPECT_EQ(app.status, "`file.export_word` is not available yet");
}

TEST_F(Frames, TitleNamesTheActiveDocumentAndIsSentOnlyWhenItChanges) {
  frame();
  EXPECT_EQ(sent<window::command::Title>(), (std::vector<window::command::Title>{{"Orvane"}}));
  frame();
  EXPECT_TRUE(sent<window::command::Title>().empty());

  open_document("report.pdf");
  frame();
  EXPECT_EQ(sent<window::command::Title>(), (std::vector<window::command::Title>{{"report.pdf \u2014 Orvane"}}));

  ASSERT_EQ(app.apply_option("home", ""), std::nullopt);
  app.combine_open = true;
  frame();
  EXPECT_EQ(sent<window::command::Title>(), (std::vector<window::command::Title>{{"Combine files \u2014 Orvane"}}));
  app.combine_open = false;
  frame();
  EXPECT_EQ(sent<window::command::Title>(), (std::vector<window::command::Title>{{"Orvane"}}));
}

TEST_F(Frames, DecorationsFollowTheSystemTitleBarSetting) {
  app.custom_title_bar = true;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(sent<window::command::Decorations>().empty());  // the own title bar at start: nothing sent
  app.system_title_bar = true;
  frame();
  frame();
  EXPECT_EQ(sent<window::command::Decorations>(), (std::vector<window::command::Decorations>{{true}}));
  app.system_title_bar = false;
  frame();
  frame();
  EXPECT_EQ(sent<window::command::Decorations>(), (std::vector<window::command::Decorations>{{false}}));

  // Without window controls of its own the program leaves the decorations alone.
  App plain;
  plain.system_title_bar = true;
  window::Context other;
  other.set_screen_size(1000, 700);
  for (int i = 0; i < 3; ++i) {
    ImGui::NewFrame();
    plain.logic(other);
    plain.update(other);
    ImGui::Render();
  }
  for (auto& command : other.take_commands()) EXPECT_FALSE(std::holds_alternative<window::command::Decorations>(command));
}

TEST_F(Frames, DialogGenerationAndInterfaceScale) {
  frame();
  const uint64_t generation = app.dialog_generation;
  frame();
  EXPECT_EQ(app.dialog_generation, generation);
  ASSERT_EQ(app.apply_option("dialog", "security"), std::nullopt);
  frame();
  EXPECT_EQ(app.dialog_generation, generation + 1);
  ASSERT_EQ(app.apply_option("dialog", "fonts"), std::nullopt);  // another tab of the same dialog
  frame();
  ASSERT_EQ(app.apply_option("dialog", "none"), std::nullopt);
  frame();
  EXPECT_EQ(app.dialog_generation, generation + 3);

  // A settings scale outside 0.5 to 3.0 gives 1; the option's pixels per
  // point are divided by the display's own.
  app.ui_scale = InterfaceScale{3.5f};
  frame();
  EXPECT_EQ(context.zoom_factor(), 1.0f);
  app.ui_scale = InterfaceScale{1.25f};
  frame();
  EXPECT_EQ(context.zoom_factor(), 1.25f);
  context.viewport_mut().native_pixels_per_point = 2.0f;
  ASSERT_EQ(app.apply_option("ui-scale", "300"), std::nullopt);
  frame();
  EXPECT_EQ(context.zoom_factor(), 1.5f);
  // Given once: the toolkit's own change is not undone every frame.
  context.set_zoom_factor(1.0f);
  frame();
  EXPECT_EQ(context.zoom_factor(), 1.0f);
}

TEST_F(Frames, WheelSpeedFollowsTheSettingAndCtrlZoomsTheSame) {
  for (auto [speed, points] : {std::pair{ScrollSpeed::Slow, 50.0f}, {ScrollSpeed::Normal, 100.0f},
                               {ScrollSpeed::Fast, 200.0f}}) {
    app.scroll_speed = speed;
    window::RawInput raw;
    window::WheelEvent plain, zoom;
    plain.unit = zoom.unit = window::WheelEvent::Unit::Line;
    plain.dy = zoom.dy = 1;
    zoom.modifiers.command = true;
    raw.events = {plain, zoom};
    app.raw_input_hook(context, raw);
    EXPECT_EQ(context.line_scroll_points(), points);
    EXPECT_FLOAT_EQ(std::get<window::WheelEvent>(raw.events[0]).dy, 1);
    EXPECT_FLOAT_EQ(std::get<window::WheelEvent>(raw.events[1]).dy * points, 40);
  }
}

TEST_F(Frames, NothingIsDrawnBeforeTheInterfaceIsReady) {
  frame();
  EXPECT_FALSE(app.started);
  EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 0);
  frame();
  EXPECT_TRUE(app.started);
  EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, 0);
}

}  // namespace
