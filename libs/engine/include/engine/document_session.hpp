#pragma once
// One open document inside the engine, as the interface sees it: read-only
// queries of what it draws and shows. The interface never holds a session:
// it keeps the session's id, looks the session up with Session::find to read
// it, and changes the document only through the Session (apply_action, undo,
// redo, saving, reloading, unlocking, layers and reading mode).
//
// The editable document with its history, the bytes, the renderer and the
// rest of the mutable state live behind this class; the engine's own sources
// reach them through src/session_state.hpp.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annot/links.hpp"
#include "cos/object.hpp"
#include "engine/actions/forms.hpp"
#include "engine/document_queries.hpp"
#include "engine/errors.hpp"
#include "engine/history.hpp"
#include "inspect/inspect.hpp"
#include "measure/scale.hpp"
#include "measure/snap.hpp"
#include "organize/boxes.hpp"
#include "organize/initial_view.hpp"

namespace quillet::render {
class Renderer;
}

namespace quillet::engine {

struct SessionState;
struct SessionAccess;
// Detached rendering source (engine/services.hpp).
struct RenderSnapshot;

// The inspection's error: it opens every document that becomes a session.
using InspectError = inspect::LoadError;
// One page as the view lays it out.
using PageGeometry = inspect::PageGeometry;

// A session's notes never hold more texts than this.
inline constexpr size_t kMaxSessionNotes = 50;

// One signature field as verification reports it. Until the signature
// checks exist, a field counts as signed when it has a value: such a
// document is only ever saved as an incremental update.
struct SignatureReport {
  std::string field_name;
  cos::ObjectId field;
  bool is_signed = false;
};
using SignatureReports = std::shared_ptr<const std::vector<SignatureReport>>;

// One form field as the interface lists it.
struct FormField {
  std::string full_name;
  FieldKind kind = FieldKind::Text;
  // The value, or the selected values of a choice field; a check box or
  // radio button gives its state name.
  std::vector<std::string> values;
  uint32_t flags = 0;  // Ff
  cos::ObjectId id;
};
using FieldList = std::shared_ptr<const std::vector<FormField>>;

// What the page queries that answer with a text give without an editable
// document.
inline constexpr std::string_view kDocumentUnreadable = "the document can't be read";

// Trusted signing certificates, owned by the engine and handed to every
// session for signature verification.
struct TrustedCertificates {};

// What opening a document takes from the engine object besides the document
// (Session::open_context), so that a document can be opened on another thread.
struct OpenContext {
  std::optional<uint64_t> time;  // Unix seconds; absent when unknown
  std::shared_ptr<const TrustedCertificates> trusted_certificates;
  int32_t script_time_factor = 1;
  bool form_scripts_off = false;
};

class DocumentSession {
 public:
  // Opens bytes as a session that belongs to no engine object yet (id 0):
  // touches no Session, so any thread may call it. Session::adopt keeps it.
  // Internal faults are caught and reported as an unreadable file.
  static std::expected<DocumentSession, InspectError> open(const OpenContext& context, std::string display_name,
                                                           std::optional<std::string> source_path,
                                                           cos::SharedBytes file,
                                                           std::optional<std::string_view> password);

  ~DocumentSession();
  DocumentSession(DocumentSession&&) noexcept;
  DocumentSession& operator=(DocumentSession&&) noexcept;

  // ---- the document
  uint64_t id() const;
  const std::string& display_name() const;
  // The file the document was opened from or last saved to; absent for a
  // document that has none (a revision opened on its own, say).
  const std::optional<std::string>& source_path() const;
  // The bytes of the document as last read or written.
  const cos::SharedBytes& current_bytes() const;

  // ---- drawing
  uint64_t page_count() const;
  const std::vector<PageGeometry>& pages() const;
  // Raised by every change of the document or of how it is drawn.
  uint64_t render_generation() const;
  // The renderer of the document as it stands: the view submits its render
  // requests here and polls for the results, which changes nothing in the
  // document. Replaced when the document or its drawing changes, so it is
  // looked up again after every engine call.
  render::Renderer& renderer() const;

