// The comment family: new comments, replies, statuses and checkmarks, text
// replacements, and the changes to a comment's text, place, shape, look and
// lock. The annotation library does the work; here each action gets its edit
// stamp (a fresh name and the time of the step) and the library's error is
// carried as the engine's.

#include <variant>

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "annot/create.hpp"
#include "annot/edit.hpp"
#include "annot/style.hpp"
#include "cos/document.hpp"
#include "engine/action.hpp"
#include "performers.hpp"

namespace quillet::engine {
namespace {

// The name and author of a new comment stamp, and the edit stamp the
// annotation library writes from it.
struct Stamped {
  annot::EditStamp stamp;
  std::string author;  // the context's default author, empty when it has none
};

Stamped stamped(ApplyContext& context) {
  CommentStamp made = comment_stamp(context);
  return Stamped{annot::EditStamp{std::move(made.name), context.now_pdf_date}, made.author.value_or("")};
}

template <class T>
Result<void> done(const annot::Result<T>& result) {
  if (!result) return fail(EngineError::annot(result.error()));
  return {};
}

annot::CommentStyle style_of(const CommentStyle& style) {
  return annot::CommentStyle{style.colour, style.fill_colour, style.opacity, style.border_width};
}

template <class Payload>
const Payload& payload_of(const Action& action) {
  return std::get<Payload>(action.payload);
}

}  // namespace

namespace detail {

Result<void> perform_add_comment(cos::Document& doc, const Action& action, ApplyContext& context) {
  annot::NewAnnot request = payload_of<Action::AddComment>(action).annot;
  const Stamped s = stamped(context);
  // A request without an author takes the one the user set up.
  if (request.author.empty()) request.author = s.author;
  return done(annot::add_annotation(doc, request, s.stamp));
}

Result<void> perform_delete_comment(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::DeleteComment>(action);
  return done(annot::delete_annotation(doc, a.page, a.comment));
}

Result<void> perform_edit_comment(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::EditComment>(action);
  return done(annot::edit_comment(doc, a.page, a.comment, a.text, stamped(context).stamp));
}

Result<void> perform_reply(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ReplyToComment>(action);
  // A reply carries no review state.
  return done(annot::add_reply(doc, a.page, a.comment, a.text, a.author, stamped(context).stamp,
                               annot::ReviewStatus::kNone));
}

Result<void> perform_set_status(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::SetCommentStatus>(action);
  const Stamped s = stamped(context);
  return done(annot::set_status(doc, a.page, a.comment, static_cast<annot::ReviewStatus::Value>(a.state), s.author,
                                s.stamp));
}

Result<void> perform_erase_ink(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::EraseInk>(action);
  return done(annot::erase_ink(doc, a.page, a.comment, a.path, a.radius, stamped(context).stamp));
}

Result<void> perform_replace_text(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ReplaceTextComment>(action);
  // One stamp for each of the two annotations, the strike-out's first.
  const Stamped strike = stamped(context);
  const Stamped caret = stamped(context);
  return done(annot::replace_text_comment(doc, a.page, a.quads, a.replacement, strike.author, style_of(a.strike_out_style),
                                          style_of(a.insert_style), strike.stamp, caret.stamp));
}

Result<void> perform_set_checkmark(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::SetCheckmark>(action);
  const Stamped s = stamped(context);
  return done(annot::set_checkmark(doc, a.page, a.comment, a.marked != 0, s.author, s.stamp));
}

Result<void> perform_set_locked(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::SetCommentLocked>(action);
  return done(annot::set_locked(doc, a.page, a.comment, a.locked != 0));
}

Result<void> perform_move_comment(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::MoveComment>(action);
  return done(annot::move_comment(doc, a.page, a.comment, a.offset.x, a.offset.y, stamped(context).stamp));
}

Result<void> perform_reshape_comment(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ReshapeComment>(action);
  return done(annot::reshape_comment(doc, a.page, a.comment, a.vertices, stamped(context).stamp));
}

Result<void> perform_resize_comment(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ResizeComment>(action);
  return done(annot::resize_comment(doc, a.page, a.comment, a.rect, stamped(context).stamp));
}

Result<void> perform_change_properties(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ChangeCommentProperties>(action);
  annot::StyleRequest change;
  change.page = a.page;
  change.index = a.comment;
  change.colour = a.colour;
  change.opacity = a.opacity;
  change.border_width = a.border_width;
  if (a.line_endings) {
    change.line_endings.emplace();
    for (uint8_t ending : *a.line_endings) change.line_endings->push_back(static_cast<annot::LineEnding::Value>(ending));
  }
  change.stamp = stamped(context).stamp;
  return done(annot::change_properties(doc, change));
}

Result<void> perform_change_fill(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ChangeSelectedCommentsProperties>(action);
  annot::FillRequest change;
  change.page = a.page;
  change.index = a.comment;
  change.colour = a.colour;
  change.stamp = stamped(context).stamp;
  return done(annot::set_fill_colour(doc, change));
}

Result<void> perform_change_font_size(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ChangeFreeTextProperties>(action);
  return done(annot::change_free_text(doc, a.page, a.comment, a.font_size, stamped(context).stamp));
}

Result<void> perform_change_details(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = payload_of<Action::ChangeNoteIcon>(action);
  annot::DetailsRequest change;
  change.page = a.page;
  change.index = a.comment;
  change.author = a.author;
  change.subject = a.subject;
  if (a.icon != Action::ChangeNoteIcon::kIconUnchanged) change.icon = static_cast<annot::NoteIcon::Value>(a.icon);
  change.stamp = stamped(context).stamp;
  return done(annot::change_comment_details(doc, change));
}

}  // namespace detail
}  // namespace quillet::engine
