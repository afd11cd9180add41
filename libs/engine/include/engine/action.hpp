#pragma once
// Every undoable change to an open document is one Action: 101 kinds, each
// with its payload as plain data. An action knows its kind of edit, the
// permission it needs and its history label; Action::apply performs it on a
// working copy through a table from kind to performer, which the engine
// fills itself. A kind without a performer is refused with an error (never
// applied as a no-op) and reported by action_available.
//
// The payloads are declared by family in engine/actions/; the context a
// performer works with is in engine/apply_context.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/actions/accessibility.hpp"
#include "engine/actions/bookmarks.hpp"
#include "engine/actions/comments.hpp"
#include "engine/actions/common.hpp"
#include "engine/actions/content.hpp"
#include "engine/actions/decorations.hpp"
#include "engine/actions/document.hpp"
#include "engine/actions/forms.hpp"
#include "engine/actions/links.hpp"
#include "engine/actions/measurements.hpp"
#include "engine/actions/pages.hpp"
#include "engine/actions/redaction.hpp"
#include "engine/actions/scripts.hpp"
#include "engine/actions/security.hpp"
#include "engine/apply_context.hpp"
#include "engine/errors.hpp"
#include "engine/history.hpp"
#include "engine/permissions.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::engine {

// ---- kinds ---------------------------------------------------------------------

enum class ActionKind : uint8_t {
  RotatePages = 0,
  DeletePages,
  MovePages,
  ReversePages,
  InsertBlankPage,
  DuplicatePages,
  ReplacePages,
  SetPageBoxes,
  ChangePaperSize,
  AdjustPageMargins,
  SetPageTransitions = 10,
  SetInfoField,
  InsertPagesFrom,
  AddBookmark,
  RenameBookmark,
  DeleteBookmark,
  MoveBookmark,
  SetBookmarkDestination,
  SetBookmarkColour,
  SetBookmarkStyle,
  BookmarksFromStructure = 20,
  NumberPages,
  AddMeasurement,
  SetMeasurementScale,
  AddComment,
  AddStamp,
  DeleteComment,
  EditComment,
  ReplyToComment,
  SetCommentStatus,
  EraseInk = 30,
  ReplaceTextComment,
  SetCheckmark,
  SetCommentLocked,
  MoveComment,
  ReshapeComment,
  ResizeComment,
  ChangeCommentProperties,
  ChangeSelectedCommentsProperties,
  ChangeFreeTextProperties,
  ChangeNoteIcon = 40,
  FillField,
  ClearForm,
  AddField,
  ChangeFieldProperties,
  SetFieldImage,
  DuplicateField,
  DeleteField,
  SetPageTabOrder,
  ChangeInitialView,
  AttachFile = 50,
  DeleteAttachment,
  AutoTagText,
  SetAlternateText,
  TagFormFields,
  ChangeTagProperties,
  MoveTag,
  MarkFigureDecorative,
  MarkAsArtifact,
  SetDocumentJavaScript,
  SetFieldScript = 60,
  SaveAsPdfA,
  RemoveStandardIdentification,
  RunJavaScript,
  RunFormScript,
  RecognizeText,
  EditParagraph,
  ImageOperation,
  MoveObjects,
  ResizeObjects,
  GroupPageContent = 70,
  EditText,
  LoadDocumentFont,
  SetFieldTabOrder,
  SetCalculationOrder,
  SetHeaderFooter,
  SetWatermark,
  SetBackground,
  RemoveDecoration,
  AddText,
  AddImage = 80,
  EditContent,
  DeleteContent,
  ReplaceImage,
  Paste,
  ApplyRedactions,
  RemoveRedactionMarks,
  AddLink,
  ChangeLinkProperties,
  DeleteLink,
  RemoveAllLinks = 90,
  CreateLinks,
  ImportFormData,
  RemoveHiddenInformation,
  SanitizeDocument,
  ConvertToStaticForm,
  Flatten,
  FlattenFillAndSign,
  ProtectWithPassword,
  RemoveSecurity,
  Batch = 100,
};
inline constexpr size_t kActionKindCount = 101;

// The kind of change a step makes; decides how the session refreshes itself.
enum class EditKind : uint8_t {
  Other = 0,
  DocumentInfo = 1,
  Comments = 2,
  FormFilling = 3,
  Links = 4,
  PageContent = 5
};

// ---- permissions -------------------------------------------------------------------

// The permission a kind of action needs.
enum class PermissionClass : uint8_t {
  PageChanges = 0,      // modify or assemble
  Comments = 1,         // annotate
  FormFilling = 2,      // annotate or fill in forms
  DocumentChanges = 3,  // modify
  Security = 4,         // every bit of kSecurityPermissionMask
  PdfaConversion = 5,   // every bit of kSecurityPermissionMask
  Batch = 6,            // every member's own
};

