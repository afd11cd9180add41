#include "logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using quillet::app::LogFilter;
using quillet::app::Logger;
using quillet::log::Level;
using quillet::log::LevelFilter;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;
using namespace std::chrono;

// 2025-03-14T09:26:53.589Z
constexpr sys_time<milliseconds> kMarch14{sys_days{year{2025} / 3 / 14} + hours(9) + minutes(26) + seconds(53) +
                                          milliseconds(589)};

std::string directives_text(const LogFilter& filter) {
  std::string out;
  for (const auto& d : filter.directives) {
    out += d.pattern + "=" + std::to_string(static_cast<int>(d.level)) + ";";
  }
  return out;
}

TEST(LogFilterParsing, Pieces) {
  struct Case {
    std::string text;
    LevelFilter default_level;
    std::string directives;  // pattern=levelnumber; …
  };
  const std::vector<Case> cases = {
      {"", LevelFilter::Error, ""},
      {"debug", LevelFilter::Debug, ""},
      {"warn,quillet::motion=trace", LevelFilter::Warn, "quillet::motion=5;"},
      {"quillet=debug,quillet::single_instance=off", LevelFilter::Error, "quillet=4;quillet::single_instance=0;"},
      // The first piece sets the default; the second is a target named info.
      {"info,info=debug", LevelFilter::Info, "info=4;"},
      {"quillet=verbose", LevelFilter::Error, ""},
      // "warning" is no level name, so it names a target.
      {"warning", LevelFilter::Error, "warning=5;"},
      {" Quillet = DeBuG , , TRACE ", LevelFilter::Trace, "Quillet=4;"},
      {"info,debug", LevelFilter::Debug, ""},
      {"=info,a=b=c,x=", LevelFilter::Error, ""},
      {"quillet*", LevelFilter::Error, "quillet*=5;"},
      {"\u3000quillet\u00A0=\tinfo", LevelFilter::Error, "quillet=3;"},
  };
  for (const Case& c : cases) {
    const LogFilter filter = quillet::app::parse_log_filter(c.text);
    EXPECT_EQ(filter.default_level, c.default_level) << c.text;
    EXPECT_EQ(directives_text(filter), c.directives) << c.text;
  }
}

TEST(LogFilterParsing, FilterTextFallsBackToDefault) {
  EXPECT_EQ(quillet::app::log_filter_text(nullptr), "warn,quillet*=info");
  EXPECT_EQ(quillet::app::log_filter_text(""), "warn,quillet*=info");
  EXPECT_EQ(quillet::app::log_filter_text(" \t\n\u3000"), "warn,quillet*=info");  // blank: not "off"
  EXPECT_EQ(quillet::app::log_filter_text("debug\xff"), "warn,quillet*=info");    // not valid text
  EXPECT_EQ(quillet::app::log_filter_text(" debug "), " debug ");
}

TEST(LogFilterMatching, Table) {
  struct Case {
    std::string filter;
    Level level;
    std::string target;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"debug", Level::Debug, "anything", true},
      {"debug", Level::Trace, "anything", false},
      {"warn,quillet::motion=trace", Level::Trace, "quillet::motion", true},
      {"warn,quillet::motion=trace", Level::Trace, "quillet::motion::probe", true},
      {"warn,quillet::motion=trace", Level::Trace, "quillet::motionless", false},
      {"warn,quillet::motion=trace", Level::Info, "quillet", false},
      {"warn,quillet::motion=trace", Level::Warn, "quillet", true},
      // The longer pattern decides.
      {"quillet=debug,quillet::single_instance=off", Level::Error, "quillet::single_instance", false},
      {"quillet=debug,quillet::single_instance=off", Level::Debug, "quillet::motion", true},
      {"quillet=debug,quillet::single_instance=off", Level::Debug, "quillet_render::raster", false},
      {"quillet=debug,quillet::single_instance=off", Level::Error, "quillet_render::raster", true},
      {"quillet::single_instance=off,quillet=debug", Level::Error, "quillet::single_instance", false},
      // A trailing star matches by prefix, the star counted in the length.
      {"warn,quillet*=info", Level::Info, "quillet", true},
      {"warn,quillet*=info", Level::Info, "quillet::motion", true},
      {"warn,quillet*=info", Level::Info, "quillet_render::raster", true},
      {"warn,quillet*=info", Level::Info, "quillet_app_ui::portable", true},
      {"warn,quillet*=info", Level::Info, "other", false},
      {"warn,quillet*=info", Level::Warn, "other", true},
      {"*=debug", Level::Debug, "", true},
      {"quillet=trace,quillet*=off", Level::Error, "quillet", false},  // 8 chars beat 7
      // Equally long patterns: the later one decides.
      {"ab=trace,a*=off", Level::Error, "ab", false},
      {"a*=off,ab=trace", Level::Trace, "ab", true},
      {"off", Level::Error, "quillet", false},
      {"info=debug", Level::Debug, "info", true},
  };
  for (const Case& c : cases) {
    const LogFilter filter = quillet::app::parse_log_filter(c.filter);
    EXPECT_EQ(filter.enabled(c.level, c.target), c.passes)
        << c.filter << " level " << static_cast<int>(c.level) << " target " << c.target;
  }
}

