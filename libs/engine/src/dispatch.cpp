// The dispatch table from kind to performer, and the batch, which applies its
// members through the same table.

#include <array>
#include <atomic>
#include <variant>

#include <fmt/core.h>

#include "cos/document.hpp"
#include "engine/action.hpp"
#include "performers.hpp"

namespace quillet::engine {
namespace {

using Table = std::array<std::atomic<Performer>, kActionKindCount>;

Table& table() {
  static Table t;  // every slot starts empty
  static const bool built_in = [] {
    for (const detail::PerformerEntry& entry : detail::builtin_performers()) {
      t[static_cast<size_t>(entry.kind)].store(entry.performer, std::memory_order_relaxed);
    }
    return true;
  }();
  (void)built_in;
  return t;
}

Performer performer_of(ActionKind kind) { return table()[static_cast<size_t>(kind)].load(std::memory_order_acquire); }

// The first action (depth first) whose kind has no performer.
const Action* first_unavailable(const Action& action) {
  if (!performer_of(action.kind())) return &action;
  if (const auto* batch = std::get_if<Action::Batch>(&action.payload)) {
    for (const Action& member : batch->actions) {
      if (const Action* missing = first_unavailable(member)) return missing;
    }
  }
  return nullptr;
}

}  // namespace

bool Action::available() const { return first_unavailable(*this) == nullptr; }

Result<void> Action::apply(cos::Document& working_copy, ApplyContext& context) const {
  // Checked for the whole batch first, so no member runs when one of them
  // cannot.
  if (const Action* missing = first_unavailable(*this)) {
    return fail(EngineError::message(fmt::format("{} is not available yet", missing->history_label().text())));
  }
  return performer_of(kind())(working_copy, *this, context);
}

void register_performer(ActionKind kind, Performer performer) {
  const auto index = static_cast<size_t>(kind);
  if (index >= kActionKindCount) return;
  table()[index].store(performer, std::memory_order_release);
}

bool action_available(ActionKind kind) {
  return static_cast<size_t>(kind) < kActionKindCount && performer_of(kind) != nullptr;
}

namespace detail {

Result<void> perform_batch(cos::Document& doc, const Action& action, ApplyContext& context) {
  for (const Action& member : std::get<Action::Batch>(action.payload).actions) {
    if (auto done = member.apply(doc, context); !done) return done;
  }
  return {};
}

}  // namespace detail
}  // namespace quillet::engine