PermissionClass permission_class(ActionKind kind);
// The phrase of a refusal: "page changes", "comments", ...; empty for Batch.
std::string_view permission_phrase(PermissionClass permission);

// ---- the action --------------------------------------------------------------

// The payload structs are members of the family holders Action inherits, so
// each is named Action::RotatePages, Action::AddComment and so on.
struct Action : PagePayloads,
                BookmarkPayloads,
                DocumentPayloads,
                MeasurementPayloads,
                CommentPayloads,
                FormPayloads,
                AccessibilityPayloads,
                ScriptPayloads,
                ContentPayloads,
                DecorationPayloads,
                RedactionPayloads,
                LinkPayloads,
                SecurityPayloads {
  struct Batch {
    std::string name;
    std::vector<Action> actions;  // applied in order; members may be batches
  };

  // In the order of ActionKind.
  using Payload = std::variant<
      RotatePages, DeletePages, MovePages, ReversePages, InsertBlankPage, DuplicatePages, ReplacePages, SetPageBoxes,
      ChangePaperSize, AdjustPageMargins, SetPageTransitions, SetInfoField, InsertPagesFrom, AddBookmark,
      RenameBookmark, DeleteBookmark, MoveBookmark, SetBookmarkDestination, SetBookmarkColour, SetBookmarkStyle,
      BookmarksFromStructure, NumberPages, AddMeasurement, SetMeasurementScale, AddComment, AddStamp, DeleteComment,
      EditComment, ReplyToComment, SetCommentStatus, EraseInk, ReplaceTextComment, SetCheckmark, SetCommentLocked,
      MoveComment, ReshapeComment, ResizeComment, ChangeCommentProperties, ChangeSelectedCommentsProperties,
      ChangeFreeTextProperties, ChangeNoteIcon, FillField, ClearForm, AddField, ChangeFieldProperties, SetFieldImage,
      DuplicateField, DeleteField, SetPageTabOrder, ChangeInitialView, AttachFile, DeleteAttachment, AutoTagText,
      SetAlternateText, TagFormFields, ChangeTagProperties, MoveTag, MarkFigureDecorative, MarkAsArtifact,
      SetDocumentJavaScript, SetFieldScript, SaveAsPdfA, RemoveStandardIdentification, RunJavaScript, RunFormScript,
      RecognizeText, EditParagraph, ImageOperation, MoveObjects, ResizeObjects, GroupPageContent, EditText,
      LoadDocumentFont, SetFieldTabOrder, SetCalculationOrder, SetHeaderFooter, SetWatermark, SetBackground,
      RemoveDecoration, AddText, AddImage, EditContent, DeleteContent, ReplaceImage, Paste, ApplyRedactions,
      RemoveRedactionMarks, AddLink, ChangeLinkProperties, DeleteLink, RemoveAllLinks, CreateLinks, ImportFormData,
      RemoveHiddenInformation, SanitizeDocument, ConvertToStaticForm, Flatten, FlattenFillAndSign, ProtectWithPassword,
      RemoveSecurity, Batch>;

  Payload payload;

  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Action> && std::is_constructible_v<Payload, T&&>) Action(T&& p)
      : payload(std::forward<T>(p)) {}

  ActionKind kind() const { return static_cast<ActionKind>(payload.index()); }
  // A batch has its members' common kind (Other when they differ or it is empty).
  EditKind edit_kind() const;
  // The label of the step; never fails.
  HistoryLabel history_label() const;
  // Success, or NotPermitted with the phrase of the refused class. Owner
  // access allows everything; a batch is refused by its first refused member.
  Result<void> check_permission(const Permissions& permissions) const;
  // Whether the apply path takes a script-host snapshot first: filling a
  // field, setting a field script, running JavaScript or setting the
  // calculation order, also inside a batch.
  bool needs_script_host() const;
  // Whether every kind it holds (batch members included) has a performer.
  bool available() const;
  // Performs the action on the working copy. A failure leaves the copy in
  // whatever state the performer left it; the caller throws it away.
  Result<void> apply(cos::Document& working_copy, ApplyContext& context) const;
};

// ---- the dispatch table ----------------------------------------------------------

// Performs one kind of action on a working copy.
using Performer = Result<void> (*)(cos::Document& working_copy, const Action& action, ApplyContext& context);

// Whether a kind can be applied now.
bool action_available(ActionKind kind);

// For tests and benchmarks only: installs (or, with nullptr, removes) the
// performer of a kind. The engine fills the table itself, in one place
// (src/performers.cpp); no library registers performers. Safe to call from
// any thread.
void register_performer(ActionKind kind, Performer performer);

}  // namespace quillet::engine
