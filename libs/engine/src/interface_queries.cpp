// Command requirements, undo and redo titles and the recognition defaults
// the interface asks for while it lays out its window.

#include "engine/interface_queries.hpp"

#include "cos/document.hpp"
#include "engine/history.hpp"
#include "engine/permissions.hpp"
#include "engine/session.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

// Whether the document holds page decorations of a kind (0 header and
// footer, 1 watermark, 2 background). They are told by the inventory of
// added items, which sessions do not keep yet: until they do no document
// holds any kind, and the requirements that ask for one never hold.
bool holds_decoration(const SessionState&, uint8_t /*kind*/) { return false; }

bool has_fields(const DocumentSession& session) {
  const FieldList fields = session.fields();
  return fields && !fields->empty();
}

}  // namespace

bool requirement_met(CommandRequirement requirement, const Session& engine, std::optional<uint64_t> document) {
  using R = CommandRequirement;
  const DocumentSession* session = document ? engine.find(*document) : nullptr;
  const SessionState* state = session ? &SessionAccess::state(*session) : nullptr;
  const cos::Document* doc = state && state->editable ? &state->editable->document : nullptr;
  // Read only when asked: a revision 6 handler decrypts its permissions on
  // every reading.
  std::optional<std::optional<Permissions>> read;
  const auto in_force = [&]() -> const std::optional<Permissions>& {
    if (!read) read = doc ? permissions_in_force(*doc) : std::nullopt;
    return *read;
  };
  // Needs an editable document that nothing restricts, or whose
  // permissions allow the need.
  const auto may = [&](PermissionNeed need) { return doc && (!in_force() || permits(*in_force(), need)); };
  // A read-only document is read, printed and copied from without a check.
  const auto may_read = [&](PermissionNeed need) { return session && (!doc || may(need)); };

  switch (requirement) {
    case R::HasHeaderFooter:
      return state && holds_decoration(*state, 0) && may(PermissionNeed::Modify);
    case R::HasWatermark:
      return state && holds_decoration(*state, 1) && may(PermissionNeed::Modify);
    case R::HasBackground:
      return state && holds_decoration(*state, 2) && may(PermissionNeed::Modify);
    case R::UnusedDecoration:
      return state && holds_decoration(*state, 14) && may(PermissionNeed::Modify);
    case R::Always:
      return true;
    case R::Document:
    case R::TwoPageView:
      return session != nullptr;
    case R::PageChanges:
      return may(PermissionNeed::PageChanges);
    case R::ContentChanges:
      return may(PermissionNeed::Modify);
    case R::Annotate:
      return may(PermissionNeed::Annotate);
    case R::CopyContent:
      return may_read(PermissionNeed::Copy);
    case R::Print:
      return may_read(PermissionNeed::Print);
    case R::FillableFields:
      return may(PermissionNeed::FormFilling) && has_fields(*session);
    case R::Comments:
      return may(PermissionNeed::Modify) && !state->report.comments.empty();
    case R::FormFields:
      return may(PermissionNeed::Modify) && has_fields(*session);
    case R::RedactionMarks:
      return may(PermissionNeed::Modify) && session->redaction_mark_count() > 0;
    case R::WritableFile:
      return doc != nullptr;
    case R::PasswordProtected:
      return doc && session->security_summary().has_value();
    case R::Restrictions:
      return doc && in_force() && !permits(*in_force(), PermissionNeed::Everything);
    case R::Undo:
      return doc && session->can_undo();
    case R::Redo:
      return doc && session->can_redo();
  }
  return false;
}

std::string history_menu_title(std::string_view command, std::string_view label, const Session& engine,
                               std::optional<uint64_t> document) {
  const bool undo = command == kUndoCommand;
  if (undo || command == kRedoCommand) {
    const DocumentSession* session = document ? engine.find(*document) : nullptr;
    if (session) {
      const std::optional<HistoryLabel> step = undo ? session->undo_label() : session->redo_label();
      if (step) return fill_label_template(step->text(), undo ? kUndoTitleTemplate : kRedoTitleTemplate);
    }
  }
  return std::string(label);
}

RecognitionOptions RecognitionOptions::defaults() {
  return RecognitionOptions{.language = "en", .dpi = 300.0f, .skip_pages_with_text = true, .automatic = false};
}

}  // namespace quillet::engine
