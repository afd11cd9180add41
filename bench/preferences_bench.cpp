// The window under Xvfb (Mesa's llvmpipe) with the Preferences dialog open
// over it: how long a frame takes at 1440 × 920, beside the same window
// without the dialog. Prints both figures and whether the dialog's frame
// meets 16 ms.
//
//   build/<config>/bench/preferences_bench

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "testsupport/e2e.hpp"

namespace quillet::testsupport::e2e {
const char* quillet_binary() { return QUILLET_BINARY; }
}  // namespace quillet::testsupport::e2e

using namespace quillet::testsupport::e2e;
using Clock = std::chrono::steady_clock;

namespace {

// A drag of 40 steps over an empty part of the workspace is fed one list per
// frame: 43 lists, answered in the frame after the last one (well within the
// channel's 5 s also in a sanitizer build). The best of three rounds; a
// round the window refused (its focus moved meanwhile) is run again, and
// never counts.
double frame_ms(Session& session) {
  double best = 1e9;
  for (int round = 0, tries = 0; round < 3 && tries < 10; ++tries) {
    const auto start = Clock::now();
    const Json reply = session.request("ui.drag", {{"from", {5, 300}}, {"to", {6, 301}}, {"steps", 40}});
    if (!reply.contains("result")) continue;
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 44.0);
    ++round;
  }
  return best;
}

}  // namespace

int main() {
  Session session(quillet_binary());
  session.env()["QUILLET_RENDERER"] = "gl";
  if (!session.launch()) {
    std::fprintf(stderr, "preferences_bench: the window did not start\n%s", session.log().c_str());
    return 1;
  }
  const double without = frame_ms(session);
  session.call("ui.command", {{"id", "app.preferences"}});
  if (!session.wait_until([](const Json& s) { return s["dialog"] == "Preferences"; }, 20s)) {
    std::fprintf(stderr, "preferences_bench: the dialog did not open\n");
    return 1;
  }
  const double with = frame_ms(session);
  const bool still_open = session.call("ui.state")["dialog"] == "Preferences";
  session.quit();
  std::printf("frame without a dialog: %.2f ms\n", without);
  std::printf("frame with Preferences open: %.2f ms (limit 16 ms): %s%s\n", with, with <= 16 ? "ok" : "SLOW",
              still_open ? "" : " (the dialog closed during the run)");
  return 0;
}
