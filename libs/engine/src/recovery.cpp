// Recovery snapshots of documents with unsaved changes, and the late
// refresh of a session's font list.

#include "engine/password_values.hpp"
#include "engine/session.hpp"
#include "form_walk.hpp"
#include "log/log.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::recovery";

bool has_password_field(const cos::Document& doc) {
  for (const detail::WalkedField& field : detail::walk_fields(doc)) {
    if (detail::is_password_field(field)) return true;
  }
  return false;
}

// The bytes of a snapshot, without secrets; none when they can't be made.
std::optional<cos::SharedBytes> snapshot_bytes(const SessionState& session) {
  if (!session.editable || !has_password_field(session.editable->document)) return session.current_bytes;
  auto clean = clear_password_values(session.editable->document);
  if (!clean) return std::nullopt;
  const cos::Document& doc = *clean ? **clean : session.editable->document;
  auto written = doc.save(detail::internal_save_options());
  if (!written) return std::nullopt;
  return std::make_shared<const cos::Bytes>(std::move(*written));
}

}  // namespace

std::vector<RecoverySnapshot> Session::recovery_snapshots() {
  std::vector<RecoverySnapshot> out;
  for (DocumentSession& document : documents_) {
    SessionState& session = SessionAccess::state(document);
    if (!session.modified || session.render_generation == session.snapshot_mark) continue;
    std::optional<cos::SharedBytes> bytes;
    try {
      bytes = snapshot_bytes(session);
    } catch (...) {
      bytes.reset();
    }
    if (!bytes) {
      QLOG_WARN(kLogTarget, "no recovery snapshot of document {} this time", session.id);
      continue;
    }
    RecoverySnapshot snapshot;
    snapshot.display_name = session.display_name;
    snapshot.source_path = session.source_path;
    snapshot.bytes = std::move(*bytes);
    snapshot.session_id = session.id;
    snapshot.protected_file = session.report.encrypted || (session.editable && session.editable->document.security);
    out.push_back(std::move(snapshot));
    session.snapshot_mark = session.render_generation;
  }
  return out;
}

void Session::refresh_fonts(uint64_t id) {
  SessionState* session = find_state(id);
  if (!session || !session->stale_fonts) return;
  auto fresh = inspect::inspect_document(session->current_bytes, detail::password_view(session->open_password));
  if (fresh) session->report.fonts = std::move(fresh->fonts);
  session->stale_fonts = false;
}

}  // namespace quillet::engine