TEST(LogFilterMatching, MaxLevelIsTheHighestOfDefaultAndDirectives) {
  EXPECT_EQ(quillet::app::parse_log_filter("warn,quillet*=info").max_level(), LevelFilter::Info);
  EXPECT_EQ(quillet::app::parse_log_filter("quillet=debug,x=off").max_level(), LevelFilter::Debug);
  EXPECT_EQ(quillet::app::parse_log_filter("trace,x=off").max_level(), LevelFilter::Trace);
  EXPECT_EQ(quillet::app::parse_log_filter("off").max_level(), LevelFilter::Off);
}

TEST(LogLineFormat, TimeLevelThreadTargetMessage) {
  struct Case {
    system_clock::time_point time;
    Level level;
    std::string thread;
    std::string message;
    std::string line;
  };
  const auto t = system_clock::time_point(kMarch14);
  const std::vector<Case> cases = {
      {t, Level::Info, "main", "Quillet 0.17.7, log file x",
       "2025-03-14T09:26:53.589Z INFO  [main] quillet: Quillet 0.17.7, log file x\n"},
      {t, Level::Error, "?", "m", "2025-03-14T09:26:53.589Z ERROR [?] quillet: m\n"},
      {t, Level::Warn, "w", "m", "2025-03-14T09:26:53.589Z WARN  [w] quillet: m\n"},
      {t, Level::Debug, "w", "m", "2025-03-14T09:26:53.589Z DEBUG [w] quillet: m\n"},
      {t, Level::Trace, "w", "m", "2025-03-14T09:26:53.589Z TRACE [w] quillet: m\n"},
      // One trailing line feed is dropped, no more.
      {t, Level::Info, "main", "two\n\n", "2025-03-14T09:26:53.589Z INFO  [main] quillet: two\n\n"},
      // Milliseconds are truncated, not rounded.
      {t + microseconds(999), Level::Info, "main", "m", "2025-03-14T09:26:53.589Z INFO  [main] quillet: m\n"},
      // Zero padding and a date at a month's end.
      {sys_days{year{2024} / 2 / 29} + hours(1) + minutes(2) + seconds(3) + milliseconds(4), Level::Info, "main", "m",
       "2024-02-29T01:02:03.004Z INFO  [main] quillet: m\n"},
      // A clock before 1970 reads as its start.
      {system_clock::time_point(sys_days{year{1969} / 12 / 31}), Level::Info, "main", "m",
       "1970-01-01T00:00:00.000Z INFO  [main] quillet: m\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillet::app::format_log_line(c.time, quillet::log::Record{c.level, "quillet", c.message}, c.thread),
              c.line);
  }
}

TEST(LogFiles, RotationIndexNames) {
  EXPECT_EQ(quillet::app::log_file_path("/d/logs", 0), fs::path("/d/logs/quillet.log"));
  EXPECT_EQ(quillet::app::log_file_path("/d/logs", 1), fs::path("/d/logs/quillet.1.log"));
  EXPECT_EQ(quillet::app::log_file_path("/d/logs", 2), fs::path("/d/logs/quillet.2.log"));
}

// A logger with a fixed clock whose standard-error lines are kept.
class LoggerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Logger> make(const std::string& filter, std::uint64_t cap = quillet::app::kLogFileCap) {
    quillet::app::LoggerOptions options;
    options.cap = cap;
    options.clock = [] { return system_clock::time_point(kMarch14); };
    options.error_output = [this](std::string_view line) {
      const std::lock_guard lock(mutex);
      error_lines.emplace_back(line);
    };
    return std::make_unique<Logger>(quillet::app::parse_log_filter(filter), options);
  }
  static std::string line(Level level, const std::string& message, const std::string& thread = "main") {
    return quillet::app::format_log_line(system_clock::time_point(kMarch14),
                                         quillet::log::Record{level, "quillet", message}, thread);
  }
  fs::path logs() const { return dir.path() / "logs"; }
  std::string log_text() const { return read_file(logs() / "quillet.log"); }
  std::string startup_line() const {
    return line(Level::Info, "Quillet 0.17.7, log file " + (logs() / "quillet.log").string());
  }

  TempDir dir;
  std::mutex mutex;
  std::vector<std::string> error_lines;
};

