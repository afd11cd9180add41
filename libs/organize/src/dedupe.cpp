// Identical-resource merging.

#include "organize/dedupe.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cos/page_contents.hpp"
#include "cos/siphash.hpp"
#include "import_util.hpp"

namespace quillet::organize::dedupe {

using cos::Object;

namespace {

void put_u64(cos::Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}

// A reference followed through the map to its final survivor: the scalar it
// stands for, or none when it stands for itself.
std::optional<cos::ObjectRef> scalar_target(cos::ObjectId id, const cos::Document& doc, const ReplacementMap& map) {
  const cos::ObjectId f = final_survivor(id, map);
  auto obj = doc.get_object(f.num);
  switch (obj->kind()) {
    case Object::Kind::Boolean:
    case Object::Kind::Integer:
    case Object::Kind::Real:
    case Object::Kind::String:
    case Object::Kind::Name:
      return obj;
    default:
      return std::nullopt;
  }
}

void feed(const Object& o, const cos::Document& doc, const ReplacementMap& map, cos::Bytes& out);

void feed_dict(const cos::Dictionary& d, const cos::Document& doc, const ReplacementMap& map, cos::Bytes& out) {
  out += char(7);
  put_u64(out, d.len());
  uint64_t sum = 0;
  cos::Bytes entry;
  for (const auto& [key, value] : d) {
    entry.clear();
    put_u64(entry, key.size());
    entry += key;
    feed(value, doc, map, entry);
    sum += cos::siphash13_zero_key(entry);
  }
  put_u64(out, sum);
}

void feed(const Object& o, const cos::Document& doc, const ReplacementMap& map, cos::Bytes& out) {
  switch (o.kind()) {
    case Object::Kind::Null:
      out += char(0);
      return;
    case Object::Kind::Boolean:
      out += char(1);
      out += char(*o.as_bool() ? 1 : 0);
      return;
    case Object::Kind::Integer:
      out += char(2);
      put_u64(out, static_cast<uint64_t>(*o.as_integer()));
      return;
    case Object::Kind::Real:
      out += char(3);
      put_u64(out, std::bit_cast<uint64_t>(*o.as_real()));
      return;
    case Object::Kind::String: {
      const auto& b = o.as_string()->bytes;
      out += char(4);
      put_u64(out, b.size());
      out += b;
      return;
    }
    case Object::Kind::Name: {
      auto n = *o.as_name();
      out += char(5);
      put_u64(out, n.size());
      out += n;
      return;
    }
    case Object::Kind::Array: {
      const auto& a = *o.as_array();
      out += char(6);
      put_u64(out, a.size());
      for (const auto& e : a) feed(e, doc, map, out);
      return;
    }
    case Object::Kind::Dictionary:
      feed_dict(*o.as_dict(), doc, map, out);
      return;
    case Object::Kind::Stream: {
      const auto& s = *o.as_stream();
      out += char(8);
      feed_dict(s.dict, doc, map, out);
      auto data = s.data.bytes();
      put_u64(out, data.size());
      // The data enters through its own hash: equal bytes give equal hashes,
      // and large streams are not copied.
      put_u64(out, cos::siphash13_zero_key(data));
      return;
    }
    case Object::Kind::Reference: {
      const cos::ObjectId id = *o.as_reference();
      if (auto scalar = scalar_target(id, doc, map)) {
        feed(**scalar, doc, map, out);
        return;
      }
      const cos::ObjectId f = final_survivor(id, map);
      out += char(9);
      for (int i = 0; i < 4; ++i) out += static_cast<char>(f.num >> (8 * i));
      for (int i = 0; i < 2; ++i) out += static_cast<char>(f.gen >> (8 * i));
      return;
    }
  }
}

bool equal_dicts(const cos::Dictionary& a, const cos::Dictionary& b, const cos::Document& doc,
                 const ReplacementMap& map) {
  if (a.len() != b.len()) return false;
  for (const auto& [key, value] : a) {
    const Object* other = b.get(key);
    if (!other || !equal_under_map(value, *other, doc, map)) return false;
  }
  return true;
}

const cos::Bytes kResourceCategories[] = {"ExtGState", "ColorSpace", "Pattern", "Shading", "XObject", "Font"};

void walk_for_resources(const cos::Document& doc, const Object& value, IdSet& ids, uint32_t depth) {
  if (depth > 256) return;
  const cos::Dictionary* d = detail::dict_of(value);
  if (!d) {
    if (auto a = value.as_array()) {
      for (const auto& e : *a) walk_for_resources(doc, e, ids, depth + 1);
    }
    return;
  }
  for (const auto& [key, v] : *d) {
    if (key == "Resources") {
      if (auto r = v.as_reference()) ids.insert(*r);
      auto res = doc.resolve(v);
      const cos::Dictionary* rd = detail::dict_of(*res);
      if (!rd) continue;
      for (const auto& cat : kResourceCategories) {
        const Object* cv = rd->get(cat);
        if (!cv) continue;
        auto resolved = doc.resolve(*cv);
        const cos::Dictionary* cd = detail::dict_of(*resolved);
        if (!cd) continue;
        for (const auto& [name, entry] : *cd) {
          if (auto r = entry.as_reference()) ids.insert(*r);
        }
      }
      continue;
    }
    if (v.is_array() || v.is_dict()) walk_for_resources(doc, v, ids, depth + 1);
  }
}

bool is_candidate(const Object& o, const cos::ObjectId id, const IdSet& resource_ids) {
  if (auto s = o.as_stream()) {
    auto t = s->dict.get("Type");
    return !(t && (t->is_name("ObjStm") || t->is_name("XRef")));
  }
  if (auto d = o.as_dict()) {
    if (auto t = d->get("Type")) {
      for (auto name : {"Font", "CMap", "Pattern", "Encoding", "Halftone", "ExtGState", "FontDescriptor"}) {
        if (t->is_name(name)) return true;
      }
    }
    if (d->contains("ShadingType") || d->contains("FunctionType")) return true;
  }
  if (auto a = o.as_array(); a && !a->empty()) {
    for (auto name : {"Lab", "CalRGB", "Indexed", "DeviceN", "CalGray", "Pattern", "ICCBased", "Separation"}) {
      if ((*a)[0].is_name(name)) return true;
    }
  }
  return !o.is_null() && resource_ids.contains(id);
}

struct Candidate {
  cos::ObjectId id;
  cos::ObjectRef object;
};

}  // namespace

cos::ObjectId final_survivor(cos::ObjectId id, const ReplacementMap& map) {
  for (auto it = map.find(id); it != map.end(); it = map.find(id)) id = it->second;
  return id;
}

void collect_resource_ids(const cos::Document& doc, const Object& object, IdSet& ids) {
  walk_for_resources(doc, object, ids, 0);
}

uint64_t content_hash(const Object& object, const cos::Document& doc, const ReplacementMap& map) {
  cos::Bytes bytes;
  feed(object, doc, map, bytes);
  return cos::siphash13_zero_key(bytes);
}

bool equal_under_map(const Object& a, const Object& b, const cos::Document& doc, const ReplacementMap& map) {
  const Object* pa = &a;
  const Object* pb = &b;
  cos::ObjectRef ha, hb;
  if (auto r = a.as_reference()) {
    if (auto s = scalar_target(*r, doc, map)) {
      ha = *s;
      pa = ha.get();
    }
  }
  if (auto r = b.as_reference()) {
    if (auto s = scalar_target(*r, doc, map)) {
      hb = *s;
      pb = hb.get();
    }
  }
  if (pa->kind() != pb->kind()) return false;
  switch (pa->kind()) {
    case Object::Kind::Reference:
      return final_survivor(*pa->as_reference(), map) == final_survivor(*pb->as_reference(), map);
    case Object::Kind::Real:
      return std::bit_cast<uint64_t>(*pa->as_real()) == std::bit_cast<uint64_t>(*pb->as_real());
    case Object::Kind::String:
      return pa->as_string()->bytes == pb->as_string()->bytes;
    case Object::Kind::Array: {
      const auto& x = *pa->as_array();
      const auto& y = *pb->as_array();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!equal_under_map(x[i], y[i], doc, map)) return false;
      }
      return true;
    }
    case Object::Kind::Dictionary:
      return equal_dicts(*pa->as_dict(), *pb->as_dict(), doc, map);
    case Object::Kind::Stream: {
      const auto& x = *pa->as_stream();
      const auto& y = *pb->as_stream();
      const bool same_view = x.data.buffer == y.data.buffer && x.data.start == y.data.start && x.data.end == y.data.end;
      if (!same_view && x.data.bytes() != y.data.bytes()) return false;
      return equal_dicts(x.dict, y.dict, doc, map);
    }
    default:
      return *pa == *pb;
  }
}

