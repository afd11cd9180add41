// Replacing a session's state outside its history: reloading a file that
// changed on disk, reverting to the saved file, and lifting restrictions
// with the owner password.

#include "engine/session.hpp"
#include "log/log.hpp"
#include "render/renderer.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::reload";

cos::OpenCredentials credentials(const std::optional<crypt::SecretBytes>& password) {
  return password ? cos::OpenCredentials::password(*password) : cos::OpenCredentials::none();
}

bool has_owner_access(const cos::Document& doc) {
  auto permissions = document_permissions(doc);
  return !permissions || permissions->owner;
}

}  // namespace

std::expected<void, OpenError> Session::reload(uint64_t id, cos::SharedBytes bytes) {
  SessionState* old = find_state(id);
  if (!old) return std::unexpected(OpenError::unreadable("the document is not open"));
  const std::string name = old->display_name;
  const std::optional<std::string> path = old->source_path;
  const uint64_t edit_counter = old->edit_counter;
  std::optional<crypt::SecretBytes> password = old->open_password;
  if (old->editable && old->editable->passwords.owner) password = old->editable->passwords.owner;

  auto opened = SessionState::open_guarded(*this, name, path, std::move(bytes), detail::password_view(password));
  if (!opened) return std::unexpected(open_error_from(opened.error()));
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const DocumentSession& s) { return s.id() == *opened; });
  if (it == documents_.end()) return std::unexpected(OpenError::unreadable("the new version was not kept"));
  SessionState fresh = std::move(SessionAccess::state(*it));
  documents_.erase(it);
  old = find_state(id);
  if (!old) return std::unexpected(OpenError::unreadable("the document is not open"));

  if (fresh.render_options.reading != old->render_options.reading) {
    fresh.render_options.reading = old->render_options.reading;
    fresh.restart_renderer();
  }
  fresh.id = id;
  fresh.edit_counter = edit_counter + 1;
  fresh.revision_counter = edit_counter + 1;
  *old = std::move(fresh);
  QLOG_INFO(kLogTarget, "document {} reloaded from new bytes", id);
  return {};
}

Result<void> Session::revert(uint64_t id) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (!session->editable) return fail(EngineError::not_editable(session->read_only_reason.value_or("")));
  EditableState& state = *session->editable;
  const cos::SharedBytes saved = state.on_disk_bytes;

  std::vector<const PasswordState*> candidates{&state.on_disk_passwords, &state.passwords};
  for (auto it = state.undo.rbegin(); it != state.undo.rend(); ++it) candidates.push_back(&it->passwords);
  std::optional<cos::Document> opened;
  PasswordState winner;
  for (const PasswordState* candidate : candidates) {
    auto attempt = cos::Document::open(saved, credentials(candidate->owner), kEditableDecodeLimit);
    if (attempt) {
      opened = std::move(*attempt);
      winner = *candidate;
      break;
    }
  }
  if (!opened) return fail(EngineError::reopen_failed("the saved file can't be opened"));

  state.document = std::move(*opened);
  state.passwords = std::move(winner);
  state.undo.clear();
  state.redo.clear();
  session->refresh_password();
  session->modified = session->compute_modified();
  session->edit_counter += 1;
  session->render_generation += 1;
  if (auto reloaded = session->reload_from_bytes(true); !reloaded) {
    session->restart_renderer();
    return reloaded;
  }
  return {};
}

Result<void> Session::unlock(uint64_t id, std::string_view password) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (!session->editable) return fail(EngineError::not_editable(session->read_only_reason.value_or("")));
  EditableState& state = *session->editable;
  if (has_owner_access(state.document)) return {};

  if (auto unlocked = state.document.upgrade_security(password); !unlocked) {
    if (unlocked.error().kind() == cos::Error::Kind::WrongPassword) return fail(EngineError::wrong_password());
    return fail(EngineError::pdf(unlocked.error().message()));
  }
  if (!state.document.security_changed) state.passwords.owner = crypt::SecretBytes(password);
  for (HistoryStack* stack : {&state.undo, &state.redo}) {
    for (HistoryEntry& entry : *stack) {
      if (has_owner_access(entry.document)) continue;
      if (entry.document.upgrade_security(password) && !entry.document.security_changed) {
        entry.passwords.owner = crypt::SecretBytes(password);
      }
    }
  }
  QLOG_INFO(kLogTarget, "restrictions of document {} lifted with the owner password", id);
  return {};
}

}  // namespace quillet::engine
