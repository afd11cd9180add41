#pragma once
// Small documents built in memory for the page tests: a page tree of a chosen
// shape, and readers of what an operation left behind.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::testing {

inline cos::Array numbers(std::initializer_list<double> values) {
  cos::Array array;
  for (double v : values) array.push_back(v == static_cast<int64_t>(v) ? cos::Object::integer(static_cast<int64_t>(v))
                                                                        : cos::Object::real(v));
  return array;
}

inline cos::Dictionary dict(std::vector<cos::Dictionary::Entry> entries) {
  cos::Dictionary d;
  for (auto& [key, value] : entries) d.insert(key, std::move(value));
  return d;
}

inline uint32_t root_num(const cos::Document& doc) {
  const cos::Object* root = doc.trailer.get("Root");
  return root->as_reference()->num;
}

inline cos::Dictionary object_dict(const cos::Document& doc, uint32_t num) {
  const cos::Dictionary* d = doc.get_object(num)->dict_or_stream_dict();
  return d ? *d : cos::Dictionary();
}

inline uint32_t pages_num(const cos::Document& doc) {
  return object_dict(doc, root_num(doc)).get_reference("Pages")->num;
}

// A document whose one Pages node lists `count` pages; page i has a MediaBox
// i+1 points wide and a name tag /T (i as text) for telling pages apart.
inline cos::Document flat_document(int count) {
  cos::Document doc;
  const uint32_t root = pages_num(doc);
  cos::Array kids;
  for (int i = 0; i < count; ++i) {
    const uint32_t num = doc.add_dictionary(dict({{"Type", cos::Object::name("Page")},
                                                 {"Parent", cos::Object::reference(root, 0)},
                                                 {"MediaBox", numbers({0, 0, double(i + 1), 100})},
                                                 {"T", cos::Object::string(std::to_string(i))}}));
    kids.push_back(cos::Object::reference(num, 0));
  }
  cos::Dictionary pages = object_dict(doc, root);
  pages.insert("Kids", cos::Object(std::move(kids)));
  pages.insert("Count", cos::Object::integer(count));
  doc.set_object(root, 0, cos::Object(std::move(pages)));
  return doc;
}

// The document's change overlay by identity: equal before and after a call
// when the call stored and deleted nothing.
inline std::vector<std::tuple<uint32_t, int, uint16_t, const void*>> overlay(const cos::Document& doc) {
  std::vector<std::tuple<uint32_t, int, uint16_t, const void*>> slots;
  for (const auto& [num, slot] : doc.changes) {
    slots.emplace_back(num, static_cast<int>(slot.kind), slot.generation, slot.object.get());
  }
  return slots;
}

// The /T tags of the pages in list order, joined: "0 1 2".
inline std::string page_tags(const cos::Document& doc) {
  std::string tags;
  auto list = collect_pages(doc);
  if (!list) return "error: " + list.error().message();
  for (const PageEntry& entry : *list) {
    if (!tags.empty()) tags += ' ';
    const cos::Dictionary page = object_dict(doc, entry.id.num);
    const cos::Object* tag = page.get("T");
    tags += tag && tag->as_string() ? tag->as_string()->bytes : std::string("?");
  }
  return tags;
}

}  // namespace quillet::organize::testing
