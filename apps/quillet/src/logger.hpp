#pragma once
// The program's logger: decides which records pass, writes every kept line to
// standard error and to the rotated log file in the data folder's `logs`.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace quillet::app {

// The environment variable that holds the log filter.
inline constexpr const char* kLogFilterVariable = "QUILLET_LOG";
// The filter used when the variable is unset, blank or not valid text.
inline constexpr std::string_view kDefaultLogFilter = "warn,quillet*=info";
// Lines kept in memory before the log file is open.
inline constexpr std::size_t kMaxPendingLogLines = 512;
// The log file never grows past this many bytes of lines (16 MiB).
inline constexpr std::uint64_t kLogFileCap = 16'777'216;

struct LogDirective {
  std::string pattern;
  quillet::log::LevelFilter level;
};

struct LogFilter {
  quillet::log::LevelFilter default_level = quillet::log::LevelFilter::Error;
  std::vector<LogDirective> directives;

  // Whether a record passes: the longest matching pattern decides (the later
  // of equally long ones); without a match, the default does.
  bool enabled(quillet::log::Level level, std::string_view target) const;
  // The highest level any record could pass at.
  quillet::log::LevelFilter max_level() const;
};

// Parses "default,target=level,target,…"; never fails, bad pieces are skipped.
LogFilter parse_log_filter(std::string_view text);

// The filter text for a value of the filter variable (null when unset).
std::string log_filter_text(const char* value);

// One log line, with its line feed.
std::string format_log_line(std::chrono::system_clock::time_point time, const quillet::log::Record& record,
                            std::string_view thread);

// quillet.log for n == 0, quillet.{n}.log otherwise.
std::filesystem::path log_file_path(const std::filesystem::path& logs_folder, unsigned n);

// What the logger's mutex guards.
struct LogFileState {
  LogFileState() = default;
  LogFileState(const LogFileState&) = delete;
  LogFileState& operator=(const LogFileState&) = delete;
  ~LogFileState();

  int fd = -1;                      // the open log file, or -1
  std::deque<std::string> pending;  // lines logged before the file was open
  std::uint64_t dropped = 0;        // lines not kept because pending was full
  std::uint64_t written = 0;        // bytes of lines written to the file
  std::uint64_t cap = kLogFileCap;
  bool stopped = false;  // cap reached or a write failed
};

// The capped file write; the caller holds the logger's mutex.
void write_log_line(LogFileState& state, std::string_view line);

struct LoggerOptions {
  std::uint64_t cap = kLogFileCap;
  // The wall clock of the lines; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> clock;
  // Where every kept line goes at once; standard error when empty.
  std::function<void(std::string_view)> error_output;
};

class Logger final : public quillet::log::Sink {
 public:
  explicit Logger(LogFilter filter, LoggerOptions options = {});

  bool enabled(quillet::log::Level level, std::string_view target) const override;
  void log(const quillet::log::Record& record) override;
  // Every line is written at once: nothing to flush.
  void flush() override {}

  // Rotates the files in `data_folder`/logs, opens quillet.log, writes the
  // pending lines and logs the start-up line. Without a data folder, or with
  // a filter that keeps nothing, there is no log file and the older logs stay.
  void open_file(const std::optional<std::filesystem::path>& data_folder);

  const LogFilter& filter() const { return filter_; }

 private:
  LogFilter filter_;
  LoggerOptions options_;
  std::mutex mutex_;
  LogFileState state_;
};

// Creates the process's logger, installs it as the facade's sink and sets the
// facade's maximum level. A second call changes nothing.
void install_logger(LogFilter filter);
// The installed logger, or null.
Logger* installed_logger();
// Whether the installed logger keeps such a record.
bool log_enabled(quillet::log::Level level, std::string_view target);
// Writes one record through the installed logger.
void log(const quillet::log::Record& record);
// Opens the log file of the installed logger.
void open_log_file(const std::optional<std::filesystem::path>& data_folder);

// Writes all of `text` to a file descriptor, ignoring failures.
void write_all_ignoring_errors(int fd, std::string_view text);

}  // namespace quillet::app
