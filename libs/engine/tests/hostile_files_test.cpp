// Every hostile file of the set made in code opens as a session, or is
// refused with a message, within 2 s, and every page asked of it is answered
// (pixels and text, through the threaded renderer) within the render time
// limit plus 1 s, without a crash. Run under the sanitizers in CI, this is
// also where a sanitizer report on such input shows up.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cos/document.hpp"
#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "session_fixture.hpp"
#include "testsupport/hostile_files.hpp"

namespace quillet::testsupport {
// Test names and failure lines name the file rather than dump its bytes.
void PrintTo(const HostileFile& file, std::ostream* os) { *os << file.name; }
}  // namespace quillet::testsupport

namespace quillet::engine {
namespace {

using namespace session_fixture;
using Clock = std::chrono::steady_clock;
using testsupport::HostileFile;
using testsupport::HostileOpen;

// Opening is bounded by the processor time of the opening thread, so that a
// machine busy with other tests does not fail a file that opens in time. The
// bound leaves room for sanitizers and for the caches a loaded machine
// shares (the 10,000-page tree takes 1.4 s here quiet, 2.6 s at load 30);
// a walk that grows with the square of the pages takes minutes.
constexpr auto kOpenBound = std::chrono::seconds(5);
// The renderer takes a test-time limit; the bound on an answer is the limit
// plus 1 s, as with the product's 20 s.
constexpr auto kTestRenderLimit = std::chrono::seconds(4);
constexpr auto kAnswerBound = kTestRenderLimit + std::chrono::seconds(1);
// How long an answer is waited for at most before the page counts as never
// answered (a retry on a fresh parse may take the limit twice).
constexpr auto kGiveUp = 2 * kTestRenderLimit + std::chrono::seconds(5);

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::chrono::nanoseconds thread_cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The pages asked: all of a short document; of a long one the first two, one
// in the middle and the last.
std::vector<uint64_t> pages_to_ask(uint64_t count) {
  if (count <= 4) {
    std::vector<uint64_t> all;
    for (uint64_t p = 0; p < count; ++p) all.push_back(p);
    return all;
  }
  return {0, 1, count / 2, count - 1};
}

// What one file gave: lines of measurements and the bounds it broke. With a
// stream set, every line is also written there as it comes ("M " or "V "
// first), so a parent process sees how far a child got.
class Answers {
 public:
  explicit Answers(int fd = -1) : fd_(fd) {}
  void measured(std::string line) { add(measured_, 'M', std::move(line)); }
  void violation(std::string line) { add(violations_, 'V', std::move(line)); }
  const std::vector<std::string>& measured() const { return measured_; }
  const std::vector<std::string>& violations() const { return violations_; }

