// Every character of the Preferences dialog has a glyph once the atlas has
// caught up, in English, Vietnamese and Simplified Chinese, with the system's
// fallback faces (Noto) installed: frames of the dialog without a window,
// the text layer's count of characters drawn without a glyph read after each.

#include <imgui.h>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/interface_fonts.hpp"
#include "app-ui/preferences.hpp"
#include "font_fixture.hpp"
#include "window/context.hpp"

namespace {

using namespace quillet::ui;
namespace window = quillet::window;

// Frames of the open dialog in each language; the problems found.
std::string glyph_problems() {
  std::string problems;
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1440, 1600);
  io.DeltaTime = 1.0f / 60;
  io.IniFilename = nullptr;
  window::Context context;
  context.set_screen_size(1440, 1600);
  context.viewport_mut().inner_rect = window::Rect{0, 0, 1440, 1600};
  App app;
  app.dialog = std::string(kPreferencesDialog);
  theme::InterfaceFonts* fonts = nullptr;
  // The frame boundary as the window has it, then a frame. The atlas is
  // rebuilt at once rather than at its limited rate.
  auto frame = [&] {
    app.prepare_frame(context);
    fonts = &theme::interface_fonts();
    if (fonts->rebuild_pending()) fonts->rebuild();
    context.widgets().begin_frame({});
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1440, 1600));
    ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    show_dialogs(app, context);
    ImGui::Render();
    (void)context.widgets().end_frame();
  };
  // The count of the frame just drawn, closed by the next boundary.
  auto missing_after_boundary = [&] {
    app.prepare_frame(context);
    return theme::interface_fonts().last_frame_missing();
  };
  for (const char* code : {"en", "vi", "zh-hans"}) {
    app.language = code;
    i18n::set_current_language(*i18n::language_by_code(code));
    frame();
    const uint64_t first = missing_after_boundary();
    // Characters the catalog lacks (the name "简体中文") wait for a rebuild.
    if (std::string_view(code) == "zh-hans" && first == 0) problems += "zh-hans: nothing was missing at first\n";
    for (int i = 0; i < 3; ++i) frame();
    if (const uint64_t settled = missing_after_boundary(); settled != 0) {
      problems += fmt::format("{}: {} characters drawn without a glyph\n", code, settled);
    }
  }
  if (problems.empty() && fonts->installed_variant() != FallbackVariant::SimplifiedChinese) {
    problems += "the Chinese fallback was not installed\n";
  }
  i18n::set_current_language(i18n::LANGUAGES[0]);
  ImGui::DestroyContext();
  return problems;
}

TEST(PreferencesGlyphs, NoCharacterWithoutAGlyphOnceTheAtlasCaughtUp) {
  if (!font_fixture::have_system_fonts()) GTEST_SKIP() << "Noto and Liberation fonts are missing";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The system's fallbacks, resolved in a process of their own.
  font_fixture::Env env{{"WINDIR", std::nullopt}, {"SystemRoot", std::nullopt}, {"QUILLET_SYSTEM_FONTS", std::nullopt}};
  EXPECT_IN_FRESH_PROCESS(glyph_problems);
}

}  // namespace
