// The link family: adding, changing, deleting and removing links, and links
// made from web addresses found in the text. The annotation library does the
// work; here its error is carried as the engine's, and a removal or creation
// that did nothing is refused, so it leaves no step in the history.

#include <variant>

#include "annot/links.hpp"
#include "cos/document.hpp"
#include "engine/action.hpp"
#include "performers.hpp"

namespace quillet::engine {
namespace {

template <class T>
Result<T> carried(annot::Result<T> result) {
  if (!result) return fail(EngineError::annot(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

template <class Payload>
const Payload& payload_of(const Action& action) {
  return std::get<Payload>(action.payload);
}

}  // namespace

namespace detail {

Result<void> perform_add_link(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::AddLink>(action);
  auto added = carried(annot::links::add_link(doc, a.page, a.rect, a.target, a.style));
  if (!added) return fail(added.error());
  return {};
}

Result<void> perform_change_link(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::ChangeLinkProperties>(action);
  // The rectangle is not part of a change of properties.
  return carried(annot::links::change_link(doc, a.page, a.link, std::nullopt, a.target, a.style));
}

Result<void> perform_delete_link(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::DeleteLink>(action);
  return carried(annot::links::delete_link(doc, a.page, a.link));
}

Result<void> perform_remove_all_links(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::RemoveAllLinks>(action);
  auto removed = carried(annot::links::remove_all_links(doc, a.pages));
  if (!removed) return fail(removed.error());
  if (*removed == 0) return fail(EngineError::edit(std::string(kNoLinksToRemove)));
  return {};
}

Result<void> perform_create_links(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = payload_of<Action::CreateLinks>(action);
  auto made = carried(annot::links::create_links_from_text(doc, a.addresses, a.style));
  if (!made) return fail(made.error());
  if (*made == 0) return fail(EngineError::edit(std::string(kNoWebAddressesFound)));
  return {};
}

}  // namespace detail
}  // namespace quillet::engine
