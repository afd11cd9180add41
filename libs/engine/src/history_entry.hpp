#pragma once
// One undoable step of a session and the rules of the undo and redo stacks.
// Kept apart from history.hpp because a step holds a whole document.

#include <cstddef>
#include <deque>
#include <optional>

#include "cos/document.hpp"
#include "crypt/secret.hpp"
#include "engine/action.hpp"
#include "engine/history.hpp"

namespace quillet::engine {

// The undo stack never holds more steps than this.
inline constexpr size_t kMaxUndoEntries = 100;

// The passwords that belong to a document state: the one that opens it and
// the owner password. Wiped when dropped.
struct PasswordState {
  std::optional<crypt::SecretBytes> open;
  std::optional<crypt::SecretBytes> owner;
  friend bool operator==(const PasswordState&, const PasswordState&) = default;
  // Member by member: GCC's flow analysis misreads std::swap's temporary of
  // the whole record as possibly uninitialised.
  friend void swap(PasswordState& a, PasswordState& b) noexcept {
    a.open.swap(b.open);
    a.owner.swap(b.owner);
  }
};

struct HistoryEntry {
  HistoryLabel label;
  // The session's editable document as it was before the step.
  cos::Document document;
  // The session's passwords before the step.
  PasswordState passwords;
  // What the step changed; decides how the session is reopened after undo and redo.
  EditKind kind = EditKind::Other;
};

// Oldest first, newest last.
using HistoryStack = std::deque<HistoryEntry>;

// Records a new step: appends it to the undo stack, dropping the oldest entry
// when the stack already held kMaxUndoEntries or more, and empties the redo
// stack.
void push_step(HistoryStack& undo, HistoryStack& redo, HistoryEntry entry);

}  // namespace quillet::engine
