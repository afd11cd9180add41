// The one list of the engine's performers. A family adds its kinds here when
// its performers land; every kind left out is refused as not available yet.

#include "performers.hpp"

namespace quillet::engine::detail {

std::span<const PerformerEntry> builtin_performers() {
  static constexpr PerformerEntry kEntries[] = {
      // Comments (adding a picture stamp waits for its picture preparation).
      {ActionKind::AddComment, &perform_add_comment},
      {ActionKind::ReplyToComment, &perform_reply},
      {ActionKind::ReplaceTextComment, &perform_replace_text},
      {ActionKind::MoveComment, &perform_move_comment},
      {ActionKind::ReshapeComment, &perform_reshape_comment},
      {ActionKind::ResizeComment, &perform_resize_comment},
      {ActionKind::ChangeCommentProperties, &perform_change_properties},
      {ActionKind::ChangeSelectedCommentsProperties, &perform_change_fill},
      {ActionKind::ChangeFreeTextProperties, &perform_change_font_size},
      {ActionKind::ChangeNoteIcon, &perform_change_details},
      // Security.
      {ActionKind::ProtectWithPassword, &perform_protect},
      {ActionKind::RemoveSecurity, &perform_remove_security},
      // Batches.
      {ActionKind::Batch, &perform_batch},
  };
  return kEntries;
}

}  // namespace quillet::engine::detail
