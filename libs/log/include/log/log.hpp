#pragma once
// The process-wide log facade. Every library writes its diagnostics through
// these macros; the program installs the one sink that filters and stores them.
//
//   QLOG_WARN("quillet_cos::document", "object {} has no end", number);
//
// A record above the global maximum level, or one the sink would not keep, is
// never formatted: the arguments are evaluated only when the record is wanted.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace quillet::log {

// Severities, from the most to the least severe.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A level, or Off. A record passes a filter when its level number is at most
// the filter's number.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

constexpr bool passes(Level level, LevelFilter filter) {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// One log record: its level, the module that writes it, and the text.
struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

// Where records go. Implementations must be callable from every thread.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() {}
};

// Installs the process's sink. Only the first call succeeds; the sink must live
// until the process ends. Returns false when a sink was already installed.
bool set_sink(Sink* sink);
// The installed sink, or null.
Sink* sink();

namespace detail {
inline std::atomic<std::uint8_t> max_level{0};
}

// The global maximum level: records above it are dropped before the sink sees
// them. Off until the program installs its logger.
inline void set_max_level(LevelFilter filter) {
  detail::max_level.store(static_cast<std::uint8_t>(filter), std::memory_order_relaxed);
}
inline LevelFilter max_level() { return static_cast<LevelFilter>(detail::max_level.load(std::memory_order_relaxed)); }

// Whether a record of this level and target would be kept.
bool enabled(Level level, std::string_view target);

// Hands a finished record to the sink (after the global level check).
void log(const Record& record);
void flush();

// The writing thread's name for log lines: the name set with set_thread_name,
// otherwise "main" for the process's main thread and "?" for any other thread.
std::string_view thread_name();
// Names the calling thread. The full name is kept for the log; the system's
// thread name (at most 15 bytes on Linux) gets a prefix of it cut at a
// character boundary.
void set_thread_name(std::string name);

namespace detail {
template <typename... Args>
void log_formatted(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  const std::string message = fmt::format(format, std::forward<Args>(args)...);
  ::quillet::log::log(Record{level, target, message});
}
}  // namespace detail

}  // namespace quillet::log

#define QLOG(level, target, ...)                                                 \
  do {                                                                           \
    const ::quillet::log::Level qlog_level_ = (level);                           \
    if (::quillet::log::passes(qlog_level_, ::quillet::log::max_level()) &&      \
        ::quillet::log::enabled(qlog_level_, (target)))                          \
      ::quillet::log::detail::log_formatted(qlog_level_, (target), __VA_ARGS__); \
  } while (false)

#define QLOG_ERROR(target, ...) QLOG(::quillet::log::Level::Error, target, __VA_ARGS__)
#define QLOG_WARN(target, ...) QLOG(::quillet::log::Level::Warn, target, __VA_ARGS__)
#define QLOG_INFO(target, ...) QLOG(::quillet::log::Level::Info, target, __VA_ARGS__)
#define QLOG_DEBUG(target, ...) QLOG(::quillet::log::Level::Debug, target, __VA_ARGS__)
#define QLOG_TRACE(target, ...) QLOG(::quillet::log::Level::Trace, target, __VA_ARGS__)
