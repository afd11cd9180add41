// What an action is: its permission class, its kind of edit, whether it
// needs the script host, and whether it may run on a document's permissions.
// Its label is made in action_labels.cpp; it is performed in dispatch.cpp.

#include "engine/action.hpp"

#include <type_traits>

#include "cos/document.hpp"
#include "crypt/security.hpp"

namespace quillet::engine {

// The payload list and the kind numbers must agree.
#define QUILLET_CHECK_KIND(name)                                                                                   \
  static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(ActionKind::name), Action::Payload>, \
                               Action::name>);
QUILLET_CHECK_KIND(RotatePages)
QUILLET_CHECK_KIND(SetPageTransitions)
QUILLET_CHECK_KIND(SetInfoField)
QUILLET_CHECK_KIND(BookmarksFromStructure)
QUILLET_CHECK_KIND(AddComment)
QUILLET_CHECK_KIND(EraseInk)
QUILLET_CHECK_KIND(ChangeNoteIcon)
QUILLET_CHECK_KIND(FillField)
QUILLET_CHECK_KIND(AttachFile)
QUILLET_CHECK_KIND(SetAlternateText)
QUILLET_CHECK_KIND(SetFieldScript)
QUILLET_CHECK_KIND(SaveAsPdfA)
QUILLET_CHECK_KIND(RunJavaScript)
QUILLET_CHECK_KIND(GroupPageContent)
QUILLET_CHECK_KIND(EditText)
QUILLET_CHECK_KIND(SetHeaderFooter)
QUILLET_CHECK_KIND(AddImage)
QUILLET_CHECK_KIND(ApplyRedactions)
QUILLET_CHECK_KIND(AddLink)
QUILLET_CHECK_KIND(RemoveAllLinks)
QUILLET_CHECK_KIND(CreateLinks)
QUILLET_CHECK_KIND(Flatten)
QUILLET_CHECK_KIND(ProtectWithPassword)
QUILLET_CHECK_KIND(RemoveSecurity)
QUILLET_CHECK_KIND(Batch)
#undef QUILLET_CHECK_KIND
static_assert(std::variant_size_v<Action::Payload> == kActionKindCount);

namespace {

bool in(ActionKind kind, ActionKind first, ActionKind last) {
  return static_cast<uint8_t>(kind) >= static_cast<uint8_t>(first) &&
         static_cast<uint8_t>(kind) <= static_cast<uint8_t>(last);
}

}  // namespace

// ---- kinds ---------------------------------------------------------------------

PermissionClass permission_class(ActionKind kind) {
  using K = ActionKind;
  if (kind == K::Batch) return PermissionClass::Batch;
  if (kind == K::ProtectWithPassword || kind == K::RemoveSecurity) return PermissionClass::Security;
  if (kind == K::SaveAsPdfA) return PermissionClass::PdfaConversion;
  if (kind == K::FillField || kind == K::ClearForm || kind == K::SetFieldImage || kind == K::RunJavaScript ||
      kind == K::RunFormScript) {
    return PermissionClass::FormFilling;
  }
  if (in(kind, K::AddMeasurement, K::ChangeNoteIcon)) return PermissionClass::Comments;
  if (in(kind, K::RotatePages, K::SetPageTransitions) || in(kind, K::InsertPagesFrom, K::NumberPages)) {
    return PermissionClass::PageChanges;
  }
  return PermissionClass::DocumentChanges;
}

std::string_view permission_phrase(PermissionClass permission) {
  switch (permission) {
    case PermissionClass::PageChanges:
      return "page changes";
    case PermissionClass::Comments:
      return "comments";
    case PermissionClass::FormFilling:
      return "filling in form fields";
    case PermissionClass::DocumentChanges:
      return "changes to the document";
    case PermissionClass::Security:
      return "changing security";
    case PermissionClass::PdfaConversion:
      return "removing the encryption, which PDF/A forbids";
    case PermissionClass::Batch:
      return "";
  }
  return "";
}

EditKind Action::edit_kind() const {
  using K = ActionKind;
  const K k = kind();
  switch (k) {
    case K::SetInfoField:
      return EditKind::DocumentInfo;
    case K::AddComment:
      return std::get<AddComment>(payload).annot.kind.tag == AnnotTag::FileAttachment ? EditKind::Other
                                                                                      : EditKind::Comments;
    case K::AddMeasurement:
      return EditKind::Comments;
    case K::FillField:
    case K::ClearForm:
    case K::SetFieldImage:
    case K::RunJavaScript:
      return EditKind::FormFilling;
    case K::EditParagraph:
    case K::ImageOperation:
    case K::MoveObjects:
    case K::ResizeObjects:
    case K::EditText:
      return EditKind::PageContent;
    case K::Batch: {
      const auto& members = std::get<Batch>(payload).actions;
      if (members.empty()) return EditKind::Other;
      const EditKind first = members.front().edit_kind();
      for (size_t i = 1; i < members.size(); ++i) {
        if (members[i].edit_kind() != first) return EditKind::Other;
      }
      return first;
    }
    default:
      break;
  }
  if (in(k, K::AddStamp, K::ChangeNoteIcon)) return EditKind::Comments;
  if (in(k, K::AddLink, K::CreateLinks)) return EditKind::Links;
  if (in(k, K::SetHeaderFooter, K::Paste)) return EditKind::PageContent;
  return EditKind::Other;
}

Result<void> Action::check_permission(const Permissions& permissions) const {
  const PermissionClass cls = permission_class(kind());
  PermissionNeed need = PermissionNeed::Everything;
  switch (cls) {
    case PermissionClass::PageChanges:
      need = PermissionNeed::PageChanges;
      break;
    case PermissionClass::Comments:
      need = PermissionNeed::Annotate;
      break;
    case PermissionClass::FormFilling:
      need = PermissionNeed::FormFilling;
      break;
    case PermissionClass::DocumentChanges:
      need = PermissionNeed::Modify;
      break;
    case PermissionClass::Security:
    case PermissionClass::PdfaConversion:
      need = PermissionNeed::Everything;
      break;
    case PermissionClass::Batch:
      for (const Action& member : std::get<Batch>(payload).actions) {
        if (auto checked = member.check_permission(permissions); !checked) return checked;
      }
      return {};
  }
  if (permits(permissions, need)) return {};
  return fail(EngineError::not_permitted(permission_phrase(cls)));
}

bool Action::needs_script_host() const {
  switch (kind()) {
    case ActionKind::FillField:
    case ActionKind::SetFieldScript:
    case ActionKind::RunJavaScript:
    case ActionKind::SetCalculationOrder:
      return true;
    case ActionKind::Batch:
      for (const Action& member : std::get<Batch>(payload).actions) {
        if (member.needs_script_host()) return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace quillet::engine
