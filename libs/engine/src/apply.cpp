// The one road by which an undoable change reaches an open document: check
// the permissions, change a working copy, label the step, swap the copy in,
// push the old state on the undo stack and reopen the session. A step that
// fails anywhere leaves the session as it was.

#include "engine/apply.hpp"

#include <bit>
#include <chrono>
#include <exception>

#include <fmt/core.h>

#include "annot/edit.hpp"
#include "cos/text.hpp"
#include "engine/session.hpp"
#include "log/log.hpp"
#include "render/renderer.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::apply";
constexpr uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ULL;

uint64_t step_seed(uint64_t id, uint64_t edit_counter, std::optional<int64_t> now) {
  uint64_t seed = (id << 48) ^ edit_counter ^ kGoldenRatio;
  if (now) {
    seed ^= std::rotl(static_cast<uint64_t>(*now), 17);
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() > 0) {
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
      seed ^= static_cast<uint64_t>(nanos) << 32;
    }
  }
  return seed;
}

// Whether a step would rewrite a signed document instead of appending to it.
bool rewrites_signed(const cos::Document& before, const cos::Document& copy) {
  if ((copy.security_changed || copy.full_rewrite) && !before.full_rewrite && !before.security_changed) return true;
  const bool pending = !copy.changes.empty() || copy.security_changed;
  return pending && (!copy.file || copy.file->empty());
}

// What the reopen after a step replaces in the session. A step whose reopen
// fails gets all of it back, so that the session is exactly as before the
// call (its bytes too, which a fresh write would give a new /ID) and its
// renderer keeps its work.
struct ViewState {
  std::unique_ptr<render::Renderer> renderer;
  cos::SharedBytes render_bytes, current_bytes;
  inspect::InspectionReport report;
  std::vector<std::string> notes;
  FieldList fields;
  SignatureReports signatures;
  std::shared_ptr<AppearanceCache> appearance_cache, field_appearance_cache;
  bool stale_fonts = false;

  // The renderer is taken out of the session; the rest is copied.
  static ViewState take(SessionState& s) {
    ViewState v;
    v.renderer = std::move(s.renderer);
    v.render_bytes = s.render_bytes;
    v.current_bytes = s.current_bytes;
    v.report = s.report;
    v.notes = s.notes;
    v.fields = s.fields;
    v.signatures = s.signatures;
    v.stale_fonts = s.stale_fonts;
    if (s.editable) {
      v.appearance_cache = s.editable->appearance_cache;
      v.field_appearance_cache = s.editable->field_appearance_cache;
    }
    return v;
  }
  void restore(SessionState& s) {
    s.renderer = std::move(renderer);
    s.render_bytes = std::move(render_bytes);
    s.current_bytes = std::move(current_bytes);
    s.report = std::move(report);
    s.notes = std::move(notes);
    s.fields = std::move(fields);
    s.signatures = std::move(signatures);
    s.stale_fonts = stale_fonts;
    if (s.editable) {
      s.editable->appearance_cache = std::move(appearance_cache);
      s.editable->field_appearance_cache = std::move(field_appearance_cache);
    }
  }
};

}  // namespace

std::vector<std::string> xfa_removed_notes(const std::vector<std::string>& removed) {
  std::vector<std::string> notes;
  notes.reserve(removed.size());
  for (const std::string& part : removed) notes.push_back(fmt::format("XFA removed: {}", part));
  return notes;
}

std::string renamed_fields_note(const std::vector<std::pair<std::string, std::string>>& renamed) {
  const size_t n = renamed.size();
  std::string pairs;
  for (size_t i = 0; i < std::min(n, kListedRenamedFields); ++i) {
    if (i) pairs += ", ";
    pairs += fmt::format("{} \u2192 {}", renamed[i].first, renamed[i].second);
  }
  const std::string more = n > kListedRenamedFields ? fmt::format(", and {} more", n - kListedRenamedFields) : "";
  return fmt::format(
      "inserted pages renamed {} form field{} to keep their names separate ({}{}); scripts that refer to the old "
      "names were not rewritten",
      n, n == 1 ? "" : "s", pairs, more);
}

std::string failed_unexpectedly_text(std::string_view label, std::string_view fault) {
  return fmt::format("{} failed unexpectedly ({}); the document was not changed", label, fault);
}

