#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.hpp"

namespace {

// One sink per test process: it keeps what it receives and lets a test decide
// which targets pass.
class RecordingSink : public quillet::log::Sink {
 public:
  bool enabled(quillet::log::Level, std::string_view target) const override { return target != "refused"; }
  void log(const quillet::log::Record& record) override {
    records.push_back({record.level, std::string(record.target), std::string(record.message)});
  }
  struct Kept {
    quillet::log::Level level;
    std::string target;
    std::string message;
  };
  std::vector<Kept> records;
};

RecordingSink& test_sink() {
  static RecordingSink* sink = [] {
    auto* s = new RecordingSink;
    quillet::log::set_sink(s);
    return s;
  }();
  return *sink;
}

// Counts how often it is formatted, to prove disabled records are never built.
struct Counted {
  int* count;
};

}  // namespace

template <>
struct fmt::formatter<Counted> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  auto format(const Counted& c, fmt::format_context& ctx) const {
    ++*c.count;
    return fmt::format_to(ctx.out(), "{}", *c.count);
  }
};

TEST(LogFacade, OnlyRecordsWithinTheMaxLevelAndAcceptedBySinkAreFormatted) {
  RecordingSink& sink = test_sink();
  sink.records.clear();
  int formatted = 0;

  quillet::log::set_max_level(quillet::log::LevelFilter::Off);
  QLOG_ERROR("quillet", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);

  quillet::log::set_max_level(quillet::log::LevelFilter::Info);
  QLOG_DEBUG("quillet", "{}", Counted{&formatted});
  QLOG_WARN("refused", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  EXPECT_TRUE(sink.records.empty());

  QLOG_INFO("quillet::motion", "value {} of {}", Counted{&formatted}, "x");
  EXPECT_EQ(formatted, 1);
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].level, quillet::log::Level::Info);
  EXPECT_EQ(sink.records[0].target, "quillet::motion");
  EXPECT_EQ(sink.records[0].message, "value 1 of x");
  quillet::log::set_max_level(quillet::log::LevelFilter::Off);
}

TEST(LogFacade, OnlyTheFirstSinkIsInstalled) {
  RecordingSink& sink = test_sink();
  RecordingSink other;
  EXPECT_FALSE(quillet::log::set_sink(&other));
  EXPECT_EQ(quillet::log::sink(), &sink);
}

TEST(ThreadName, MainAndUnnamedThreads) {
  EXPECT_EQ(quillet::log::thread_name(), "main");
  std::string seen;
  std::thread([&] { seen = std::string(quillet::log::thread_name()); }).join();
  EXPECT_EQ(seen, "?");
}

TEST(ThreadName, FullNameKeptSystemNameCutAtCharacterBoundary) {
  struct Case {
    std::string name;
    std::string system_name;
  };
  const std::vector<Case> cases = {
      {"single-instance", "single-instance"},        // exactly 15 bytes
      {"quillet-control-conn", "quillet-control"},   // cut to 15 bytes
      {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},  // é would straddle byte 15
  };
  for (const Case& c : cases) {
    std::string full;
    std::string system(32, '\0');
    std::thread([&] {
      quillet::log::set_thread_name(c.name);
      full = std::string(quillet::log::thread_name());
      pthread_getname_np(pthread_self(), system.data(), system.size());
    }).join();
    EXPECT_EQ(full, c.name);
    EXPECT_EQ(std::string(system.c_str()), c.system_name) << c.name;
  }
}
