// Saving: the engine hands out the bytes of a full or incremental save,
// checks bytes about to be written, and adopts them once the caller has
// written them. Password field values never reach the bytes.

#include "engine/save.hpp"

#include <exception>

#include <fmt/core.h>

#include "cos/text.hpp"
#include "engine/password_values.hpp"
#include "engine/session.hpp"
#include "form_walk.hpp"
#include "log/log.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::save";

cos::SaveOptions save_options(const std::function<int64_t()>& clock, bool incremental) {
  cos::SaveOptions options = detail::internal_save_options(current_time(clock));
  options.prune_unreachable = incremental;
  return options;
}

// The document to write: a copy without password field values when it has any.
Result<std::optional<cos::Document>> clean_copy(const cos::Document& doc) { return clear_password_values(doc); }

template <class Write>
Result<cos::SharedBytes> guarded_write(Write write) {
  try {
    auto written = write();
    if (!written) return fail(EngineError::write_failed(written.error().message()));
    return std::make_shared<const cos::Bytes>(std::move(*written));
  } catch (...) {
    return fail(EngineError::write_failed(detail::fault_text(std::current_exception())));
  }
}

// Whether the bytes are the file on disk with an update appended to it.
bool appends_to(const cos::Bytes& bytes, const cos::SharedBytes& on_disk) {
  return on_disk && bytes.size() > on_disk->size() && bytes.starts_with(*on_disk);
}

cos::OpenCredentials credentials(const std::optional<crypt::SecretBytes>& password) {
  return password ? cos::OpenCredentials::password(*password) : cos::OpenCredentials::none();
}

}  // namespace

Result<cos::SharedBytes> write_derived_document(const std::function<int64_t()>& clock, const cos::Document& document) {
  const cos::SaveOptions options = save_options(clock, false);
  auto clean = clean_copy(document);
  if (!clean) return fail(clean.error());
  const cos::Document& doc = *clean ? **clean : document;
  auto written = doc.save_full(options);
  if (!written) return fail(EngineError::write_failed(written.error().message()));
  return std::make_shared<const cos::Bytes>(std::move(*written));
}

Result<cos::SharedBytes> Session::save_full(uint64_t id) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (session->has_signed_field()) return fail(EngineError::signed_document());
  if (!session->editable) return fail(EngineError::not_editable(session->read_only_reason.value_or("")));
  const cos::SaveOptions options = save_options(clock, false);
  auto clean = clean_copy(session->editable->document);
  if (!clean) return fail(clean.error());
  const cos::Document& doc = *clean ? **clean : session->editable->document;
  return guarded_write([&] { return doc.save_full(options); });
}

Result<cos::SharedBytes> Session::save_incremental(uint64_t id) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (!session->editable) return session->current_bytes;
  const EditableState& state = *session->editable;
  const cos::Document& document = state.document;
  const bool from_disk = document.file.get() == state.on_disk_bytes.get();
  const bool has_revisions = document.revisions && !document.revisions->empty();
  if (document.changes.empty() && !document.security_changed && from_disk &&
      (has_revisions || session->has_signed_field())) {
    return state.on_disk_bytes;
  }
  const cos::SaveOptions options = save_options(clock, true);
  const bool direct = document.full_rewrite || document.security_changed || from_disk || !has_revisions;
  auto clean = clean_copy(document);
  if (!clean) return fail(clean.error());
  const cos::Document& doc = *clean ? **clean : document;
  if (direct) return guarded_write([&] { return doc.save(options); });

  // The document was read from other bytes than the file on disk: carry its
  // differences over onto the file as it is on disk, so that every earlier
  // revision (and every signature over one) stays byte for byte.
  return guarded_write([&]() -> cos::Result<cos::Bytes> {
    auto base = cos::Document::open(state.on_disk_bytes, credentials(access_password(state.on_disk_passwords)),
                                    kEditableDecodeLimit);
    if (!base) return std::unexpected(base.error());
    if (auto carried = base->apply_differences(doc); !carried) return std::unexpected(carried.error());
    return base->save(options);
  });
}

