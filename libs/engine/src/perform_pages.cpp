// The page family: arranging, rotating, inserting, deleting and replacing
// pages, their boxes, paper size, margins and transitions, each performed by
// the organisation library on the working copy.

#include <variant>

#include "cos/document.hpp"
#include "engine/action.hpp"
#include "engine/page_source.hpp"
#include "organize/boxes.hpp"
#include "organize/pages.hpp"
#include "organize/paper_size.hpp"
#include "organize/transitions.hpp"
#include "performers.hpp"

namespace quillet::engine::detail {

namespace {

// An organisation failure, shown with its own message.
template <class T>
Result<void> done(const organize::Result<T>& result) {
  if (!result) return fail(EngineError::organize(result.error().message()));
  return {};
}

}  // namespace

Result<void> perform_rotate_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::RotatePages>(action.payload);
  return done(organize::rotate_pages(doc, a.pages, a.angle));
}

Result<void> perform_delete_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::DeletePages>(action.payload);
  return done(organize::delete_pages(doc, a.pages));
}

Result<void> perform_move_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::MovePages>(action.payload);
  return done(organize::move_pages(doc, a.pages, a.target));
}

Result<void> perform_reverse_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::ReversePages>(action.payload);
  return done(organize::reverse_pages(doc, a.pages));
}

Result<void> perform_insert_blank_page(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::InsertBlankPage>(action.payload);
  return done(organize::insert_blank_page(doc, a.position, a.width, a.height));
}

Result<void> perform_duplicate_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::DuplicatePages>(action.payload);
  return done(organize::duplicate_pages(doc, a.position, a.pages));
}

Result<void> perform_replace_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::ReplacePages>(action.payload);
  auto source = open_source_pdf(a.source_name, a.source, std::nullopt);
  if (!source) return fail(source.error());
  return done(organize::replace_pages(doc, a.pages, *source, a.source_pages));
}

Result<void> perform_set_page_boxes(cos::Document& doc, const Action& action, ApplyContext&) {
  return done(organize::boxes::set_page_boxes(doc, std::get<Action::SetPageBoxes>(action.payload)));
}

Result<void> perform_change_paper_size(cos::Document& doc, const Action& action, ApplyContext&) {
  return done(organize::paper_size::resize_pages(doc, std::get<Action::ChangePaperSize>(action.payload)));
}

Result<void> perform_adjust_page_margins(cos::Document& doc, const Action& action, ApplyContext&) {
  return done(organize::paper_size::adjust_margins(doc, std::get<Action::AdjustPageMargins>(action.payload)));
}

Result<void> perform_set_page_transitions(cos::Document& doc, const Action& action, ApplyContext&) {
  return done(organize::set_transitions(doc, std::get<Action::SetPageTransitions>(action.payload)));
}

}  // namespace quillet::engine::detail
