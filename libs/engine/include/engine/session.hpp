#pragma once
// The engine object: the open document sessions and the settings every
// session operation reads. Every change of a document is an Action that goes
// through apply_action (permission check, apply to a working copy, label,
// write, reopen, verify, push on the undo stack); undo and redo exchange
// whole document states. The engine never writes files: saving hands out
// bytes, which the caller verifies, writes and hands back.
//
// The interface reads a document through find() and DocumentSession's
// queries, and changes it only through the operations below.
//
// A Session is used by one thread at a time (the interface thread, or the
// worker that owns a batch runner's own engine object).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "engine/action.hpp"
#include "engine/document_session.hpp"
#include "engine/errors.hpp"
#include "engine/history.hpp"
#include "engine/recovery.hpp"
#include "render/view_utils.hpp"

namespace quillet::engine {

// A page at which a bookmark starts, and that bookmark's title.
struct BookmarkPage {
  uint64_t page = 0;
  std::string title;
  friend bool operator==(const BookmarkPage&, const BookmarkPage&) = default;
};

// One request of apply_layer_states.
struct LayerOp {
  enum class Op : uint8_t { On = 0, Off = 1, Toggle = 2 };
  Op op = Op::On;
  cos::ObjectId layer;
};

class Session {
 public:
  // ---- settings every session operation reads
  // Multiplies the time limit of form scripts; absent counts as 1.
  std::optional<int32_t> script_time_factor;
  std::shared_ptr<const TrustedCertificates> trusted_certificates;
  // Replaces the system clock when set: Unix seconds.
  std::function<int64_t()> clock;
  // Replaces the system's local UTC offset when set: seconds to add.
  std::function<int64_t()> utc_offset;
  // No form script and no document JavaScript runs.
  bool scripts_off = false;
  // The format and language of the dates the engine writes (engine/dates.hpp);
  // absent means "m/d/yyyy" and English. Set them with normalize_date_format
  // and date_language, which validate them and store the canonical form.
  std::optional<std::string> date_format;
  std::optional<std::string> date_language;

  // ---- the open documents
  // Opens bytes as a new session under the next id (the first gets 1).
  // Never fails because the editable parse fails (the session is then
  // read-only); fails only when the inspection does. Internal faults are
  // caught and reported as an unreadable file.
  std::expected<uint64_t, InspectError> open(std::string display_name, std::optional<std::string> source_path,
                                             cos::SharedBytes file, std::optional<std::string_view> password);
  // What DocumentSession::open takes from this object.
  OpenContext open_context() const;
  // Keeps a session opened by DocumentSession::open under the next id; the id.
  uint64_t adopt(DocumentSession session);
  // Closes a session; false when none has the id.
  bool close(uint64_t id);
  // The session with the id, for reading; null when none has it. The
  // pointer holds until a document is opened or closed.
  const DocumentSession* find(uint64_t id) const;
  // The ids of the open sessions, in the order they were opened.
  std::vector<uint64_t> ids() const;

  // ---- the current time
  // The clock's value, else the system time in whole seconds since 1970 (0
  // when the system clock is before 1970).
  int64_t now() const;
  // The local date: the clock and the offset, else the system clock and the
  // local offset; 1 January 1970 when it cannot be formed.
  CalendarDate today() const;
  // The seconds added to the current time to read it as local time: the
  // offset callback, else 0 when only the clock is set, else the system's.
  int64_t local_offset() const;
  // The current time as a PDF date with the local UTC offset ("Z" or
  // "+05'30'").
  std::string local_pdf_date() const;

  // ---- changes
  // Applies one step. Ok means it is in the document and on the undo stack;
  // any error leaves the document, its history and the modified flag as they
  // were.
  Result<void> apply_action(uint64_t id, Action action);
  // The label of the step undone or redone.
  Result<HistoryLabel> undo(uint64_t id);
  Result<HistoryLabel> redo(uint64_t id);

  // ---- saving
  // A complete rewrite; refused for a document with a signed field.
  Result<cos::SharedBytes> save_full(uint64_t id);
  // The file as opened (or last saved) with one update appended.
  Result<cos::SharedBytes> save_incremental(uint64_t id);
  // Proves that bytes about to be written open and keep the page count.
  Result<void> verify_saved_bytes(uint64_t id, const cos::SharedBytes& bytes);
  // Makes written bytes the session's document; the history stays.
  Result<void> adopt_saved_bytes(uint64_t id, cos::SharedBytes bytes, std::optional<std::string> new_path);
  // The same after signing, which also empties the history.
  Result<void> adopt_signed_bytes(uint64_t id, cos::SharedBytes bytes, std::optional<std::string> new_path);
  // Opens revision n (from 1) of a document as a session of its own.
  std::expected<uint64_t, std::string> open_revision(uint64_t id, uint64_t n);

  // ---- replacing the state
  // The file changed on disk: a new session from the bytes takes the old
  // one's place, id and reading parameters.
  std::expected<void, OpenError> reload(uint64_t id, cos::SharedBytes bytes);
  // Back to the file as last opened or saved; empties the history.
  Result<void> revert(uint64_t id);
  // Lifts the restrictions with the owner password, for the document and
  // every state in its history.
  Result<void> unlock(uint64_t id, std::string_view password);

  // ---- recovery and fonts
  // The modified sessions changed since their last snapshot; marks them.
  std::vector<RecoverySnapshot> recovery_snapshots();
  // Re-reads the font list of a session whose page content was edited.
  void refresh_fonts(uint64_t id);

  // ---- how pages are drawn (true when something changed)
  bool apply_layer_states(uint64_t id, const std::vector<LayerOp>& ops, bool preserve_radio_groups);
  bool set_layer_visible(uint64_t id, uint64_t layer, bool visible);
  bool set_reading_params(uint64_t id, std::optional<render::ReadingParams> params);
  bool set_comments_hidden(uint64_t id, bool hidden);

  // ---- pages taken out of a document
  // A new document of the listed pages, written and read back; the session
  // is not changed.
  Result<cos::SharedBytes> extract_pages(uint64_t id, const std::vector<uint64_t>& pages);
  // Where the outline's bookmarks start (every depth), one per page in page
  // order; empty for an unknown id.
  std::vector<BookmarkPage> bookmark_pages(uint64_t id);

 private:
  friend struct SessionState;
  friend struct SessionAccess;
  // The state of the session with the id; null when none has it.
  SessionState* find_state(uint64_t id);

  // In the order they were opened.
  std::vector<DocumentSession> documents_;
  // The id most recently given.
  uint64_t last_session_id_ = 0;
};

// The current time from the clock when set, else the system clock (none
// before 1970).
std::optional<int64_t> current_time(const std::function<int64_t()>& clock);

}  // namespace quillet::engine
