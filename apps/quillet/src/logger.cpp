#include "logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>

#include <fmt/core.h>

#include "data_folder.hpp"
#include "engine/version.hpp"
#include "text.hpp"

namespace quillet::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "quillet";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<quillet::log::LevelFilter> parse_level(std::string_view name) {
  static constexpr std::pair<std::string_view, quillet::log::LevelFilter> kNames[] = {
      {"off", quillet::log::LevelFilter::Off},     {"error", quillet::log::LevelFilter::Error},
      {"warn", quillet::log::LevelFilter::Warn},   {"info", quillet::log::LevelFilter::Info},
      {"debug", quillet::log::LevelFilter::Debug}, {"trace", quillet::log::LevelFilter::Trace},
  };
  for (const auto& [text, level] : kNames) {
    if (equals_ignoring_ascii_case(name, text)) return level;
  }
  return std::nullopt;
}

bool pattern_matches(std::string_view pattern, std::string_view target) {
  if (pattern.ends_with('*')) return target.starts_with(pattern.substr(0, pattern.size() - 1));
  return target.starts_with(pattern) &&
         (target.size() == pattern.size() || target.substr(pattern.size()).starts_with("::"));
}

std::string_view level_name(quillet::log::Level level) {
  switch (level) {
    case quillet::log::Level::Error:
      return "ERROR";
    case quillet::log::Level::Warn:
      return "WARN";
    case quillet::log::Level::Info:
      return "INFO";
    case quillet::log::Level::Debug:
      return "DEBUG";
    case quillet::log::Level::Trace:
      return "TRACE";
  }
  return "?";
}

// Writes the whole buffer with one write call; a short write counts as a failure.
bool write_once(int fd, std::string_view text) {
  for (;;) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    return n >= 0 && static_cast<std::size_t>(n) == text.size();
  }
}

// Renames `from` over `to`; a missing source is no failure.
std::error_code rotate_one(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec == std::errc::no_such_file_or_directory) ec.clear();
  return ec;
}

}  // namespace

bool LogFilter::enabled(quillet::log::Level level, std::string_view target) const {
  const LogDirective* decider = nullptr;
  std::size_t decider_length = 0;
  for (const LogDirective& d : directives) {
    if (!pattern_matches(d.pattern, target)) continue;
    const std::size_t length = char_count(d.pattern);
    if (decider == nullptr || length >= decider_length) {
      decider = &d;
      decider_length = length;
    }
  }
  return quillet::log::passes(level, decider != nullptr ? decider->level : default_level);
}

quillet::log::LevelFilter LogFilter::max_level() const {
  quillet::log::LevelFilter highest = default_level;
  for (const LogDirective& d : directives) highest = std::max(highest, d.level);
  return highest;
}

LogFilter parse_log_filter(std::string_view text) {
  LogFilter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = trim_white_space(text.substr(0, comma));
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      if (equals != std::string_view::npos) {
        const std::string_view name = trim_white_space(piece.substr(0, equals));
        const std::optional<quillet::log::LevelFilter> level = parse_level(trim_white_space(piece.substr(equals + 1)));
        if (!name.empty() && level) filter.directives.push_back({std::string(name), *level});
      } else if (const std::optional<quillet::log::LevelFilter> level = parse_level(piece)) {
        filter.default_level = *level;
      } else {
        filter.directives.push_back({std::string(piece), quillet::log::LevelFilter::Trace});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

std::string log_filter_text(const char* value) {
  if (value != nullptr) {
    const std::string_view text(value);
    if (is_valid_utf8(text) && !is_blank(text)) return std::string(text);
  }
  return std::string(kDefaultLogFilter);
}

std::string format_log_line(std::chrono::system_clock::time_point time, const quillet::log::Record& record,
                            std::string_view thread) {
  using namespace std::chrono;
  const auto since_epoch = time.time_since_epoch();
  const auto ms = since_epoch.count() < 0 ? milliseconds(0) : duration_cast<milliseconds>(since_epoch);
  const sys_days day = floor<days>(sys_time<milliseconds>(ms));
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> clock(ms - day.time_since_epoch());

  std::string_view message = record.message;
  if (message.ends_with('\n')) message.remove_suffix(1);

  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}\n", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(), clock.subseconds().count(),
                     level_name(record.level), thread, record.target, message);
}

fs::path log_file_path(const fs::path& logs_folder, unsigned n) {
  if (n == 0) return logs_folder / "quillet.log";
  return logs_folder / fmt::format("quillet.{}.log", n);
}