TEST_F(LoggerTest, FilteredRecordsReachNeitherStandardErrorNorFile) {
  auto logger = make("warn,quillet::motion=trace");
  logger->log({Level::Info, "quillet", "dropped"});
  logger->log({Level::Trace, "quillet::motion", "kept"});
  logger->open_file(dir.path());  // its start-up line is info: filtered too
  logger->log({Level::Debug, "quillet", "dropped"});
  logger->log({Level::Warn, "quillet", "kept too"});

  const std::string motion = quillet::app::format_log_line(
      system_clock::time_point(kMarch14), quillet::log::Record{Level::Trace, "quillet::motion", "kept"}, "main");
  EXPECT_EQ(log_text(), motion + line(Level::Warn, "kept too"));
  EXPECT_EQ(error_lines, (std::vector<std::string>{motion, line(Level::Warn, "kept too")}));
}

TEST_F(LoggerTest, PendingLinesAreWrittenFirstAndOverflowIsCounted) {
  auto logger = make("info");
  std::string expected;
  for (int i = 0; i < 515; ++i) {
    logger->log({Level::Info, "quillet", fmt::format("line {}", i)});
    if (i < 512) expected += line(Level::Info, fmt::format("line {}", i));
  }
  logger->open_file(dir.path());
  logger->log({Level::Info, "quillet", "after"});

  expected += "3 earlier log lines were dropped before the log file was opened\n";
  expected += startup_line() + line(Level::Info, "after");
  EXPECT_EQ(log_text(), expected);
  EXPECT_EQ(error_lines.size(), 515u + 2u);  // standard error keeps every line
}

TEST_F(LoggerTest, NoDroppedLineWhenNothingWasDropped) {
  auto logger = make("info");
  logger->log({Level::Info, "quillet", "early"});
  logger->open_file(dir.path());
  EXPECT_EQ(log_text(), line(Level::Info, "early") + startup_line());
}

TEST_F(LoggerTest, CapStopsTheFileWithANoticeAndPendingLinesCount) {
  const std::string a = line(Level::Info, "a");
  // Room for the pending line, the start-up line and one more line.
  const std::uint64_t cap = a.size() + startup_line().size() + a.size();
  auto logger = make("info", cap);
  logger->log({Level::Info, "quillet", "a"});
  logger->open_file(dir.path());
  logger->log({Level::Info, "quillet", "a"});  // exactly reaches the cap
  logger->log({Level::Info, "quillet", "b"});  // would pass it
  logger->log({Level::Info, "quillet", "c"});  // stderr only

  EXPECT_EQ(log_text(), a + startup_line() + a +
                            fmt::format("log file reached {} bytes; later records go to "
                                        "standard error only\n",
                                        cap));
  ASSERT_EQ(error_lines.size(), 5u);
  EXPECT_EQ(error_lines.back(), line(Level::Info, "c"));
}

