#pragma once
// End-to-end tests of the window: the program started under a fresh Xvfb of
// its own, with HOME, XDG_* and LOCALAPPDATA inside a temporary folder, and
// driven over its automation channel as a person would use it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testsupport/corpus.hpp"

namespace quillet::testsupport::e2e {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// `Xvfb -displayfd 3 -nolisten tcp`, no xauth; killed by its pid when it goes.
class Xvfb {
 public:
  explicit Xvfb(std::vector<std::string> extra_args = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A JSON-RPC client of the automation channel.
class ControlClient {
 public:
  ControlClient() = default;
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;
  bool connect(uint16_t port);
  // The reply object of one request ({"result"} or {"error"}).
  Json request(const std::string& method, const Json& params = nullptr);
  bool send_line(const std::string& text);
  // One reply line, or nothing on time-out or close.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 30s);
  void close();

 private:
  int fd_ = -1;
  std::string buffer_;
  uint64_t next_id_ = 1;
};

// The result of a request, asked again while the app says it is still
// starting; a failed test with the error otherwise.
Json call_result(ControlClient& client, const std::string& method, const Json& params = nullptr);

// A decoded picture: 8-bit RGBA rows from the top.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const;
};
std::optional<Picture> decode_png(const std::string& bytes);
std::string base64_decode(const std::string& text);

struct RunningProgram {
  pid_t pid = -1;
  std::filesystem::path log;  // standard output and error
};

// One test's world: a temporary folder T, an Xvfb, and the program.
class Session {
 public:
  explicit Session(std::string binary);
  ~Session();

  const std::filesystem::path& dir() const { return dir_.path(); }
  const std::string& display() const { return xvfb_->display(); }
  // The environment every launch gets (HOME, XDG_*, LOCALAPPDATA in T).
  std::map<std::string, std::string>& env() { return env_; }

  // Starts `quillet --new-window --control T/ctl.json --language en …`,
  // waits for the control file and authenticates. False on failure.
  bool launch(const std::vector<std::string>& args = {});
  // Starts the program with exactly these arguments (no control channel).
  RunningProgram spawn(const std::vector<std::string>& args, const std::string& log_name);
  // The exit status of a spawned program, or nothing when it outlives the limit.
  static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit);

  // The result of a request; a failed test with the error otherwise.
  Json call(const std::string& method, const Json& params = nullptr);
  // The whole reply.
  Json request(const std::string& method, const Json& params = nullptr) { return client_.request(method, params); }
  // Polls ui.state until the predicate holds.
  bool wait_until(const std::function<bool(const Json&)>& predicate, std::chrono::milliseconds limit = 10s);
  std::optional<Picture> screenshot(const Json& region = nullptr);

  // ui.quit and the exit status.
  std::optional<int> quit();
  pid_t pid() const { return program_.pid; }
  std::string log() const;
  const Json& control_file() const { return control_; }
  // Keeps the log and a screenshot in the artifacts folder (failed tests).
  void keep_artifacts(const std::string& test_name);

 private:
  TempDir dir_;
  std::unique_ptr<Xvfb> xvfb_;
  std::string binary_;
  std::map<std::string, std::string> env_;
  RunningProgram program_;
  ControlClient client_;
  Json control_;
};

// The gtest fixture: a Session per test, with the log and a screenshot of a
// failed test kept in $QUILLET_E2E_ARTIFACTS (default: the system's
// temporary folder, quillet-e2e-failures/).
class E2eTest : public ::testing::Test {
 protected:
  E2eTest();
  void TearDown() override;
  Session& session() { return *session_; }
  // The program under test (quillet_binary()).
  static std::string binary();

 private:
  std::unique_ptr<Session> session_;
};

// The program under test: each e2e test executable defines it.
const char* quillet_binary();

// Runs a peer tool and returns its standard output (empty on failure).
std::string tool_output(const std::vector<std::string>& args, int timeout_seconds = 60);

}  // namespace quillet::testsupport::e2e
