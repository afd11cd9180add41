// Undo and redo exchange whole document states between the session and its
// two history stacks, then reopen the session; a failed reopen puts
// everything back.

#include "engine/session.hpp"
#include "log/log.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::history";

Result<HistoryLabel> move_step(SessionState* session, bool undo) {
  if (!session) return fail(EngineError::no_such_document());
  const auto nothing = [undo] { return fail(undo ? EngineError::nothing_to_undo() : EngineError::nothing_to_redo()); };
  if (!session->editable) return nothing();
  EditableState& state = *session->editable;
  HistoryStack& source = undo ? state.undo : state.redo;
  HistoryStack& target = undo ? state.redo : state.undo;
  if (source.empty()) return nothing();

  HistoryEntry taken = std::move(source.back());
  source.pop_back();
  std::swap(state.document, taken.document);
  swap(state.passwords, taken.passwords);
  const HistoryLabel label = taken.label;
  const EditKind kind = taken.kind;
  target.push_back(std::move(taken));
  session->refresh_password();

  if (auto reopened = session->reopen_after_edit(kind); !reopened) {
    if (session->editable && !target.empty()) {
      HistoryEntry back = std::move(target.back());
      target.pop_back();
      std::swap(state.document, back.document);
      swap(state.passwords, back.passwords);
      source.push_back(std::move(back));
    }
    session->refresh_password();
    if (!session->reload_from_bytes(true)) session->restart_renderer();
    QLOG_WARN(kLogTarget, "{} of \"{}\" was rolled back: {}", undo ? "undo" : "redo", label.text(),
              reopened.error().message());
    return fail(reopened.error());
  }
  session->modified = session->compute_modified();
  session->edit_counter += 1;
  session->render_generation += 1;
  return label;
}

}  // namespace

Result<HistoryLabel> Session::undo(uint64_t id) { return move_step(find_state(id), true); }

Result<HistoryLabel> Session::redo(uint64_t id) { return move_step(find_state(id), false); }

}  // namespace quillet::engine
