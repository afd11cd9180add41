// The application's frame step without a window: the logic step and the
// interface step with 25 documents open and idle (one of them showing), as
// the framework runs them every frame. Prints the figure and whether it
// meets 0.5 ms.
//
//   build/<config>/bench/frame_bench

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app-ui/app.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"
#include "window/context.hpp"

using namespace quillet;
using Clock = std::chrono::steady_clock;

int main() {
  constexpr int kTabs = 25;
  testsupport::TempDir dir;
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1440, 920);
  io.DeltaTime = 1 / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  window::Context context;
  context.set_screen_size(1440, 920);
  context.viewport_mut().inner_rect = window::Rect{0, 0, 1440, 920};

  auto app = std::make_unique<ui::App>();
  app->language = "en";
  for (int i = 0; i < kTabs; ++i) {
    const auto path = dir.path() / ("doc" + std::to_string(i) + ".pdf");
    testsupport::write_file(path, testsupport::flat_page_tree_pdf(8));
    if (app->open_path(path.string()) != ui::OpenPathResult::Opened) {
      std::fprintf(stderr, "frame_bench: %s did not open\n", path.c_str());
      return 1;
    }
  }
  auto frame = [&] {
    context.begin_frame();
    context.widgets().begin_frame({});
    ImGui::NewFrame();
    app->logic(context);
    app->update(context);
    ImGui::Render();
    context.widgets().end_frame();
    context.take_commands();
  };
  // Past the start frames, and the page picture asked for and settled.
  for (int i = 0; i < 30; ++i) frame();

  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    constexpr int kFrames = 400;
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames);
  }
  app.reset();
  ImGui::DestroyContext(imgui);
  std::printf("frame step with %d idle tabs: %.4f ms (limit 0.5 ms): %s\n", kTabs, best, best <= 0.5 ? "ok" : "SLOW");
  return 0;
}
