// Name trees, named destinations across a copy, and embedded files.

#include "organize/names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "cos/text.hpp"
#include "import_util.hpp"

namespace quillet::organize {

using cos::Object;

namespace {

// The node's dictionary, entering a referenced node in the visited set; none
// for a node seen before or that is no dictionary.
std::optional<cos::Dictionary> enter_node(const cos::Document& doc, const Object& node, IdSet& visited) {
  if (auto id = node.as_reference()) {
    if (!visited.insert(*id).second) return std::nullopt;
    auto obj = doc.get_object(id->num);
    if (auto d = detail::dict_of(*obj)) return *d;
    return std::nullopt;
  }
  if (auto d = detail::dict_of(node)) return *d;
  return std::nullopt;
}

// An array value, a reference loaded.
const cos::Array* array_of(const cos::Document& doc, const Object* value, cos::ObjectRef& holder) {
  if (!value) return nullptr;
  holder = doc.resolve(*value);
  return holder->as_array();
}

}  // namespace

std::optional<Object> name_tree_lookup(const cos::Document& doc, const Object& node, cos::ByteView key,
                                       uint32_t level, IdSet& visited) {
  if (level > kMaxNameTreeLevel) return std::nullopt;
  auto dict = enter_node(doc, node, visited);
  if (!dict) return std::nullopt;
  cos::ObjectRef holder;
  if (auto names = array_of(doc, dict->get("Names"), holder)) {
    for (size_t i = 0; i + 1 < names->size(); i += 2) {
      auto k = doc.resolve((*names)[i]);
      auto s = k->as_string();
      if (s && s->bytes == key) return *doc.resolve((*names)[i + 1]);
    }
  }
  cos::ObjectRef kids_holder;
  if (auto kids = array_of(doc, dict->get("Kids"), kids_holder)) {
    for (const auto& kid : *kids) {
      if (auto found = name_tree_lookup(doc, kid, key, level + 1, visited)) return found;
    }
  }
  return std::nullopt;
}

void collect_name_tree(const cos::Document& doc, const Object& node, uint32_t level, IdSet& visited,
                       std::vector<NameTreeEntry>& entries) {
  if (level > kMaxNameTreeLevel) return;
  auto dict = enter_node(doc, node, visited);
  if (!dict) return;
  cos::ObjectRef holder;
  if (auto names = array_of(doc, dict->get("Names"), holder)) {
    for (size_t i = 0; i + 1 < names->size(); i += 2) {
      auto k = doc.resolve((*names)[i]);
      if (auto s = k->as_string()) entries.push_back({s->bytes, (*names)[i + 1]});
    }
  }
  cos::ObjectRef kids_holder;
  if (auto kids = array_of(doc, dict->get("Kids"), kids_holder)) {
    for (const auto& kid : *kids) collect_name_tree(doc, kid, level + 1, visited, entries);
  }
}

std::expected<void, Error> store_embedded_files(cos::Document& target, std::vector<NameTreeEntry> entries) {
  if (entries.empty()) return {};
  std::set<std::string> taken;
  for (auto& entry : entries) {
    const std::string text = cos::decode_text_string(entry.key);
    std::string candidate = text;
    for (uint64_t n = 2; taken.contains(candidate); ++n) candidate = fmt::format("{} ({})", text, n);
    taken.insert(candidate);
    if (candidate != text) entry.key = cos::encode_text_string(candidate).bytes;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NameTreeEntry& a, const NameTreeEntry& b) { return a.key < b.key; });
  cos::Array names;
  names.reserve(entries.size() * 2);
  for (auto& entry : entries) {
    names.push_back(Object::string(std::move(entry.key)));
    names.push_back(std::move(entry.value));
  }
  cos::Dictionary tree;
  tree.insert("Names", Object(std::move(names)));
  const cos::ObjectId tree_id{target.add_dictionary(std::move(tree)), 0};

