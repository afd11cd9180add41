// What still leads to pages being taken out: named destinations, bookmark,
// link and open-action destinations. Bookmarks and links stay; they only lose
// a destination that would lead nowhere.

#include <set>
#include <string>
#include <unordered_set>
#include <utility>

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

class Pruner {
 public:
  Pruner(const Document& doc, std::span<const ObjectId> removed) : doc_(doc), removed_(removed.begin(), removed.end()) {}

  // An explicit destination (an array, or a dictionary's D array) whose page
  // is a removed page.
  bool on_removed_page(const Object& destination) const {
    ObjectRef value = doc_.resolve(destination);
    const Array* array = value->as_array();
    if (array == nullptr) {
      if (const Dictionary* dict = value->dict_or_stream_dict()) {
        if (const Object* d = dict->get("D")) {
          ObjectRef target = doc_.resolve(*d);
          return leads_to_removed(target->as_array());
        }
      }
      return false;
    }
    return leads_to_removed(array);
  }

  // A removed name (a string or a name), or an explicit destination on a
  // removed page.
  bool is_removed(const Object* destination) const {
    if (destination == nullptr) return false;
    ObjectRef value = doc_.resolve(*destination);
    if (const cos::String* text = value->as_string()) return names_.contains(text->bytes);
    if (auto name = value->as_name()) return names_.contains(std::string(*name));
    return on_removed_page(*value);
  }

  // Drops the entries of a Dests dictionary that lead to removed pages.
  bool prune_dests_dictionary(Dictionary& dests) {
    std::vector<Dictionary::Entry> kept;
    bool removed = false;
    for (const auto& [key, value] : dests) {
      if (on_removed_page(value)) {
        names_.insert(key);
        removed = true;
      } else {
        kept.emplace_back(key, value);
      }
    }
    if (removed) dests = Dictionary(std::move(kept));
    return removed;
  }

  // Drops the pairs of a name-tree node's Names that lead to removed pages,
  // and stacks its kids in order.
  bool prune_name_tree_node(Dictionary& node, std::vector<ObjectId>& stack) {
    bool changed = false;
    if (const Object* names = node.get("Names")) {
      ObjectRef held = doc_.resolve(*names);
      if (const Array* array = held->as_array()) {
        Array kept;
        size_t i = 0;
        for (; i + 1 < array->size(); i += 2) {
          if (on_removed_page((*array)[i + 1])) {
            ObjectRef key = doc_.resolve((*array)[i]);
            if (const cos::String* text = key->as_string()) names_.insert(text->bytes);
            continue;
          }
          kept.push_back((*array)[i]);
          kept.push_back((*array)[i + 1]);
        }
        if (i < array->size()) kept.push_back((*array)[i]);
        if (kept.size() < array->size()) {
          node.insert("Names", Object(std::move(kept)));
          changed = true;
        }
      }
    }
    if (const Object* kids = node.get("Kids")) {
      ObjectRef held = doc_.resolve(*kids);
      if (const Array* array = held->as_array()) {
        for (auto it = array->rbegin(); it != array->rend(); ++it) {
          if (auto id = it->as_reference()) stack.push_back(*id);
        }
      }
    }
    return changed;
  }

  // Prunes the whole Dests name tree; gives the changed root when the root is
  // a direct dictionary, and stores changed indirect nodes itself.
  Result<std::optional<Dictionary>> prune_dests_name_tree(Document& doc, const Object& value) {
    std::vector<ObjectId> stack;
    std::optional<Dictionary> result;
    if (const Dictionary* root = value.as_dict()) {
      Dictionary copy = *root;
      if (prune_name_tree_node(copy, stack)) result = std::move(copy);
    } else if (auto id = value.as_reference()) {
      stack.push_back(*id);
    } else {
      return result;
    }
    std::set<ObjectId> visited;
    while (!stack.empty()) {
      const ObjectId id = stack.back();
      stack.pop_back();
      if (!visited.insert(id).second) continue;
      ObjectRef node = doc.get_object(id.num);
      const Dictionary* dict = node->dict_or_stream_dict();
      if (dict == nullptr) continue;
      Dictionary copy = *dict;
      if (!prune_name_tree_node(copy, stack)) continue;
      auto stored = update_dictionary(doc, id, [&](Dictionary& d) { d = std::move(copy); });
      if (!stored) return fail(stored.error());
    }
    return result;
  }

 private:
  bool leads_to_removed(const Array* array) const {
    if (array == nullptr || array->empty()) return false;
    auto page = array->front().as_reference();
    return page && removed_.contains(*page);
  }

  const Document& doc_;
  std::set<ObjectId> removed_;
  std::unordered_set<std::string> names_;
};

// Every outline item below the outline dictionary (an object of its own or
// written directly in the catalog), depth first; one visited set for the
// whole walk, so an item seen before ends its chain.
std::vector<ObjectId> outline_items(const Document& doc, const Dictionary& outlines,
                                    std::optional<ObjectId> outlines_id) {
  std::vector<ObjectId> items;
  std::set<ObjectId> visited;
  if (outlines_id) visited.insert(*outlines_id);
  auto children = [&](const Dictionary* dict) {
    std::vector<ObjectId> list;
    ObjectRef object;
    const Object* next = dict ? dict->get("First") : nullptr;
    while (next != nullptr) {
      auto id = next->as_reference();
      if (!id || visited.contains(*id)) break;
      object = doc.get_object(id->num);
      dict = object->dict_or_stream_dict();
      if (dict == nullptr) break;
      visited.insert(*id);
      list.push_back(*id);
      next = dict->get("Next");
    }
    return list;
  };
  // Pending children of each open level, reversed so the back is next.
  std::vector<std::vector<ObjectId>> stack;
  auto push = [&](std::vector<ObjectId> list) {
    std::reverse(list.begin(), list.end());
    if (!list.empty()) stack.push_back(std::move(list));
  };
  push(children(&outlines));
  while (!stack.empty()) {
    if (stack.back().empty()) {
      stack.pop_back();
      continue;
    }
    const ObjectId item = stack.back().back();
    stack.back().pop_back();
    items.push_back(item);
    ObjectRef object = doc.get_object(item.num);
    push(children(object->dict_or_stream_dict()));
  }
  return items;
}

}  // namespace