bool refers_to_replaced(const Object& object, const ReplacementMap& map) {
  if (auto r = object.as_reference()) return map.contains(*r);
  if (auto a = object.as_array()) {
    return std::any_of(a->begin(), a->end(), [&](const Object& e) { return refers_to_replaced(e, map); });
  }
  if (auto d = detail::dict_of(object)) {
    return std::any_of(d->begin(), d->end(), [&](const auto& e) { return refers_to_replaced(e.second, map); });
  }
  return false;
}

Object rewrite_references(const Object& object, const ReplacementMap& map) {
  if (auto r = object.as_reference()) return Object(final_survivor(*r, map));
  if (auto a = object.as_array()) {
    cos::Array out;
    out.reserve(a->size());
    for (const auto& e : *a) out.push_back(rewrite_references(e, map));
    return Object(std::move(out));
  }
  auto rewrite_dict = [&](const cos::Dictionary& d) {
    std::vector<cos::Dictionary::Entry> entries;
    entries.reserve(d.len());
    for (const auto& [k, v] : d) entries.emplace_back(k, rewrite_references(v, map));
    cos::Dictionary out;
    for (auto& [k, v] : entries) out.insert(std::move(k), std::move(v));
    return out;
  };
  if (auto d = object.as_dict()) return Object(rewrite_dict(*d));
  if (auto s = object.as_stream()) return Object(cos::Stream(rewrite_dict(s->dict), s->data));
  return object;
}

