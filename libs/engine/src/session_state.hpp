#pragma once
// The mutable state of one open document, behind DocumentSession's queries:
// the editable document with its history, the bytes it was read from, the
// bytes its renderer reads, the renderer, the inspection report, the form
// fields and the signature reports. For the engine's own sources and its
// tests; the interface reads a session only through DocumentSession.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annot/links.hpp"
#include "annot/missing.hpp"
#include "cos/document.hpp"
#include "crypt/secret.hpp"
#include "engine/action.hpp"
#include "engine/document_session.hpp"
#include "engine/errors.hpp"
#include "engine/session.hpp"
#include "history_entry.hpp"
#include "inspect/inspect.hpp"
#include "render/request.hpp"

namespace quillet::render {
class Renderer;
}

namespace quillet::engine {

// The decode limit of every editable document (1 GiB).
inline constexpr uint64_t kEditableDecodeLimit = cos::kFullDecodeLimit;

// Shared by the verification runs of one session: the signature checks keep
// their cache of signed revisions here.
struct VerifyContext {};

// Comment or form-field appearances drawn for the renderer, kept by
// annotation id for the life of the session.
using AppearanceCache = annot::AppearanceCache;

// Every comment of a document as the session lists them: the annotation
// library's list, with dates shown as the inspection shows them and reply
// links that lead nowhere cleared.
std::vector<inspect::CommentInfo> read_comment_list(const cos::Document& doc);

// The link annotations of all pages, listed on first use and kept until the
// comment refresh or a full reload resets them.
class LinkCache {
 public:
  using List = std::vector<annot::links::LinkInfo>;
  LinkCache() = default;
  // The list moves; each cache keeps its own lock.
  LinkCache(LinkCache&& other) noexcept;
  LinkCache& operator=(LinkCache&& other) noexcept;

  // The list of the document, built now when it is not built yet.
  std::shared_ptr<const List> get(const cos::Document& doc) const;
  void reset();
  bool built() const;

 private:
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const List> list_;
};

// Present exactly when the document could be parsed for editing.
struct EditableState {
  cos::Document document;
  HistoryStack undo;
  HistoryStack redo;
  // The passwords that go with the on-disk bytes, and those of the document
  // as it stands. `owner` is the access password: the one that opens
  // written bytes (the permissions password when one was set).
  PasswordState on_disk_passwords;
  PasswordState passwords;
  // The file as last opened or saved; compared by identity.
  cos::SharedBytes on_disk_bytes;
  std::shared_ptr<AppearanceCache> appearance_cache;
  std::shared_ptr<AppearanceCache> field_appearance_cache;
  // Counts the session as changed whatever the document says.
  bool forced_change = false;
};

// The password that opens written bytes: the owner (access) password, else
// the open password.
const std::optional<crypt::SecretBytes>& access_password(const PasswordState& passwords);

struct SessionState {
  SessionState();
  ~SessionState();
  SessionState(SessionState&&) noexcept;
  SessionState& operator=(SessionState&&) noexcept;

  std::unique_ptr<render::Renderer> renderer;
  std::string display_name;
  inspect::InspectionReport report;
  // Warnings collected by open and apply; at most kMaxSessionNotes, no text twice.
  std::vector<std::string> notes;
  // Notes of the most recently applied change.
  std::vector<std::optional<std::string>> change_notes;
  std::optional<std::string> source_path;
  // The password that opens the document now.
  std::optional<crypt::SecretBytes> open_password;
  // Present exactly when there is no editable state.
  std::optional<std::string> read_only_reason;
  std::optional<EditableState> editable;
  render::RenderOptions render_options;
  // The bytes of the editable document as last read or written.
  cos::SharedBytes current_bytes;
  // What the renderer reads: the current bytes with missing appearances drawn in.
  cos::SharedBytes render_bytes;
  // The editable document written in memory when it needed repairs to open,
  // and the file bytes it was read from: drawing, text and the inspection
  // read what our repair recovered, while saving keeps the original bytes.
  struct RepairedCopy {
    cos::SharedBytes source;
    cos::SharedBytes bytes;
  };
  std::optional<RepairedCopy> repaired;
  FieldList fields;
  SignatureReports signatures;
  std::shared_ptr<const TrustedCertificates> trusted_certificates;
  std::shared_ptr<VerifyContext> verify_context;
  uint64_t id = 0;
  // Raised by every change of the document or of how it is drawn.
  uint64_t render_generation = 0;
  // The render generation at the last recovery snapshot.
  uint64_t snapshot_mark = 0;
  // Counts applied steps; the revision counter follows it.
  uint64_t edit_counter = 0;
  uint64_t revision_counter = 0;
  bool modified = false;
  // Set for documents that were never written to the session's file.
  bool unsaved_origin = false;
  bool scripts_stopped = false;
  // The report's font list may no longer describe the document.
  bool stale_fonts = false;
  // The links of the editable document, for the link tools.
  LinkCache links;