Result<void> Session::apply_action(uint64_t id, Action action) {
  const std::optional<int64_t> now = current_time(clock);
  const CalendarDate date = today();
  const int32_t factor = script_time_factor.value_or(1);

  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  EditKind kind = action.edit_kind();

  ApplyContext context;
  context.id_seed = step_seed(id, session->edit_counter, now);
  if (now) context.now_pdf_date = cos::pdf_date(*now);
  context.page_count = session->report.pages.size();
  context.today = date;
  context.script_run.time_factor = static_cast<uint32_t>(std::max(factor, 0));

  if (!session->editable) return fail(EngineError::not_editable(session->read_only_reason.value_or("")));
  EditableState& state = *session->editable;
  const bool is_signed = session->has_signed_field();

  // Permissions. Removing or changing the protection is checked as well: a
  // document opened with only the user password keeps its restrictions
  // until it is unlocked with the owner password.
  const cos::Document& before = state.document;
  if (auto permissions = permissions_in_force(before)) {
    if (auto allowed = action.check_permission(*permissions); !allowed) return fail(allowed.error());
  }

  // Flattening Fill & Sign items where there are none is no step at all.
  if (std::holds_alternative<Action::FlattenFillAndSign>(action.payload) && !annot::has_fill_sign_items(before)) {
    return {};
  }

  // The working copy and the dispatch.
  cos::Document copy = before.clone();
  HistoryLabel label = action.history_label();
  try {
    if (auto applied = action.apply(copy, context); !applied) return fail(applied.error());
  } catch (...) {
    const std::string fault = detail::fault_text(std::current_exception());
    QLOG_ERROR(kLogTarget, "performing \"{}\" failed unexpectedly: {}", label.text(), fault);
    return fail(EngineError::message(failed_unexpectedly_text(label.text(), fault)));
  }

  if (!context.renamed_fields.empty()) {
    copy.add_repair_note(renamed_fields_note(context.renamed_fields));
    if (const auto* insert = std::get_if<Action::InsertPagesFrom>(&action.payload)) {
      label = HistoryLabel::with_argument(
          context.renamed_fields.size() == 1 ? kInsertPagesOneRenamedTemplate : kInsertPagesRenamedTemplate,
          insert->source_path);
    }
  }

  if (is_signed && rewrites_signed(before, copy)) {
    return fail(EngineError::not_in_signed_document(action.history_label().text()));
  }

  // Commit: the old state goes on the undo stack. The redo stack and an
  // entry dropped for the size limit are kept aside until the reopen has
  // succeeded, so that a failed step gives them back.
  PasswordState passwords = state.passwords;
  if (const auto* protect = std::get_if<Action::ProtectWithPassword>(&action.payload)) {
    passwords.open = protect->settings.open_password;
    passwords.owner = protect->settings.permissions_password;
  }
  HistoryStack old_redo = std::move(state.redo);
  state.redo.clear();
  std::optional<HistoryEntry> dropped;
  if (state.undo.size() >= kMaxUndoEntries) {
    dropped = std::move(state.undo.front());
    state.undo.pop_front();
  }
  state.undo.push_back(HistoryEntry{label, std::move(state.document), std::move(state.passwords), kind});
  state.document = std::move(copy);
  state.passwords = std::move(passwords);
  session->refresh_password();

  ViewState view = ViewState::take(*session);
  Result<void> reopened = kind == EditKind::PageContent ? session->reopen_checked(&action)
                                                        : session->reopen_after_edit(kind);
  // A reopen that left the renderer alone hands the old one back.
  if (reopened && !session->renderer) session->renderer = std::move(view.renderer);
  if (!reopened) {
    if (session->editable && !session->editable->undo.empty()) {
      EditableState& back = *session->editable;
      HistoryEntry entry = std::move(back.undo.back());
      back.undo.pop_back();
      back.document = std::move(entry.document);
      back.passwords = std::move(entry.passwords);
      if (dropped) back.undo.push_front(std::move(*dropped));
      back.redo = std::move(old_redo);
    }
    session->refresh_password();
    view.restore(*session);
    QLOG_WARN(kLogTarget, "\"{}\" was rolled back: {}", label.text(), reopened.error().message());
    return reopened;
  }

  session->modified = true;
  session->edit_counter += 1;
  session->render_generation += 1;
  session->change_notes.clear();
  for (std::string& note : context.notes) session->change_notes.emplace_back(std::move(note));
  if (!context.removed_xfa.empty()) {
    const std::vector<std::string> notes = xfa_removed_notes(context.removed_xfa);
    push_unique_limited(session->notes, notes);
    push_unique_limited(session->report.warnings, notes);
  }
  return {};
}

}  // namespace quillet::engine