TEST_F(LoggerTest, DefaultCapNoticeNamesSixteenMebibytes) {
  quillet::app::LogFileState state;
  state.fd = ::open((dir.path() / "f.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(state.fd, 0);
  state.written = quillet::app::kLogFileCap - 2;
  quillet::app::write_log_line(state, "ab");
  quillet::app::write_log_line(state, "c");
  quillet::app::write_log_line(state, "d");
  EXPECT_TRUE(state.stopped);
  EXPECT_EQ(read_file(dir.path() / "f.log"),
            "ablog file reached 16777216 bytes; later records go to standard error only\n");
}

TEST_F(LoggerTest, FailedWriteClosesTheFileAndStops) {
  quillet::app::LogFileState state;
  state.fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(state.fd, 0);
  quillet::app::write_log_line(state, "line\n");
  EXPECT_EQ(state.fd, -1);
  EXPECT_TRUE(state.stopped);
  quillet::app::write_log_line(state, "line\n");  // stays stopped, no crash
  EXPECT_EQ(state.fd, -1);
}

TEST_F(LoggerTest, RotatesTwoPreviousFilesAndDropsTheThird) {
  ASSERT_TRUE(fs::create_directories(logs()));
  write_file(logs() / "quillet.log", "run 3\n");
  write_file(logs() / "quillet.1.log", "run 2\n");
  write_file(logs() / "quillet.2.log", "run 1\n");
  auto logger = make("info");
  logger->open_file(dir.path());
  EXPECT_EQ(read_file(logs() / "quillet.1.log"), "run 3\n");
  EXPECT_EQ(read_file(logs() / "quillet.2.log"), "run 2\n");
  EXPECT_EQ(log_text(), startup_line());
}

TEST_F(LoggerTest, FilterOffLeavesTheExistingLogsAlone) {
  ASSERT_TRUE(fs::create_directories(logs()));
  write_file(logs() / "quillet.log", "run 2\n");
  write_file(logs() / "quillet.1.log", "run 1\n");
  auto logger = make("off");
  logger->open_file(dir.path());
  logger->log({Level::Error, "quillet", "dropped"});
  EXPECT_EQ(log_text(), "run 2\n");
  EXPECT_EQ(read_file(logs() / "quillet.1.log"), "run 1\n");
  EXPECT_FALSE(fs::exists(logs() / "quillet.2.log"));
  EXPECT_TRUE(error_lines.empty());
}

TEST_F(LoggerTest, RotationWithOnlyTheCurrentFileAndFolderCreatedPrivate) {
  {
    auto first = make("info");
    first->open_file(dir.path());
    EXPECT_EQ(fs::status(logs()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  auto second = make("info");
  second->open_file(dir.path());
  EXPECT_EQ(read_file(logs() / "quillet.1.log"), startup_line());
  EXPECT_FALSE(fs::exists(logs() / "quillet.2.log"));
}

TEST_F(LoggerTest, RunningWriterGoesOnIntoTheRotatedFile) {
  auto running = make("info");
  running->open_file(dir.path());
  auto second = make("info");
  second->open_file(dir.path());
  running->log({Level::Info, "quillet", "still running"});
  EXPECT_EQ(read_file(logs() / "quillet.1.log"), startup_line() + line(Level::Info, "still running"));
  EXPECT_EQ(log_text(), startup_line());
}

TEST_F(LoggerTest, FolderFailureIsLoggedAndLinesStayPending) {
  write_file(dir.path() / "file", "not a folder");
  auto logger = make("info");
  logger->open_file(dir.path() / "file");
  ASSERT_EQ(error_lines.size(), 1u);
  EXPECT_EQ(error_lines[0],
            line(Level::Warn, "no log file: " + (dir.path() / "file" / "logs").string() + ": Not a directory"));
  // The warning was kept in memory and is written once a file opens.
  logger->open_file(dir.path());
  EXPECT_EQ(log_text(), error_lines[0] + startup_line());
}

TEST_F(LoggerTest, RotationFailureOtherThanAMissingSourceEndsTheOpening) {
  ASSERT_TRUE(fs::create_directories(logs() / "quillet.2.log" / "occupied"));
  write_file(logs() / "quillet.1.log", "old\n");
  auto logger = make("info");
  logger->open_file(dir.path());
  ASSERT_EQ(error_lines.size(), 1u);
  EXPECT_NE(error_lines[0].find("no log file: " + logs().string() + ": "), std::string::npos);
  EXPECT_FALSE(fs::exists(logs() / "quillet.log"));
}

TEST_F(LoggerTest, UnknownDataFolderMeansNoFileSilently) {
  auto logger = make("trace");
  logger->open_file(std::nullopt);
  EXPECT_TRUE(error_lines.empty());
  EXPECT_FALSE(fs::exists(logs()));
}

TEST_F(LoggerTest, ThreadsWriteWholeLinesWithTheirNames) {
  auto logger = make("info");
  logger->open_file(dir.path());
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (t > 0) quillet::log::set_thread_name(fmt::format("worker-{}", t));
      for (int i = 0; i < kLines; ++i) logger->log({Level::Info, "quillet", fmt::format("{}:{}", t, i)});
    });
  }
  for (auto& th : threads) th.join();

  std::istringstream in(log_text());
  std::string text;
  int count = 0;
  std::getline(in, text);  // the start-up line
  while (std::getline(in, text)) {
    ++count;
    const bool unnamed = text.find(" [?] quillet: 0:") != std::string::npos;
    const bool named = text.find(" [worker-") != std::string::npos;
    EXPECT_TRUE(unnamed || named) << text;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
