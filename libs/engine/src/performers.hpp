#pragma once
// The engine's own performers, declared by family; performers.cpp lists which
// kind each one performs, and the dispatcher fills its table from that list.

#include <span>

#include "engine/action.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::engine::detail {

struct PerformerEntry {
  ActionKind kind;
  Performer performer;
};

// Every kind the engine performs, with its performer.
std::span<const PerformerEntry> builtin_performers();

// ---- security (perform_security.cpp)
Result<void> perform_protect(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_remove_security(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- pages (perform_pages.cpp)
Result<void> perform_rotate_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_delete_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_move_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_reverse_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_insert_blank_page(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_page_boxes(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_paper_size(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_adjust_page_margins(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_page_transitions(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_duplicate_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_replace_pages(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- importing pages and bookmarks (perform_import.cpp)
Result<void> perform_insert_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_add_bookmark(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_rename_bookmark(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_delete_bookmark(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_move_bookmark(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_bookmark_destination(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_bookmark_colour(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_bookmark_style(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- document information, labels, initial view, attachments (perform_document.cpp)
Result<void> perform_set_info_field(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_number_pages(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_initial_view(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_attach_file(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_delete_attachment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_remove_identification(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- comments (perform_comments.cpp)
Result<void> perform_add_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_reply(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_replace_text(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_move_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_reshape_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_resize_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_properties(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_fill(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_font_size(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_details(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_delete_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_edit_comment(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_status(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_erase_ink(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_checkmark(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_locked(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- links (perform_links.cpp)
Result<void> perform_add_link(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_change_link(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_delete_link(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_remove_all_links(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_create_links(cos::Document& doc, const Action& action, ApplyContext& context);
// ---- measurements (perform_measure.cpp)
Result<void> perform_add_measurement(cos::Document& doc, const Action& action, ApplyContext& context);
Result<void> perform_set_measurement_scale(cos::Document& doc, const Action& action, ApplyContext& context);

// ---- batches (dispatch.cpp)
Result<void> perform_batch(cos::Document& doc, const Action& action, ApplyContext& context);

}  // namespace quillet::engine::detail