  auto root = detail::catalog_ref(target);
  if (!root) return detail::fail_no_page_tree();
  auto catalog = target.get_object(root->num);
  const cos::Dictionary* cat = catalog->as_dict();
  if (cat) {
    if (auto names_ref = cat->get_reference("Names")) {
      auto names_obj = target.get_object(names_ref->num);
      if (auto nd = detail::dict_of(*names_obj)) {
        cos::Dictionary copy = *nd;
        copy.insert("EmbeddedFiles", Object(tree_id));
        detail::store_dict(target, *names_ref, *names_obj, std::move(copy));
        return {};
      }
    }
  }
  if (!cat) return detail::fail_not_dict(*root);
  cos::Dictionary copy = *cat;
  cos::Dictionary names_dict;
  if (auto existing = copy.get("Names"); existing && existing->as_dict()) names_dict = *existing->as_dict();
  names_dict.insert("EmbeddedFiles", Object(tree_id));
  copy.insert("Names", Object(std::move(names_dict)));
  target.set_object(root->num, root->gen, Object(std::move(copy)));
  return {};
}

namespace import {

std::optional<Object> map_destination(const CopyContext& context, const Object& destination, uint32_t level) {
  if (level > kMaxDestinationMapLevel) return std::nullopt;
  Object d = destination;
  while (auto dict = d.as_dict()) {
    auto inner = dict->get("D");
    if (!inner) return std::nullopt;
    Object next = *inner;
    d = std::move(next);
    if (++level > kMaxDestinationMapLevel) return std::nullopt;
  }
  if (auto s = d.as_string()) {
    auto found = lookup_named_destination(*context.source, s->bytes);
    if (!found) return std::nullopt;
    return map_destination(context, *found, level + 1);
  }
  if (auto n = d.as_name()) {
    auto found = lookup_named_destination(*context.source, *n);
    if (!found) return std::nullopt;
    return map_destination(context, *found, level + 1);
  }
  if (auto a = d.as_array()) {
    if (a->empty()) return std::nullopt;
    auto page = (*a)[0].as_reference();
    if (!page) return std::nullopt;
    auto it = context.pages.find(*page);
    if (it == context.pages.end()) return std::nullopt;
    cos::Array out = *a;
    out[0] = Object(it->second);
    return Object(std::move(out));
  }
  if (auto r = d.as_reference()) {
    return map_destination(context, *context.source->get_object(r->num), level + 1);
  }
  return std::nullopt;
}

std::optional<Object> lookup_named_destination(const cos::Document& source, cos::ByteView name) {
  auto catalog = detail::catalog_dict(source);
  if (!catalog) return std::nullopt;
  if (auto dests = catalog->get("Dests")) {
    auto resolved = source.resolve(*dests);
    if (auto dd = resolved->as_dict()) {
      if (auto v = dd->get(name)) return *source.resolve(*v);
    }
  }
  if (auto names = detail::resolved_dict(source, catalog->get("Names"))) {
    if (auto tree = names->get("Dests")) {
      IdSet visited;
      return name_tree_lookup(source, *tree, name, 0, visited);
    }
  }
  return std::nullopt;
}

std::expected<void, Error> copy_embedded_files(cos::Document& target, const cos::Document& source,
                                               std::vector<NameTreeEntry>& entries) {
  auto catalog = detail::catalog_dict(source);
  if (!catalog) return {};
  auto names = detail::resolved_dict(source, catalog->get("Names"));
  if (!names) return {};
  auto tree = names->get("EmbeddedFiles");
  if (!tree) return {};
  std::vector<NameTreeEntry> found;
  IdSet visited;
  collect_name_tree(source, *tree, 0, visited, found);
  CopyContext context(source);
  for (auto& entry : found) {
    auto copy = copy_value(context, target, entry.value);
    if (!copy) return std::unexpected(std::move(copy.error()));
    entries.push_back({std::move(entry.key), std::move(*copy)});
  }
  return {};
}

}  // namespace import
}  // namespace quillet::organize
