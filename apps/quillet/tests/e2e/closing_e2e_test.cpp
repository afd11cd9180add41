// Unsaved work and the window: the program linked into this test runs in a
// child process under a fresh Xvfb, its documents changed through the engine
// before the first frame, and is driven over its automation channel as a
// person would: quitting asks about each unsaved document in turn, and every
// answer keeps or writes the files it should.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "create_app.hpp"
#include "engine/session.hpp"
#include "entry.hpp"
#include "testsupport/e2e.hpp"
#include "testsupport/page_trees.hpp"

namespace quillet::testsupport::e2e {
// No separate program: the application runs from this test's own code.
const char* quillet_binary() { return ""; }
}  // namespace quillet::testsupport::e2e

namespace {

using namespace quillet;
using namespace quillet::testsupport;
using namespace quillet::testsupport::e2e;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string password_for(const std::string& name) { return "pw-" + name; }

// The child: the environment of a fresh user, then the program's whole life.
[[noreturn]] void run_program(const fs::path& dir, const std::string& display, const std::vector<std::string>& args) {
  for (const char* sub : {"home", "config", "data", "cache", "run", "local", "state"}) {
    fs::create_directories(dir / sub);
  }
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
  ::setenv("DISPLAY", display.c_str(), 1);
  const int log = ::open((dir / "quillet.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (log >= 0) {
    ::dup2(log, 1);
    ::dup2(log, 2);
  }
  // Each start file gets its own open password: every tab has unsaved work.
  app::app_created_hook = [](ui::App& app) {
    for (const ui::DocumentTab& tab : app.tabs) {
      const auto* session = app.documents.engine().find(tab.id);
      if (session == nullptr) continue;
      const std::string password = password_for(session->display_name());
      engine::ProtectionSettings settings;
      settings.open_password = crypt::SecretBytes(crypt::ByteView(password.data(), password.size()));
      if (!app.documents.engine().apply_action(tab.id, engine::Action::ProtectWithPassword{settings})) std::_Exit(90);
    }
  };
  std::vector<std::string> all{"quillet", "--new-window", "--control", (dir / "ctl.json").string(), "--language", "en"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = app::main(static_cast<int>(all.size()), argv.data());
  // The graphics driver keeps allocations to the end: no leak check here.
  std::_Exit(status);
}

class UnsavedWork : public ::testing::Test {
 protected:
  void TearDown() override {
    client_.close();
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (HasFailure()) std::cerr << read_file(dir_ / "quillet.log").value_or("") << "\n";
  }

  // Starts the program on the files and waits until it answers.
  bool launch(const std::vector<std::string>& files) {
    if (!xvfb_.ok()) return false;
    child_ = ::fork();
    if (child_ == 0) run_program(dir_.path(), xvfb_.display(), files);
    if (child_ < 0) return false;
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < until) {
      if (exited(std::chrono::milliseconds(0))) return false;
      if (auto text = read_file(dir_ / "ctl.json"); text && !text->empty()) {
        const Json control = Json::parse(*text, nullptr, false);
        if (!control.is_object() || !client_.connect(control.value("port", 0))) return false;
        if (!client_.request("auth", {{"token", control.value("token", "")}}).contains("result")) return false;
        while (Clock::now() < until) {
          if (client_.request("ui.state").contains("result")) return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  Json call(const std::string& method, const Json& params = nullptr) { return testsupport::e2e::call_result(client_, method, params); }

  Json state() { return call("ui.state"); }

  bool wait_until(const std::function<bool(const Json&)>& predicate) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      Json reply = client_.request("ui.state");
      if (reply.contains("result") && predicate(reply["result"])) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  void key(const std::string& name, std::vector<std::string> modifiers = {}) {
    call("ui.key", {{"key", name}, {"modifiers", modifiers}});
  }

  std::optional<int> exited(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    do {
      int status = 0;
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (limit.count() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    return std::nullopt;
  }

  static std::vector<std::string> names(const Json& s) {
    std::vector<std::string> out;
    for (const Json& d : s["documents"]) out.push_back(d["name"]);
    return out;
  }

  TempDir dir_{"quillet-e2e"};
  Xvfb xvfb_;
  ControlClient client_;
  pid_t child_ = -1;
};

TEST_F(UnsavedWork, QuittingAsksAboutEachDocumentAndEveryAnswerKeepsItsWord) {
  std::map<std::string, std::string> original;
  std::vector<std::string> paths;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    original[name] = flat_page_tree_pdf(2);
    ASSERT_TRUE(write_file(dir_ / name, original[name]));
    paths.push_back((dir_ / name).string());
  }
  ASSERT_TRUE(launch(paths));
  Json s = state();
  ASSERT_EQ(names(s), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
  for (const Json& d : s["documents"]) EXPECT_EQ(d["dirty"], true) << d.dump();
  EXPECT_EQ(s["close_prompt"], false);

  // Ctrl+Q keeps the window and asks; Escape keeps everything.
  key("Q", {"ctrl"});
  ASSERT_TRUE(wait_until([](const Json& s) { return s["close_prompt"] == true; }));
  key("Escape");
  ASSERT_TRUE(wait_until([](const Json& s) { return s["close_prompt"] == false; }));
  EXPECT_EQ(names(state()).size(), 3u);
  EXPECT_FALSE(exited(std::chrono::milliseconds(200)));

  // ui.quit asks too.
  EXPECT_EQ(call("ui.quit"), (Json{{"needs_confirmation", true}, {"quitting", false}}));
  EXPECT_EQ(state()["close_prompt"], true);

  // Ctrl+D: a.pdf closes unwritten, and the question comes back for b.pdf.
  key("D", {"ctrl"});
  ASSERT_TRUE(wait_until([](const Json& s) { return s["documents"].size() == 2; }));
  EXPECT_EQ(read_bytes(dir_ / "a.pdf"), original["a.pdf"]);
  EXPECT_EQ(state()["close_prompt"], true);

  // Enter is Save: b.pdf is written with its new password and closes; then
  // the question is about c.pdf.
  key("Enter");
  ASSERT_TRUE(wait_until([](const Json& s) { return s["documents"].size() == 1; }));
  s = state();
  EXPECT_EQ(names(s), std::vector<std::string>{"c.pdf"});
  EXPECT_EQ(s["close_prompt"], true);
  const std::string b = (dir_ / "b.pdf").string();
  EXPECT_NE(tool_output({"qpdf", "--check", "--password=" + password_for("b.pdf"), b}).find("No syntax or stream"),
            std::string::npos);
  const std::string encryption = tool_output({"qpdf", "--show-encryption", "--password=" + password_for("b.pdf"), b});
  EXPECT_NE(encryption.find("R = 6"), std::string::npos) << encryption;
  EXPECT_EQ(tool_output({"qpdf", "--show-encryption", (dir_ / "a.pdf").string()}).find("R = 6"), std::string::npos);

  // Escape, then the Save command writes c.pdf and keeps its tab.
  key("Escape");
  ASSERT_TRUE(wait_until([](const Json& s) { return s["close_prompt"] == false; }));
  EXPECT_EQ(call("ui.command", {{"id", "file.save"}}), (Json{{"ran", "file.save"}}));
  ASSERT_TRUE(wait_until([](const Json& s) { return s["documents"].size() == 1 && s["documents"][0]["dirty"] == false; }));
  EXPECT_EQ(state()["notice"], "Saved c.pdf");
  const std::string c = (dir_ / "c.pdf").string();
  EXPECT_NE(tool_output({"qpdf", "--check", "--password=" + password_for("c.pdf"), c}).find("No syntax or stream"),
            std::string::npos);

  // Nothing unsaved is left: Ctrl+Q ends the program at once (before the
  // key's reply can be sent).
  client_.request("ui.key", {{"key", "Q"}, {"modifiers", {"ctrl"}}});
  EXPECT_EQ(exited(std::chrono::seconds(20)), 0);
}

}  // namespace
