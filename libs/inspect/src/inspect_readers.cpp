// The Inspector: its making, the value readers every section shares, page
// lookups, name trees and destinations.

#include <algorithm>
#include <cmath>

#include "cos/text.hpp"
#include "inspect/objects.hpp"

namespace quillet::inspect {

Inspector::Inspector(const ObjectSource& src) : page_refs(src.page_references()), source(src) {
  for (size_t i = 0; i < page_refs.size(); ++i) page_index[page_refs[i]] = i;
  auto catalog = source.catalog();
  if (!catalog) return;
  const SourceValue* names = (*catalog)->get("Names");
  if (!names) return;
  auto resolved = source.resolve(*names);
  if (!resolved) return;
  const SourceDictionary* names_dict = resolved->value->dict_or_stream_dict();
  if (!names_dict) return;
  const SourceValue* dests = names_dict->get("Dests");
  if (!dests) return;
  auto dests_resolved = source.resolve(*dests);
  if (!dests_resolved) return;
  const SourceDictionary* root = dests_resolved->value->dict_or_stream_dict();
  if (!root) return;
  NodeSet visited;
  collect_name_tree(*root, visited, 0, named_destinations);
}

const SourceValue& Inspector::resolve_or_keep(const SourceValue& value) const {
  if (!value.is_reference()) return value;
  auto resolved = source.resolve(value);
  return resolved ? *resolved->value : value;
}

const SourceDictionary* Inspector::dictionary_of(const SourceValue& value) const {
  return resolve_or_keep(value).dict_or_stream_dict();
}

std::optional<std::string> Inspector::name_of(const SourceDictionary& dict, std::string_view key) const {
  const SourceValue* v = dict.get(key);
  if (!v) return std::nullopt;
  if (auto name = resolve_or_keep(*v).as_name()) return cos::lossy_utf8(*name);
  return std::nullopt;
}

std::optional<std::string> Inspector::text_of(const SourceDictionary& dict, std::string_view key) const {
  const SourceValue* v = dict.get(key);
  if (!v) return std::nullopt;
  auto text = text_of_value(resolve_or_keep(*v));
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<float> Inspector::number_of(const SourceDictionary& dict, std::string_view key) const {
  const SourceValue* v = dict.get(key);
  if (!v) return std::nullopt;
  const SourceValue& value = resolve_or_keep(*v);
  std::optional<float> n;
  if (auto i = value.as_integer()) n = static_cast<float>(*i);
  if (auto r = value.as_real()) n = static_cast<float>(*r);
  if (n && !std::isfinite(*n)) return std::nullopt;
  return n;
}

std::optional<uint64_t> Inspector::page_index_of(const SourceValue& value) const {
  if (auto id = value.as_reference()) {
    auto it = page_index.find(*id);
    if (it == page_index.end()) return std::nullopt;
    return it->second;
  }
  if (auto i = value.as_integer(); i && *i >= 0) return static_cast<uint64_t>(*i);
  return std::nullopt;
}

const cos::Array* Inspector::page_annots(cos::ObjectId page) const {
  auto dict = source.dictionary(page);
  if (!dict) return nullptr;
  const SourceValue* annots = (*dict)->get("Annots");
  return annots ? resolve_or_keep(*annots).as_array() : nullptr;
}

const std::map<cos::ObjectId, uint64_t>& Inspector::annotation_pages() const {
  if (annotation_pages_) return *annotation_pages_;
  std::map<cos::ObjectId, uint64_t> map;
  for (size_t index = 0; index < page_refs.size(); ++index) {
    const cos::Array* array = page_annots(page_refs[index]);
    if (!array) continue;
    for (const SourceValue& element : *array) {
      if (auto id = element.as_reference()) map.emplace(*id, index);
    }
  }
  annotation_pages_ = std::move(map);
  return *annotation_pages_;
}

// ---- name trees ----

namespace {

// The kids of a name-tree node that are dictionaries (or streams).
template <class Walk>
void walk_kids(const Inspector& in, const SourceDictionary& node, Walk&& walk) {
  const SourceValue* kids = node.get("Kids");
  if (!kids) return;
  const cos::Array* array = in.resolve_or_keep(*kids).as_array();
  if (!array) return;
  for (const SourceValue& kid : *array) {
    if (const SourceDictionary* d = in.resolve_or_keep(kid).dict_or_stream_dict()) {
      if (walk(*d)) return;
    }
  }
}

const cos::Array* names_array(const Inspector& in, const SourceDictionary& node) {
  const SourceValue* names = node.get("Names");
  return names ? in.resolve_or_keep(*names).as_array() : nullptr;
}

}  // namespace

void Inspector::collect_name_tree(const SourceDictionary& root, NodeSet& visited, uint32_t depth,
                                  NamedDestinations& out) const {
  if (depth > kMaxTreeDepth || !visited.insert(&root).second) return;
  if (const cos::Array* names = names_array(*this, root)) {
    for (size_t i = 0; i + 1 < names->size(); i += 2) {
      const SourceValue& key = resolve_or_keep((*names)[i]);
      std::string bytes;
      if (const cos::String* s = key.as_string()) {
        bytes = s->bytes;
      } else if (auto n = key.as_name()) {
        bytes = std::string(*n);
      } else {
        continue;
      }
      out.emplace(std::move(bytes), &(*names)[i + 1]);
    }
  }
  walk_kids(*this, root, [&](const SourceDictionary& kid) {
    collect_name_tree(kid, visited, depth + 1, out);
    return false;
  });
}

std::vector<std::pair<std::string, const SourceValue*>> Inspector::name_tree_entries(const SourceDictionary& root,
                                                                                     NodeSet& visited, uint32_t depth,
                                                                                     uint64_t& budget) const {
  std::vector<std::pair<std::string, const SourceValue*>> out;
  auto walk = [&](auto& self, const SourceDictionary& node, uint32_t level) -> void {
    if (level > kMaxTreeDepth || !visited.insert(&node).second) return;
    if (const cos::Array* names = names_array(*this, node)) {
      for (size_t i = 0; i + 1 < names->size(); i += 2) {
        const SourceValue& key = resolve_or_keep((*names)[i]);
        const cos::String* s = key.as_string();
        if (!s) {
          out.emplace_back(std::string(), &(*names)[i + 1]);
          continue;
        }
        const uint64_t l = s->bytes.size();
        if (l > budget) continue;
        std::string text = decode_text_bytes(s->bytes);
        const uint64_t d = text.size();
        if (d > budget) {
          budget -= l;
          continue;
        }
        budget -= std::max(l, d);
        out.emplace_back(std::move(text), &(*names)[i + 1]);
      }
    }
    walk_kids(*this, node, [&](const SourceDictionary& kid) {
      self(self, kid, level + 1);
      return false;
    });
  };
  walk(walk, root, depth);
  return out;
}

const SourceValue* Inspector::find_in_name_tree(const SourceDictionary& root, std::string_view key, NodeSet& visited,
                                                std::set<cos::ObjectId>& ids, uint32_t depth) const {
  if (depth > kMaxTreeDepth || !visited.insert(&root).second) return nullptr;
  if (const SourceValue* names = root.get("Names")) {
    auto resolved = source.resolve(*names);
    const bool seen = resolved && resolved->id && !ids.insert(*resolved->id).second;
    const cos::Array* array = (resolved ? *resolved->value : *names).as_array();
    if (!seen && array) {
      for (size_t i = 0; i + 1 < array->size(); i += 2) {
        auto k = source.resolve((*array)[i]);
        if (k && k->id && !ids.insert(*k->id).second) continue;
        const SourceValue& kv = k ? *k->value : (*array)[i];
        const cos::String* s = kv.as_string();
        const bool match = s ? decode_text_bytes(s->bytes) == key : key.empty();
        if (match) return &(*array)[i + 1];
      }
    }
  }
  const SourceValue* found = nullptr;
  walk_kids(*this, root, [&](const SourceDictionary& kid) {
    found = find_in_name_tree(kid, key, visited, ids, depth + 1);
    return found != nullptr;
  });
  return found;
}

std::optional<ResolvedDestination> Inspector::resolve_destination(const SourceValue& value, uint32_t depth) const {
  if (depth > kMaxDestinationDepth) return std::nullopt;
  const SourceValue& v = resolve_or_keep(value);
  std::string_view key;
  if (const cos::String* s = v.as_string()) {
    key = s->bytes;
  } else if (auto n = v.as_name()) {
    key = *n;
  } else if (const cos::Array* array = v.as_array()) {
    if (array->empty()) return std::nullopt;
    auto page = page_index_of((*array)[0]);
    if (!page) return std::nullopt;
    std::optional<std::string_view> view_name;
    if (array->size() > 1) {
      if (auto n = expect_name(resolve_or_keep((*array)[1]))) view_name = *n;
    }
    std::vector<std::optional<float>> numbers;
    for (size_t i = 2; i < array->size() && numbers.size() < 4; ++i) {
      const SourceValue& n = resolve_or_keep((*array)[i]);
      if (auto iv = n.as_integer()) {
        numbers.push_back(static_cast<float>(*iv));
      } else if (auto r = n.as_real()) {
        numbers.push_back(static_cast<float>(*r));
      } else {
        numbers.push_back(std::nullopt);
      }
    }
    return ResolvedDestination{*page, parse_destination_view(view_name, numbers)};
  } else if (const SourceDictionary* d = v.as_dict()) {
    const SourceValue* dest = d->get("D");
    if (!dest) return std::nullopt;
    return resolve_destination(*dest, depth + 1);
  } else {
    return std::nullopt;
  }
  // A named destination.
  auto catalog = source.catalog();
  if (!catalog) return std::nullopt;
  if (!named_destinations.empty()) {
    if (auto it = named_destinations.find(std::string(key)); it != named_destinations.end()) {
      return resolve_destination(*it->second, depth + 1);
    }
  }
  const SourceValue* dests = (*catalog)->get("Dests");
  if (!dests) return std::nullopt;
  const SourceDictionary* d = dictionary_of(*dests);
  if (!d) return std::nullopt;
  const SourceValue* entry = d->get(key);
  if (!entry) return std::nullopt;
  return resolve_destination(*entry, depth + 1);
}

}  // namespace quillet::inspect
