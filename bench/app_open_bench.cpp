// Opening the largest corpus file in the application without a window: the
// file opens on the document-open worker while the logic step runs frame
// after frame. Prints the longest logic step while it opens (limit 2 ms) and
// the time until its tab exists, beside DocumentSession::open of the same
// bytes on this thread (limit 1.1 times that plus one frame).
//
//   build/<config>/bench/app_open_bench [folder]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app-ui/app.hpp"
#include "common.hpp"
#include "window/context.hpp"

using Clock = std::chrono::steady_clock;
namespace ui = quillet::ui;

namespace {

// One frame at 60 frames a second.
constexpr double kFrameMs = 1000.0 / 60.0;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto files = quillet::bench::load_pdfs(quillet::bench::folder_from(argc, argv));
  const quillet::bench::PdfFile* largest = nullptr;
  for (const auto& file : files) {
    if (file.password) continue;  // a prompt is not a tab
    if (!largest || file.bytes->size() > largest->bytes->size()) largest = &file;
  }
  if (!largest) {
    std::fprintf(stderr, "app_open_bench: no PDF without a password in the folder\n");
    return 1;
  }

  // The engine's open alone, best of three.
  double engine_ms = 1e18;
  {
    ui::Documents documents;
    for (int round = 0; round < 3; ++round) {
      const auto start = Clock::now();
      auto opened = ui::Documents::open_detached(documents.open_context(), "largest.pdf", largest->path,
                                                 largest->bytes, std::nullopt);
      engine_ms = std::min(engine_ms, ms_since(start));
      if (!opened) {
        std::fprintf(stderr, "app_open_bench: %s does not open: %s\n", largest->relative.c_str(),
                     opened.error().text.c_str());
        return 1;
      }
    }
  }

  // Through the application, best of three.
  double tab_ms = 1e18, worst_step_ms = 0;
  size_t frames = 0;
  for (int round = 0; round < 3; ++round) {
    quillet::window::Context context;
    ui::App app;
    app.logic(context);  // the first frame: from now on files open on the worker
    const auto start = Clock::now();
    if (app.open_path(largest->path) != ui::OpenPathResult::Queued) {
      std::fprintf(stderr, "app_open_bench: the open was not queued: %s\n", app.status.value_or("").c_str());
      return 1;
    }
    double round_worst = 0;
    size_t round_frames = 0;
    while (app.tabs.empty()) {
      const auto step = Clock::now();
      app.logic(context);
      round_worst = std::max(round_worst, ms_since(step));
      ++round_frames;
      if (!app.pending_opens.empty() || app.tabs.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (app.pending_opens.empty() && app.tabs.empty()) {
        std::fprintf(stderr, "app_open_bench: no tab: %s\n", app.status.value_or("").c_str());
        return 1;
      }
    }
    if (ms_since(start) < tab_ms) {
      tab_ms = ms_since(start);
      frames = round_frames;
    }
    worst_step_ms = std::max(worst_step_ms, round_worst);
  }

  const double limit_ms = 1.1 * engine_ms + kFrameMs;
  std::printf("file: %s (%zu bytes)\n", largest->relative.c_str(), largest->bytes->size());
  std::printf("DocumentSession::open: %.1f ms\n", engine_ms);
  std::printf("tab after: %.1f ms over %zu logic steps (limit 1.1 x open + one frame = %.1f ms): %s\n", tab_ms, frames,
              limit_ms, tab_ms <= limit_ms ? "ok" : "SLOW");
  std::printf("longest logic step while it opened: %.3f ms (limit 2 ms): %s\n", worst_step_ms,
              worst_step_ms <= 2.0 ? "ok" : "SLOW");
  return 0;
}
