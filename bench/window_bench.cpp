// The window under Xvfb (Mesa's llvmpipe): how long a frame takes at 1440 ×
// 920 with a page showing, and how long a ui.state round trip takes, in
// frames. Prints the figures and whether they meet 16 ms and 2 frames.
//
//   build/<config>/bench/window_bench [file.pdf]   (default: the first corpus file)

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "testsupport/e2e.hpp"

namespace quillet::testsupport::e2e {
const char* quillet_binary() { return QUILLET_BINARY; }
}  // namespace quillet::testsupport::e2e

using namespace quillet::testsupport;
using namespace quillet::testsupport::e2e;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  std::string file;
  if (argc > 1) {
    file = argv[1];
  } else {
    for (const CorpusFile& f : corpus_files()) {
      if (!f.listed) {
        file = f.path.string();
        break;
      }
    }
  }
  Session session(quillet_binary());
  session.env()["QUILLET_RENDERER"] = "gl";
  if (!session.launch(file.empty() ? std::vector<std::string>{} : std::vector<std::string>{file})) {
    std::fprintf(stderr, "window_bench: the window did not start\n%s", session.log().c_str());
    return 1;
  }
  session.wait_until([](const Json& s) { return s["active"].is_null() || !s["active"]["pages_on_screen"].empty(); },
                     60s);
  const Json window = session.call("ui.state")["window"];

  // A drag of 200 steps is fed one list per frame: 203 lists, answered in
  // the frame after the last one.
  double frame_ms = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    session.call("ui.drag", {{"from", {5, 5}}, {"to", {6, 6}}, {"steps", 200}});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 204.0;
    frame_ms = std::min(frame_ms, ms);
  }

  std::vector<double> trips;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    session.call("ui.state");
    trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(trips.begin(), trips.end());
  const double median = trips[trips.size() / 2];
  session.quit();

  std::printf("window %gx%g points, file %s\n", window["width"].get<double>(), window["height"].get<double>(),
              file.empty() ? "(none)" : file.c_str());
  std::printf("frame: %.2f ms (limit 16 ms): %s\n", frame_ms, frame_ms <= 16 ? "ok" : "SLOW");
  std::printf("ui.state round trip: median %.2f ms = %.2f frames (limit 2): %s\n", median, median / frame_ms,
              median <= 2 * frame_ms ? "ok" : "SLOW");
  return 0;
}
