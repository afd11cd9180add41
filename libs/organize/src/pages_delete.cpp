// Deleting pages, and everything that must stop pointing at them.

#include <algorithm>
#include <set>

#include "cos/document.hpp"
#include "organize/pages.hpp"
#include "pages_internal.hpp"

namespace quillet::organize {

namespace {

using cos::Array;
using cos::Dictionary;
using cos::Document;
using cos::Object;
using cos::ObjectId;
using cos::ObjectRef;

// Takes a field out of the AcroForm's Fields list when it is a top field.
Result<void> unlink_top_field(Document& doc, ObjectId field) {
  const Object* root = doc.trailer.get("Root");
  if (root == nullptr || !root->is_reference()) return {};
  const ObjectId catalog_id = *root->as_reference();
  ObjectRef catalog = doc.get_object(catalog_id.num);
  const Dictionary* catalog_dict = catalog->as_dict();
  const Object* form = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  if (form == nullptr) return {};
  if (const Dictionary* direct = form->as_dict()) {
    const Object* fields = direct->get("Fields");
    if (fields == nullptr) return {};
    auto kept = array_without_reference(*doc.resolve(*fields), field);
    if (!kept) return {};
    Dictionary changed = *direct;
    changed.insert("Fields", Object(std::move(*kept)));
    return update_dictionary(doc, catalog_id, [&](Dictionary& d) { d.insert("AcroForm", Object(std::move(changed))); });
  }
  if (auto id = form->as_reference()) {
    ObjectRef object = doc.get_object(id->num);
    const Dictionary* dict = object->dict_or_stream_dict();
    const Object* fields = dict ? dict->get("Fields") : nullptr;
    if (fields == nullptr) return {};
    auto kept = array_without_reference(*doc.resolve(*fields), field);
    if (!kept) return {};
    return update_dictionary(doc, *id, [&](Dictionary& d) { d.insert("Fields", Object(std::move(*kept))); });
  }
  return {};
}

// Unlinks the widgets of the removed pages from their fields; a field left
// without kids leaves its own parent in turn.
Result<void> unlink_widgets(Document& doc, std::span<const ObjectId> removed) {
  std::vector<ObjectId> work;
  for (const ObjectId& page : removed) {
    detail::page_annotations_of_subtype(doc, page, "Widget", work);
  }
  // A field is emptied at most once, so the work ends even on a cyclic
  // Parent chain.
  std::set<ObjectId> emptied;
  while (!work.empty()) {
    const ObjectId id = work.back();
    work.pop_back();
    ObjectRef object = doc.get_object(id.num);
    const Dictionary* dict = object->dict_or_stream_dict();
    auto parent = dict ? dict->get_reference("Parent") : std::nullopt;
    if (!parent) {
      if (auto unlinked = unlink_top_field(doc, id); !unlinked) return unlinked;
      continue;
    }
    ObjectRef parent_object = doc.get_object(parent->num);
    const Dictionary* parent_dict = parent_object->dict_or_stream_dict();
    const Object* kids = parent_dict ? parent_dict->get("Kids") : nullptr;
    if (kids == nullptr) continue;
    auto kept = array_without_reference(*doc.resolve(*kids), id);
    if (!kept) continue;
    const bool empty = kept->empty();
    auto stored = update_dictionary(doc, *parent, [&](Dictionary& d) { d.insert("Kids", Object(std::move(*kept))); });
    if (!stored) return stored;
    if (empty && emptied.insert(*parent).second) work.push_back(*parent);
  }
  return {};
}

}  // namespace

Result<void> delete_pages(Document& doc, std::span<const uint64_t> pages) {
  auto list = detail::checked_pages(doc, pages);
  if (!list) return fail(list.error());
  const std::vector<uint64_t> selected = detail::sorted_unique(pages);
  std::vector<PageEntry> remaining;
  for (uint64_t i = 0; i < list->size(); ++i) {
    if (!std::binary_search(selected.begin(), selected.end(), i)) remaining.push_back((*list)[i]);
  }
  if (remaining.empty()) return fail(Error::must_keep_one_page());
  if (auto written = write_page_tree(doc, remaining); !written) return written;

  if (auto shifted = detail::shift_page_labels(doc, selected); !shifted) return shifted;

  std::set<ObjectId> kept;
  for (const PageEntry& entry : remaining) kept.insert(entry.id);
  std::vector<ObjectId> removed;
  for (const PageEntry& entry : *list) {
    if (!kept.contains(entry.id)) removed.push_back(entry.id);
  }
  if (auto unlinked = unlink_widgets(doc, removed); !unlinked) return unlinked;
  if (auto cleaned = remove_references_to_pages(doc, removed, remaining); !cleaned) return cleaned;
  // The store raises the generation of a freed number by one.
  for (const ObjectId& id : removed) doc.delete_object(id.num, id.gen);
  return {};
}

}  // namespace quillet::organize
