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
      {ActionKind::DeleteComment, &perform_delete_comment},
      {ActionKind::EditComment, &perform_edit_comment},
      {ActionKind::SetCommentStatus, &perform_set_status},
      {ActionKind::EraseInk, &perform_erase_ink},
      {ActionKind::SetCheckmark, &perform_set_checkmark},
      {ActionKind::SetCommentLocked, &perform_set_locked},
      // Links.
      {ActionKind::AddLink, &perform_add_link},
      {ActionKind::ChangeLinkProperties, &perform_change_link},
      {ActionKind::DeleteLink, &perform_delete_link},
      {ActionKind::RemoveAllLinks, &perform_remove_all_links},
      {ActionKind::CreateLinks, &perform_create_links},
      // Measurements.
      {ActionKind::AddMeasurement, &perform_add_measurement},
      {ActionKind::SetMeasurementScale, &perform_set_measurement_scale},
      // Security.
      {ActionKind::ProtectWithPassword, &perform_protect},
      {ActionKind::RemoveSecurity, &perform_remove_security},
      // Batches.
      {ActionKind::Batch, &perform_batch},
      // Pages.
      {ActionKind::RotatePages, &perform_rotate_pages},
      {ActionKind::DeletePages, &perform_delete_pages},
      {ActionKind::MovePages, &perform_move_pages},
      {ActionKind::ReversePages, &perform_reverse_pages},
      {ActionKind::InsertBlankPage, &perform_insert_blank_page},
      {ActionKind::SetPageBoxes, &perform_set_page_boxes},
      {ActionKind::ChangePaperSize, &perform_change_paper_size},
      {ActionKind::AdjustPageMargins, &perform_adjust_page_margins},
      {ActionKind::SetPageTransitions, &perform_set_page_transitions},
      {ActionKind::DuplicatePages, &perform_duplicate_pages},
      {ActionKind::ReplacePages, &perform_replace_pages},
      // Importing pages and bookmarks.
      {ActionKind::InsertPagesFrom, &perform_insert_pages},
      {ActionKind::AddBookmark, &perform_add_bookmark},
      {ActionKind::RenameBookmark, &perform_rename_bookmark},
      {ActionKind::DeleteBookmark, &perform_delete_bookmark},
      {ActionKind::MoveBookmark, &perform_move_bookmark},
      {ActionKind::SetBookmarkDestination, &perform_set_bookmark_destination},
      {ActionKind::SetBookmarkColour, &perform_set_bookmark_colour},
      {ActionKind::SetBookmarkStyle, &perform_set_bookmark_style},
      // Document information, page numbering, initial view, attachments.
      {ActionKind::SetInfoField, &perform_set_info_field},
      {ActionKind::NumberPages, &perform_number_pages},
      {ActionKind::ChangeInitialView, &perform_change_initial_view},
      {ActionKind::AttachFile, &perform_attach_file},
      {ActionKind::DeleteAttachment, &perform_delete_attachment},
      {ActionKind::RemoveStandardIdentification, &perform_remove_identification},
  };
  return kEntries;
}

}  // namespace quillet::engine::detail
