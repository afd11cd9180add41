// The look, without a window: installing the visuals, a toolkit frame that
// paints 64 icons from their cached textures, and rasterising every icon once
// (what the first frame that shows them pays).
//
//   build/<config>/bench/theme_bench

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app-ui/icons.hpp"
#include "app-ui/theme.hpp"
#include "window/context.hpp"

using namespace quillet;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double best_ms(int rounds, int repeats, F&& f) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i) f(i);
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / repeats);
  }
  return best;
}

}  // namespace

int main() {
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1440, 920);
  io.DeltaTime = 1 / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  window::Context context;
  context.viewport_mut().native_pixels_per_point = 2.0f;

  const double apply = best_ms(5, 200, [&](int i) { ui::apply_visuals(context, i % 2 == 0); });

  const auto icons = ui::lucide_icons();
  auto frame = [&](int) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("bench");
    ui::theme::apply_visuals(context, ui::EffectiveTheme::Dark);
    for (int k = 0; k < 64; ++k) {
      const float x = 8 + 20.0f * (k % 32), y = 8 + 20.0f * (k / 32);
      ui::widgets::paint_icon(context, nullptr, window::Rect{x, y, x + 16, y + 16}, icons[k].name, 16,
                              ui::dark_palette().control());
    }
    ImGui::End();
    ImGui::Render();
  };
  frame(0);  // makes the textures
  const double frame_ms = best_ms(5, 100, frame);

  const ui::IconSet& set = ui::icon_set();
  const double raster = best_ms(3, 1, [&](int) {
    for (const ui::IconSource& icon : icons) (void)ui::rasterize_icon(set.image(icon.name).bytes, 32);
  });
  ImGui::DestroyContext(imgui);

  std::printf("apply_visuals: %.4f ms\n", apply);
  std::printf("frame with the theme applied and 64 cached icons: %.3f ms (limit 16 ms): %s\n", frame_ms,
              frame_ms <= 16 ? "ok" : "SLOW");
  std::printf("rasterising all %zu icons at 32 px: %.2f ms (%.3f ms each)\n", icons.size(), raster,
              raster / static_cast<double>(icons.size()));
  return 0;
}
