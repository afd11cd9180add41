#include "entry.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "logger.hpp"
#include "test_support.hpp"

extern char** environ;

namespace {

using testing_support::read_file;
using testing_support::TempDir;
namespace fs = std::filesystem;

TEST(InternalError, DescribesTheUncaughtException) {
  EXPECT_EQ(quillet::app::describe_internal_error(), "terminate called without an active exception");
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    EXPECT_EQ(quillet::app::describe_internal_error(), "uncaught exception of type std::runtime_error: boom");
  }
  try {
    throw 7;
  } catch (...) {
    EXPECT_EQ(quillet::app::describe_internal_error(), "uncaught exception of type int");
  }
}

void fail_in_a_thread(const char* filter) {
  quillet::app::install_logger(quillet::app::parse_log_filter(filter));
  std::set_terminate(quillet::app::internal_error_hook);
  std::thread([] { throw std::runtime_error("boom"); }).join();
}

TEST(InternalErrorDeathTest, LoggedWhenErrorsOfQuilletPass) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fail_in_a_thread("error"),
               "Z ERROR \\[\\?\\] quillet: internal error: uncaught exception of type "
               "std::runtime_error: boom");
}

TEST(InternalErrorDeathTest, WrittenToStandardErrorOtherwise) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fail_in_a_thread("quillet=off"),
               "^quillet: internal error: uncaught exception of type std::runtime_error: boom");
}

// Runs the built program with a private data folder and home.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
              bool close_stdout = false) {
    env.try_emplace("LOCALAPPDATA", data.path().string());
    env.try_emplace("HOME", data.path().string());
    env.try_emplace("QUILLET_RENDERER", "gl");
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // No display: these launches end where the window would open.
      if (name == "QUILLET_LOG" || name == "XDG_DATA_HOME" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          env.contains(name)) {
        continue;
      }
      entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);

    std::vector<char*> argv{const_cast<char*>(QUILLET_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path out_path = io.path() / "out";
    const fs::path err_path = io.path() / "err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (close_stdout) {
        ::close(1);
      } else {
        ::dup2(out, 1);
      }
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    Outcome result;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
  }

  fs::path logs() const { return data.path() / "Orvane" / "data" / "logs"; }

  TempDir data;
  TempDir io;
};

TEST_F(Program, VersionAndHelpPrintAndEndBeforeAnyFileWork) {
  Outcome version = run({"--version", "file.pdf"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quillet 0.17.7\n");
  EXPECT_EQ(version.err, "");

  Outcome help = run({"file.pdf", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, std::string(quillet::app::usage_text()) + "\n");
  EXPECT_FALSE(fs::exists(data.path() / "Orvane"));

  EXPECT_EQ(run({"--version"}, {}, /*close_stdout=*/true).status, 0);
}

TEST_F(Program, FinishUpdateIsNotAvailable) {
  Outcome update = run({"--finish-update", "--version"});
  EXPECT_EQ(update.status, 1);
  EXPECT_EQ(update.out, "");
  EXPECT_EQ(update.err, "quillet: updates are not available in this build\n");
  EXPECT_FALSE(fs::exists(data.path() / "Orvane"));
}

// Without a display the launch ends with status 1 and the window system's
// error once everything before the window has run.
constexpr std::string_view kNoWindow = "Error: the window system is not available: ";

TEST_F(Program, LogFileAppearsAndIsRotatedOnTheNextStart) {
  Outcome first = run({"a.pdf", "--zoom", "150"});
  EXPECT_EQ(first.status, 1);
  const std::string log = read_file(logs() / "quillet.log");
  // Every kept line reaches both; the error line goes to standard error only.
  ASSERT_TRUE(first.err.starts_with(log)) << first.err;
  EXPECT_TRUE(first.err.substr(log.size()).starts_with(kNoWindow)) << first.err;
  EXPECT_NE(log.find(" INFO  [main] quillet: Quillet 0.17.7, log file " + (logs() / "quillet.log").string() + "\n"),
            std::string::npos);
  EXPECT_EQ(fs::status(logs()).permissions() & fs::perms::all, fs::perms::owner_all);

  Outcome second = run({});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(read_file(logs() / "quillet.1.log"), log);
  EXPECT_TRUE(second.err.starts_with(read_file(logs() / "quillet.log")));
}

TEST_F(Program, LogFilterVariableIsObeyed) {
  Outcome quiet = run({"a.pdf"}, {{"QUILLET_LOG", "error"}});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_TRUE(quiet.err.starts_with(kNoWindow)) << quiet.err;
  EXPECT_TRUE(fs::exists(logs() / "quillet.log"));
  EXPECT_EQ(read_file(logs() / "quillet.log"), "");

  Outcome blank = run({"a.pdf"}, {{"QUILLET_LOG", "  "}});  // blank means the default
  EXPECT_NE(blank.err.find("quillet: Quillet 0.17.7, log file"), std::string::npos);

  Outcome targeted = run({"a.pdf"}, {{"QUILLET_LOG", "off,quillet=info"}});
  EXPECT_NE(targeted.err.find("quillet: Quillet 0.17.7, log file"), std::string::npos);
}

TEST_F(Program, GpuBackEndAskedForEndsWithoutRetry) {
  Outcome gpu = run({}, {{"QUILLET_RENDERER", "wgpu"}});
  EXPECT_EQ(gpu.status, 1);
  EXPECT_EQ(gpu.err.find("starting with OpenGL instead"), std::string::npos);
  EXPECT_NE(gpu.err.find("Error: no GPU back end is available in this build\n"), std::string::npos) << gpu.err;

  Outcome automatic = run({}, {{"QUILLET_RENDERER", "vulkan"}});
  EXPECT_EQ(automatic.status, 1);
  EXPECT_NE(automatic.err.find(" ERROR [main] quillet: the GPU renderer didn't start (no GPU back end is available in "
                               "this build); starting with OpenGL instead"),
            std::string::npos)
      << automatic.err;
  EXPECT_NE(automatic.err.find(kNoWindow), std::string::npos);
}

TEST_F(Program, OlderDataFolderIsMovedAndTheMoveLogged) {
  const fs::path old_folder = data.path() / "Pressel" / "data";
  fs::create_directories(old_folder);
  testing_support::write_file(old_folder / "settings", "kept");
  Outcome moved = run({});
  EXPECT_EQ(moved.status, 1);
  const fs::path new_folder = data.path() / "Orvane" / "data";
  EXPECT_EQ(read_file(new_folder / "settings"), "kept");
  const std::string log = read_file(logs() / "quillet.log");
  EXPECT_NE(log.find(" INFO  [main] quillet: moved " + old_folder.string() + " to " + new_folder.string() + "\n"),
            std::string::npos)
      << log;
}

}  // namespace