  // ---- what the panels show
  const inspect::InspectionReport& report() const;
  // Warnings collected by opening and applying; at most kMaxSessionNotes, no
  // text twice.
  const std::vector<std::string>& notes() const;
  // The notes of the most recently applied change.
  const std::vector<std::optional<std::string>>& change_notes() const;
  FieldList fields() const;
  SignatureReports signatures() const;
  // Whether any signature report is of a signed field.
  bool has_signed_field() const;

  // ---- editing
  // Whether the document could be parsed for editing; when not,
  // read_only_reason says why.
  bool editable() const;
  const std::optional<std::string>& read_only_reason() const;
  // The document differs from the file last opened or saved.
  bool modified() const;
  bool can_undo() const;
  bool can_redo() const;
  // The label of the step undo or redo would take; none when there is none.
  std::optional<HistoryLabel> undo_label() const;
  std::optional<HistoryLabel> redo_label() const;

  // ---- rendering apart from the session and moves from the view (services.cpp)
  // The page sizes, a copy of the render options and the render bytes, for
  // previews that render on their own (see engine/services.hpp).
  RenderSnapshot render_snapshot() const;
  // A move in the view, in displayed page units, as a move in PDF units on
  // the page: or "the page no longer exists" for an index past the end, or
  // the non-finite message. A zero move gives a zero move.
  std::expected<Point, std::string> view_delta_to_page(uint64_t page, Point move) const;

  // ---- measuring (measure_queries.cpp)
  // The measurement library's answers on the editable document; its errors
  // as their text, kDocumentUnreadable without an editable document.
  // The painted paths of the page, for snapping measurements to them.
  std::expected<measure::SnapGeometry, std::string> snap_paths(uint64_t page) const;
  // A point of the visible page (points from its top-left corner, y down)
  // in user space, and back.
  std::expected<Point, std::string> page_to_user_space(uint64_t page, Point point) const;
  std::expected<Point, std::string> user_to_page_space(uint64_t page, Point point) const;
  // The scale of the page viewport at the user-space point, else
  // `default_factor` units of `default_unit` per point.
  std::expected<measure::MeasureScale, std::string> scale_at_point(uint64_t page, Point point, double default_factor,
                                                                   std::string_view default_unit) const;

  // ---- security, repairs and comment counts, for enabling commands
  // Every permission question follows one rule: without an editable document
  // false; once the security was removed in this session, or when the file
  // as opened is not encrypted, nothing is restricted; else owner access or
  // the P bits decide.
  // Any of the eight permission bits is clear.
  bool has_restrictions() const;
  // All eight permission bits are set.
  bool allows_all_changes() const;
  bool can_modify() const;
  bool can_comment() const;
  // Assembling or modifying.
  bool can_change_pages() const;
  // NotPermitted ("copying text and images") only when an editable document
  // restricts copying; every other case succeeds.
  Result<void> check_copy_permission() const;
  // None without an editable document, or when there is no security to
  // describe (none read, or removed in this session).
  std::optional<SecuritySummary> security_summary() const;
  // The repairs made when the document was read, oldest first.
  std::vector<std::string> repair_log() const;
  // The comments whose subtype is Redact.
  uint64_t redaction_mark_count() const;

  // ---- links (session_links.cpp)
  // Every link annotation of the document, listed on first use and kept until
  // a change of comments or links; empty without an editable document.
  std::shared_ptr<const std::vector<annot::links::LinkInfo>> links() const;

  // ---- titles and the initial view (document_queries.cpp)
  // The document's own title when its viewer preferences ask for it and it
  // is a real title; the display name otherwise.
  std::string document_title() const;
  // The catalog's initial view; the default record without an editable
  // document.
  organize::InitialView initial_view() const;

  // ---- page organisation (page_boxes_query.cpp)
  // The five boxes of every page as the organisation library reads them;
  // empty without an editable document or when the pages cannot be read.
  std::vector<organize::boxes::PageBoxes> page_boxes() const;

 private:
  friend class Session;
  friend struct SessionAccess;
  explicit DocumentSession(std::unique_ptr<SessionState> state);

  std::unique_ptr<SessionState> state_;
};

}  // namespace quillet::engine