uint64_t merge_identical_resources(cos::Document& doc, const std::vector<cos::ObjectId>& ids, bool include_existing) {
  std::vector<cos::ObjectId> sorted = ids;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const cos::ObjectId& a, const cos::ObjectId& b) { return a.num < b.num; });
  IdSet replaceable(sorted.begin(), sorted.end());

  std::vector<Candidate> all;
  if (include_existing) {
    for (uint32_t num : doc.object_numbers()) {
      const cos::ObjectId id{num, doc.generation(num)};
      if (!replaceable.empty() && replaceable.contains(id)) continue;
      all.push_back({id, doc.get_object(num)});
    }
  }
  for (const auto& id : sorted) all.push_back({id, doc.get_object(id.num)});

  IdSet resource_ids;
  for (const auto& c : all) collect_resource_ids(doc, *c.object, resource_ids);

  std::vector<Candidate> candidates;
  for (auto& c : all) {
    if (is_candidate(*c.object, c.id, resource_ids)) candidates.push_back(std::move(c));
  }
  all.clear();

  ReplacementMap map;
  for (uint32_t pass = 0; pass < kMaxMergePasses; ++pass) {
    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
    uint64_t merges = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
      const auto& c = candidates[i];
      if (map.contains(c.id)) continue;
      auto& bucket = buckets[content_hash(*c.object, doc, map)];
      std::optional<size_t> equal;
      for (size_t pos : bucket) {
        if (equal_under_map(*c.object, *candidates[pos].object, doc, map)) {
          equal = pos;
          break;
        }
      }
      if (equal && !replaceable.empty() && replaceable.contains(c.id)) {
        map[c.id] = candidates[*equal].id;
        ++merges;
        continue;
      }
      bucket.push_back(i);
    }
    if (merges == 0) break;
  }
  if (map.empty()) return 0;

  for (const auto& id : sorted) {
    if (map.contains(id)) continue;
    auto obj = doc.get_object(id.num);
    if (refers_to_replaced(*obj, map)) doc.set_object(id.num, id.gen, rewrite_references(*obj, map));
  }
  for (const auto& [id, survivor] : map) doc.delete_object(id.num, id.gen);  // marks it deleted with the generation raised
  return map.size();
}

cos::Result<cos::Bytes> page_content_bytes(const cos::Document& doc, const Object& contents) {
  cos::DecodeBudget budget;
  budget.limit = kPageContentBudget;
  budget.remaining = kPageContentBudget;
  cos::Bytes out;
  for (auto& part : cos::page_contents(budget, doc, contents)) {
    if (!part) return std::unexpected(std::move(part.error()));
    out += *part;
    out += '\n';
  }
  return out;
}

uint64_t retain_keys(cos::Dictionary& dict, const std::set<cos::Bytes>& keep) {
  std::vector<cos::Bytes> drop;
  for (const auto& [key, value] : dict) {
    if (!keep.contains(key)) drop.push_back(key);
  }
  for (const auto& key : drop) dict.remove(key);
  return drop.size();
}

}  // namespace quillet::organize::dedupe