Result<void> Session::verify_saved_bytes(uint64_t id, const cos::SharedBytes& bytes) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (!session->editable) return {};
  {
    auto opened = cos::Document::open(bytes, credentials(access_password(session->editable->passwords)),
                                      kEditableDecodeLimit);
    if (!opened) return fail(EngineError::reopen_failed(opened.error().message()));
  }
  auto checked = inspect::check_edited_document(bytes, detail::password_view(session->open_password),
                                                session->report.pages.size());
  if (!checked) return fail(EngineError::reopen_failed(reopen_failure_text(checked.error())));
  return {};
}

Result<void> Session::adopt_saved_bytes(uint64_t id, cos::SharedBytes bytes, std::optional<std::string> new_path) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  bool appended = false;
  if (session->editable) {
    EditableState& state = *session->editable;
    appended = appends_to(*bytes, state.on_disk_bytes) && !session->repaired;
    const PasswordState passwords = state.passwords;
    const auto values = detail::password_field_values(state.document);
    auto opened = cos::Document::open(bytes, credentials(access_password(passwords)), kEditableDecodeLimit);
    if (!opened) return fail(EngineError::reopen_failed(opened.error().message()));
    state.document = std::move(*opened);
    detail::restore_field_values(state.document, values);
    state.on_disk_bytes = bytes;
    state.on_disk_passwords = passwords;
    state.forced_change = false;
  }
  if (new_path) {
    session->display_name = cos::lossy_utf8(*new_path);
    session->source_path = std::move(new_path);
  }
  session->modified = false;
  session->unsaved_origin = false;
  session->render_generation += 1;
  if (appended) {
    // An update appended to the file keeps every object's number, and the
    // report, field list and renderer already describe this content: only
    // what depends on the bytes themselves is read again. Inspecting and
    // restarting the renderer would cost more than the save.
    session->editable->appearance_cache = std::make_shared<AppearanceCache>();
    session->links.reset();
    session->report.file_size = bytes->size();
    if (session->signatures && !session->signatures->empty()) {
      session->signatures = verify_signatures(session->editable->document, bytes, session->trusted_certificates,
                                              session->verify_context);
    }
    session->current_bytes = std::move(bytes);
    return {};
  }
  auto reloaded = session->reload_from_bytes(true);
  if (!reloaded) session->restart_renderer();
  return reloaded;
}

Result<void> Session::adopt_signed_bytes(uint64_t id, cos::SharedBytes bytes, std::optional<std::string> new_path) {
  if (auto adopted = adopt_saved_bytes(id, std::move(bytes), std::move(new_path)); !adopted) return adopted;
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (session->editable) {
    session->editable->undo.clear();
    session->editable->redo.clear();
  }
  return {};
}

std::expected<uint64_t, std::string> Session::open_revision(uint64_t id, uint64_t n) {
  SessionState* session = find_state(id);
  if (!session) return std::unexpected(std::string("no such document"));
  const std::vector<uint64_t> ends = session->editable ? session->editable->document.revision_ends()
                                                       : std::vector<uint64_t>{};
  if (n == 0 || n > ends.size()) return std::unexpected(fmt::format("the document has {} revision(s)", ends.size()));
  std::string_view stem = session->display_name;
  while (stem.ends_with(".pdf")) stem.remove_suffix(4);
  std::string name = fmt::format("{} (revision {}).pdf", stem, n);
  const cos::Bytes& current = session->current_bytes ? *session->current_bytes : cos::Bytes();
  auto bytes = std::make_shared<const cos::Bytes>(current.substr(0, std::min<uint64_t>(ends[n - 1], current.size())));
  const std::optional<crypt::SecretBytes> password = session->open_password;
  auto opened = SessionState::open_guarded(*this, std::move(name), std::nullopt, std::move(bytes),
                                           detail::password_view(password));
  if (!opened) return std::unexpected(reopen_failure_text(opened.error()));
  QLOG_INFO(kLogTarget, "revision {} opened as a document of its own", n);
  return *opened;
}

}  // namespace quillet::engine