  // ---- opening
  // Never fails because the editable parse fails (the session is then
  // read-only); fails only when the inspection does.
  static std::expected<SessionState, InspectError> open(const OpenContext& context, std::string display_name,
                                                        std::optional<std::string> source_path, cos::SharedBytes file,
                                                        std::optional<std::string_view> password);
  // Opens under a guard against internal faults and registers the session in
  // the engine under the next id.
  static std::expected<uint64_t, InspectError> open_guarded(Session& engine, std::string display_name,
                                                            std::optional<std::string> source_path,
                                                            cos::SharedBytes file,
                                                            std::optional<std::string_view> password);

  // Copies the open password of the document as it stands into the session
  // and its render options.
  void refresh_password();
  // The modified test: the document differs from what was last opened or saved.
  bool compute_modified() const;

  // ---- reopening after a change
  Result<void> reopen_after_edit(EditKind kind);
  Result<void> reopen_checked(const Action* action);
  Result<void> reload_from_bytes(bool clear_added_items);
  // Swaps in an idle renderer and points the current and render bytes at the
  // editable document's own file bytes.
  void park_renderer();
  // A new renderer over the render bytes as they stand.
  void restart_renderer();
  // A new renderer with layer states built from the report's layer list.
  void rebuild_renderer();
  void refresh_xfa_state();
  // The render bytes for the current bytes: the same buffer unless comment
  // or field appearances had to be drawn in.
  cos::SharedBytes regenerate_missing_appearances(const cos::SharedBytes& bytes);

  // Whether any signature report is of a signed field.
  bool has_signed_field() const;
  // Whether the editable document is still the one read from the repaired file.
  bool reads_repaired_copy() const;
  // What drawing, text and the inspection read for the written bytes of the
  // editable document: the same bytes, unless the document is still the one
  // read from a repaired file; then its repaired copy, or the document as
  // loaded written anew once it has changes.
  cos::SharedBytes readable_bytes(const cos::SharedBytes& written) const;
  // The document as it will be written by the next reopen: the editable
  // document's own bytes when nothing is pending, else freshly written bytes.
  Result<cos::SharedBytes> written_bytes() const;
};

// The way from the interface's classes to the state behind them, for the
// engine's sources and tests.
struct SessionAccess {
  static SessionState& state(DocumentSession& session) { return *session.state_; }
  static const SessionState& state(const DocumentSession& session) { return *session.state_; }
  // The state of a document of the engine; null when none has the id.
  static SessionState* state(Session& engine, uint64_t id) { return engine.find_state(id); }
  static DocumentSession wrap(SessionState state) {
    return DocumentSession(std::make_unique<SessionState>(std::move(state)));
  }
};

// The number of render workers for n logical processors (0: unknown).
uint64_t render_worker_count(uint64_t processors);
// The same for this machine.
uint64_t system_render_workers();

// Appends each addition not yet in the target while it holds fewer than
// kMaxSessionNotes texts.
void push_unique_limited(std::vector<std::string>& target, const std::vector<std::string>& additions);

// One Info value: the text trimmed of U+0000 and white space at both ends;
// none when empty or absent.
std::optional<std::string> info_text(const cos::Document& document, std::string_view key);
// The report's slots for Title, Author, Subject, Keywords, Creator and
// Producer, each with the document's text for that key.
std::array<std::pair<std::optional<std::string>*, std::optional<std::string>>, 6> read_info_fields(
    inspect::InspectionReport& report, const cos::Document& document);

// The form fields of a document and its signature reports.
FieldList list_fields(const cos::Document& document);
SignatureReports verify_signatures(const cos::Document& document, const cos::SharedBytes& bytes,
                                   const std::shared_ptr<const TrustedCertificates>& trusted,
                                   const std::shared_ptr<VerifyContext>& context);

// Repair log notes of a document whose drawing reads its repaired copy.
inline constexpr std::string_view kRepairedCopyNote =
    "pages are drawn and read from the repaired document, written in memory; saving keeps the original bytes";
inline constexpr std::string_view kRepairedCopyFailedNote =
    "the repaired document could not be written ({}); pages are drawn and read from the file as it is";

// The repaired copy of a document whose open needed repairs (its repair log
// is not empty): every object as read, written by our full save, encrypted
// as it was. None when no repair was made; when writing fails, none and a
// note in the document's repair log.
std::optional<cos::SharedBytes> write_repaired_copy(cos::Document& document);

// The text of an InspectError as the reopen paths nest it.
std::string reopen_failure_text(const InspectError& error);
// The open error the interface words, for an inspection error.
OpenError open_error_from(const InspectError& error);

}  // namespace quillet::engine