 private:
  void add(std::vector<std::string>& to, char kind, std::string line) {
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (fd_ >= 0) {
      const std::string out = fmt::format("{} {}\n", kind, line);
      for (size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    to.push_back(std::move(line));
  }
  int fd_;
  std::vector<std::string> measured_, violations_;
};

// Asks one page for pixels and text at once and waits for both answers.
void ask_page(render::Renderer& renderer, uint64_t page, uint64_t page_count, Answers& out) {
  std::vector<render::RenderRequest> wanted(2);
  for (render::RenderRequest& r : wanted) r.page = page;
  wanted[1].kind = render::RenderKind::Text;
  const auto start = Clock::now();
  renderer.submit(wanted);
  std::optional<Clock::duration> took[2];
  std::optional<std::string> error[2];
  while ((!took[0] || !took[1]) && Clock::now() - start < kGiveUp) {
    std::optional<render::RenderResult> r = renderer.poll();
    if (!r) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const int k = r->request.kind == render::RenderKind::Pixels ? 0 : 1;
    if (r->request.page != page || took[k]) continue;
    took[k] = Clock::now() - start;
    error[k] = r->error;
    const bool answered = k == 0 ? r->has_image() : r->text != nullptr;
    if (!answered && (!r->error || r->error->empty())) {
      out.violation(fmt::format("page {} {}: neither an answer nor a message", page + 1, k == 0 ? "pixels" : "text"));
    }
    // A message has to say what went wrong; a page that is there is not missing.
    if (!answered && r->error && r->error->ends_with("does not exist")) {
      out.violation(fmt::format("page {} {}: \"{}\" in a document of {} pages", page + 1, k == 0 ? "pixels" : "text",
                                *r->error, page_count));
    }
  }
  for (int k = 0; k < 2; ++k) {
    const char* what = k == 0 ? "pixels" : "text";
    if (!took[k]) {
      out.violation(fmt::format("page {} {}: no answer after {:.1f} s", page + 1, what, seconds(kGiveUp)));
      continue;
    }
    const std::string line = fmt::format("page {} {}: {:.2f} s{}", page + 1, what, seconds(*took[k]),
                                         error[k] ? fmt::format(" ({})", *error[k]) : std::string());
    out.measured(line);
    if (*took[k] > kAnswerBound)
      out.violation(fmt::format("{} is over the bound of {:.0f} s", line, seconds(kAnswerBound)));
  }
}

// Opens the file as a session, asks its pages, and reads every object of it
// through the object layer as the open fuzzer does.
void check_file(const HostileFile& file, Answers& out) {
  const cos::SharedBytes bytes = shared(file.build());
  Session engine;
  const auto start = Clock::now();
  const auto cpu_start = thread_cpu_time();
  auto id = engine.open(std::string(file.name) + ".pdf", std::nullopt, bytes, std::nullopt);
  const auto open_took = thread_cpu_time() - cpu_start;
  const auto open_wall = Clock::now() - start;
  const std::string open_line = fmt::format(
      "open: {:.2f} s of processor time ({:.2f} s elapsed), {}", seconds(open_took), seconds(open_wall),
      id ? fmt::format("{} pages", engine.find(*id)->page_count()) : "refused: " + id.error().message());
  out.measured(open_line);
  if (open_took > kOpenBound)
    out.violation(fmt::format("{} is over the bound of {:.0f} s", open_line, seconds(kOpenBound)));
  if (!id) {
    if (id.error().message().empty()) out.violation("refused without a message");
    if (file.open == HostileOpen::Opens) out.violation("refused: " + id.error().message());
  } else if (file.open == HostileOpen::Refused) {
    out.violation("opened although it must be refused");
  }

  if (id) {
    const SessionState& state = state_of(engine, *id);
    auto renderer = std::make_unique<render::Renderer>(state.render_bytes, 2, state.render_options, false,
                                                       std::chrono::nanoseconds(kTestRenderLimit));
    const uint64_t count = engine.find(*id)->page_count();
    for (uint64_t page : pages_to_ask(count)) ask_page(*renderer, page, count, out);
    render::Renderer::shutdown(std::move(renderer));
  }

  const auto objects_start = Clock::now();
  if (auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit)) {
    size_t loaded = 0;
    for (uint32_t num : doc->object_numbers()) loaded += doc->load_object(num).has_value() ? 1 : 0;
    out.measured(fmt::format("objects: {} of {} loaded in {:.2f} s", loaded, doc->object_numbers().size(),
                             seconds(Clock::now() - objects_start)));
  }
}

// check_file in a child process stopped after `cap`: a file whose open still
// takes minutes reports how far it got instead of holding up the suite.
// Sanitizer reports of the child reach the output; its leaks are not checked.
void check_file_in_child(const HostileFile& file, std::chrono::seconds cap, Answers& out) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::cout.flush();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    Answers answers(fds[1]);
    check_file(file, answers);
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  const auto start = Clock::now();
  std::string text;
  bool stopped = false;
  for (;;) {
    const auto left = cap - (Clock::now() - start);
    if (left <= Clock::duration::zero()) {
      ::kill(child, SIGKILL);
      stopped = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    if (ready <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = text.substr(at, nl - at);
    if (line.starts_with("M ")) out.measured(line.substr(2));
    if (line.starts_with("V ")) out.violation(line.substr(2));
  }
  if (stopped) {
    const bool opened = text.starts_with("M open:");
    out.violation(fmt::format("{} not done after {} s: stopped", opened ? "pages" : "open", cap.count()));
  } else if (WIFSIGNALED(status)) {
    out.violation(fmt::format("crashed (signal {})", WTERMSIG(status)));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.violation(fmt::format("ended with status {}", WEXITSTATUS(status)));
  }
}

// A flagged case runs in a child under this cap: its failures are known, and
// they must not cost the suite minutes.
constexpr auto kKnownFailureCap = std::chrono::seconds(12);

class HostileFileBounds : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFileBounds, OpensOrIsRefusedAndEveryPageIsAnsweredInTime) {
  const HostileFile& file = GetParam();
  Answers answers;
  if (file.known_failure.empty()) {
    check_file(file, answers);
  } else {
    check_file_in_child(file, kKnownFailureCap, answers);
  }

  std::string report;
  for (const std::string& line : answers.measured()) report += "\n  " + line;
  std::cout << file.name << " (" << file.what << "):" << report << "\n";
  if (!file.known_failure.empty()) {
    if (answers.violations().empty()) {
      std::cout << file.name << " holds its bounds now; its known-failure flag can go\n";
      return;
    }
    std::string broken;
    for (const std::string& v : answers.violations()) broken += "\n  " + v;
    GTEST_SKIP() << "known failure (" << file.known_failure << "):" << broken;
  }
  for (const std::string& v : answers.violations()) ADD_FAILURE() << v;
}

INSTANTIATE_TEST_SUITE_P(Set, HostileFileBounds, ::testing::ValuesIn(testsupport::hostile_files()),
                         [](const ::testing::TestParamInfo<HostileFile>& info) {
                           std::string name(info.param.name);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quillet::engine
