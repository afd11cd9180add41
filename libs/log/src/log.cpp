#include "log/log.hpp"

namespace quillet::log {
namespace {
std::atomic<Sink*> installed{nullptr};
}

bool set_sink(Sink* new_sink) {
  Sink* expected = nullptr;
  return installed.compare_exchange_strong(expected, new_sink, std::memory_order_acq_rel);
}

Sink* sink() { return installed.load(std::memory_order_acquire); }

bool enabled(Level level, std::string_view target) {
  if (!passes(level, max_level())) return false;
  Sink* s = sink();
  return s != nullptr && s->enabled(level, target);
}

void log(const Record& record) {
  if (!passes(record.level, max_level())) return;
  if (Sink* s = sink()) s->log(record);
}

void flush() {
  if (Sink* s = sink()) s->flush();
}

}  // namespace quillet::log