LogFileState::~LogFileState() {
  if (fd >= 0) ::close(fd);
}

void write_log_line(LogFileState& state, std::string_view line) {
  if (state.stopped || state.fd < 0) return;
  std::string notice;
  std::string_view text = line;
  if (line.size() > state.cap || state.written > state.cap - line.size()) {
    state.stopped = true;
    notice = fmt::format("log file reached {} bytes; later records go to standard error only\n", state.cap);
    text = notice;
  } else {
    state.written += line.size();
  }
  if (!write_once(state.fd, text)) {
    ::close(state.fd);
    state.fd = -1;
    state.stopped = true;
  }
}

void write_all_ignoring_errors(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

Logger::Logger(LogFilter filter, LoggerOptions options) : filter_(std::move(filter)), options_(std::move(options)) {
  if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
  if (!options_.error_output) {
    options_.error_output = [](std::string_view line) { write_all_ignoring_errors(2, line); };
  }
  state_.cap = options_.cap;
}

bool Logger::enabled(quillet::log::Level level, std::string_view target) const {
  return filter_.enabled(level, target);
}

void Logger::log(const quillet::log::Record& record) {
  if (!filter_.enabled(record.level, record.target)) return;
  const std::string line = format_log_line(options_.clock(), record, quillet::log::thread_name());
  options_.error_output(line);

  const std::lock_guard lock(mutex_);
  if (state_.fd >= 0 || state_.stopped) {
    write_log_line(state_, line);
  } else if (state_.pending.size() < kMaxPendingLogLines) {
    state_.pending.push_back(line);
  } else if (state_.dropped < std::numeric_limits<std::uint64_t>::max()) {
    ++state_.dropped;
  }
}

void Logger::open_file(const std::optional<fs::path>& data_folder) {
  if (!data_folder) return;
  // A filter that keeps nothing would only push the older logs out.
  if (filter_.max_level() == quillet::log::LevelFilter::Off) return;
  const fs::path logs = *data_folder / "logs";
  const fs::path path = log_file_path(logs, 0);

  std::error_code ec = create_private_directories(logs);
  if (!ec) ec = rotate_one(log_file_path(logs, 1), log_file_path(logs, 2));
  if (!ec) ec = rotate_one(path, log_file_path(logs, 1));
  int fd = -1;
  if (!ec) {
    // Rotation by a later launch renames this file while we still write to it.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) ec = std::error_code(errno, std::system_category());
  }
  if (ec) {
    const std::string message = fmt::format("no log file: {}: {}", logs.string(), ec.message());
    log(quillet::log::Record{quillet::log::Level::Warn, kTarget, message});
    return;
  }

  {
    const std::lock_guard lock(mutex_);
    if (state_.fd >= 0) ::close(state_.fd);
    state_.fd = fd;
    state_.stopped = false;
    while (!state_.pending.empty()) {
      write_log_line(state_, state_.pending.front());
      state_.pending.pop_front();
    }
    if (state_.dropped != 0) {
      write_log_line(state_, fmt::format("{} earlier log lines were dropped before the log file "
                                         "was opened\n",
                                         state_.dropped));
      state_.dropped = 0;
    }
  }

  std::error_code abs_ec;
  fs::path full = fs::absolute(path, abs_ec);
  if (abs_ec) full = path;
  const std::string message = fmt::format("Quillet {}, log file {}", engine::version(), full.string());
  log(quillet::log::Record{quillet::log::Level::Info, kTarget, message});
}

namespace {
std::atomic<Logger*> process_logger{nullptr};
}

void install_logger(LogFilter filter) {
  const quillet::log::LevelFilter max = filter.max_level();
  auto logger = std::make_unique<Logger>(std::move(filter));
  Logger* expected = nullptr;
  if (!process_logger.compare_exchange_strong(expected, logger.get(), std::memory_order_acq_rel)) {
    return;  // installed once; the filter never changes afterwards
  }
  // Lives until the process ends: records may arrive from any thread at any time.
  quillet::log::set_sink(logger.release());
  quillet::log::set_max_level(max);
}

Logger* installed_logger() { return process_logger.load(std::memory_order_acquire); }

bool log_enabled(quillet::log::Level level, std::string_view target) {
  const Logger* logger = installed_logger();
  return logger != nullptr && logger->enabled(level, target);
}

void log(const quillet::log::Record& record) {
  if (Logger* logger = installed_logger()) logger->log(record);
}

void open_log_file(const std::optional<fs::path>& data_folder) {
  if (Logger* logger = installed_logger()) logger->open_file(data_folder);
}

}  // namespace quillet::app