std::optional<Array> array_without_reference(const Object& value, ObjectId id) {
  const Array* array = value.as_array();
  if (array == nullptr) return std::nullopt;
  Array kept;
  for (const Object& element : *array) {
    if (element.as_reference() != id) kept.push_back(element);
  }
  if (kept.size() == array->size()) return std::nullopt;
  return kept;
}

Result<void> remove_references_to_pages(Document& doc, std::span<const ObjectId> removed,
                                        std::span<const PageEntry> remaining) {
  Pruner pruner(doc, removed);
  std::optional<ObjectId> catalog_id;
  if (const Object* root = doc.trailer.get("Root"); root && root->is_reference()) {
    if (doc.get_object(root->as_reference()->num)->dict_or_stream_dict()) catalog_id = *root->as_reference();
  }

  // Named destinations first, so that names leading to removed pages are
  // known before the destinations using them are looked at.
  if (catalog_id) {
    Dictionary catalog = *doc.get_object(catalog_id->num)->dict_or_stream_dict();
    if (const Object* dests = catalog.get("Dests")) {
      if (const Dictionary* direct = dests->as_dict()) {
        Dictionary copy = *direct;
        if (pruner.prune_dests_dictionary(copy)) {
          auto stored = update_dictionary(doc, *catalog_id, [&](Dictionary& d) { d.insert("Dests", Object(copy)); });
          if (!stored) return fail(stored.error());
        }
      } else if (auto id = dests->as_reference()) {
        if (const Dictionary* target = doc.get_object(id->num)->dict_or_stream_dict()) {
          Dictionary copy = *target;
          if (pruner.prune_dests_dictionary(copy)) {
            auto stored = update_dictionary(doc, *id, [&](Dictionary& d) { d = std::move(copy); });
            if (!stored) return fail(stored.error());
          }
        }
      }
    }
    catalog = *doc.get_object(catalog_id->num)->dict_or_stream_dict();
    if (const Object* names = catalog.get("Names")) {
      ObjectRef names_value = doc.resolve(*names);
      const Dictionary* names_dict = names_value->dict_or_stream_dict();
      const Object* tree = names_dict ? names_dict->get("Dests") : nullptr;
      if (tree != nullptr) {
        auto pruned = pruner.prune_dests_name_tree(doc, *tree);
        if (!pruned) return fail(pruned.error());
        if (*pruned) {
          Result<void> stored;
          if (auto id = names->as_reference()) {
            stored = update_dictionary(doc, *id, [&](Dictionary& d) { d.insert("Dests", Object(**pruned)); });
          } else {
            Dictionary copy = *names_dict;
            copy.insert("Dests", Object(**pruned));
            stored = update_dictionary(doc, *catalog_id, [&](Dictionary& d) { d.insert("Names", Object(copy)); });
          }
          if (!stored) return fail(stored.error());
        }
      }
    }
  }

  // Objects to look at: bookmarks, then links on the remaining pages.
  std::vector<ObjectId> holders;
  if (catalog_id) {
    const Dictionary* catalog = doc.get_object(catalog_id->num)->dict_or_stream_dict();
    if (const Object* outlines = catalog ? catalog->get("Outlines") : nullptr) {
      ObjectRef resolved = doc.resolve(*outlines);
      if (const Dictionary* dict = resolved->dict_or_stream_dict()) {
        holders = outline_items(doc, *dict, outlines->as_reference());
      }
    }
  }
  for (const PageEntry& page : remaining) {
    detail::page_annotations_of_subtype(doc, page.id, "Link", holders);
  }

  std::vector<std::pair<ObjectId, std::string_view>> records;
  for (const ObjectId& id : holders) {
    ObjectRef object = doc.get_object(id.num);
    const Dictionary* dict = object->dict_or_stream_dict();
    if (dict == nullptr) continue;
    if (pruner.is_removed(dict->get("Dest"))) records.emplace_back(id, "Dest");
    if (const Object* action = dict->get("A")) {
      ObjectRef resolved = doc.resolve(*action);
      const Dictionary* a = resolved->as_dict();
      if (a && a->get_name("S") == "GoTo" && pruner.is_removed(a->get("D"))) records.emplace_back(id, "A");
    }
  }
  if (catalog_id) {
    const Dictionary* catalog = doc.get_object(catalog_id->num)->dict_or_stream_dict();
    if (const Object* open = catalog ? catalog->get("OpenAction") : nullptr) {
      ObjectRef resolved = doc.resolve(*open);
      bool removes = false;
      if (const Dictionary* action = resolved->as_dict()) {
        removes = action->get_name("S") == "GoTo" && pruner.is_removed(action->get("D"));
      } else {
        removes = pruner.is_removed(resolved.get());
      }
      if (removes) records.emplace_back(*catalog_id, "OpenAction");
    }
  }

  for (const auto& [id, key] : records) {
    auto stored = update_dictionary(doc, id, [&](Dictionary& d) { d.remove(key); });
    if (!stored) return fail(stored.error());
  }
  return {};
}

}  // namespace quillet::organize
