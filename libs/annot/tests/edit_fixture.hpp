#pragma once
// Documents made in memory for the editing and measurement tests: pages,
// annotations and other objects written in PDF syntax.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "cos/parser.hpp"

namespace quillet::annot::testing {

// One object in PDF syntax; a test that writes bad syntax fails here.
inline cos::Object pdf(std::string_view text) {
  cos::Parser parser(text);
  auto parsed = parser.parse_object(0);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : cos::Object();
}

inline cos::Dictionary pdf_dict(std::string_view text) {
  cos::Object object = pdf(text);
  const cos::Dictionary* dict = object.as_dict();
  EXPECT_NE(dict, nullptr) << text;
  return dict ? *dict : cos::Dictionary();
}

struct Fixture {
  cos::Document doc;
  std::vector<cos::ObjectId> pages;

  explicit Fixture(size_t page_count = 1)
      : Fixture(std::vector<std::string>(page_count, "<< /Type /Page /MediaBox [0 0 612 792] >>")) {}

  // Pages from the given page dictionaries (Type and Parent added).
  explicit Fixture(const std::vector<std::string>& page_dicts) {
    const cos::ObjectId tree = *doc.get_object(doc.root_id()->num)->as_dict()->get_reference("Pages");
    cos::Array kids;
    for (const std::string& text : page_dicts) {
      cos::Dictionary page = pdf_dict(text);
      page.insert("Type", cos::Object::name("Page"));
      page.insert("Parent", cos::Object(tree));
      const uint32_t num = doc.add_dictionary(std::move(page));
      pages.push_back({num, 0});
      kids.push_back(cos::Object::reference(num, 0));
    }
    cos::Dictionary node = *doc.get_object(tree.num)->as_dict();
    node.insert("Kids", cos::Object(std::move(kids)));
    node.insert("Count", cos::Object::integer(static_cast<int64_t>(page_dicts.size())));
    doc.set_object(tree.num, 0, cos::Object(std::move(node)));
  }

  cos::Dictionary page_dict(size_t page) const { return *doc.get_object(pages[page].num)->dict_or_stream_dict(); }

  cos::Array annots(size_t page) const {
    const cos::Dictionary dict = page_dict(page);
    const cos::Object* list = dict.get("Annots");
    if (!list) return {};
    if (auto id = list->as_reference()) return *doc.get_object(id->num)->as_array();
    return *list->as_array();
  }

  void set_entry(size_t page, std::string key, cos::Object value) {
    cos::Dictionary dict = page_dict(page);
    dict.insert(std::move(key), std::move(value));
    doc.set_object(pages[page].num, 0, cos::Object(std::move(dict)));
  }
  void set_annots(size_t page, cos::Array list) { set_entry(page, "Annots", cos::Object(std::move(list))); }

  // An object of its own, listed nowhere.
  cos::ObjectId add_object(std::string_view text) { return add_object(pdf(text)); }
  cos::ObjectId add_object(cos::Object object) { return {doc.add_object(std::move(object)), 0}; }

  // Adds the annotation as an object of its own, listed last on the page.
  cos::ObjectId add(size_t page, std::string_view annot) { return add(page, pdf(annot)); }
  cos::ObjectId add(size_t page, cos::Object annot) {
    const uint32_t num = doc.add_object(std::move(annot));
    cos::Array list = annots(page);
    list.push_back(cos::Object::reference(num, 0));
    set_annots(page, std::move(list));
    return {num, 0};
  }
  // Writes the annotation directly into the page's list.
  void add_direct(size_t page, std::string_view annot) {
    cos::Array list = annots(page);
    list.push_back(pdf(annot));
    set_annots(page, std::move(list));
  }

  cos::Object object(cos::ObjectId id) const { return *doc.get_object(id.num); }
  cos::Dictionary dict(cos::ObjectId id) const {
    const cos::Dictionary* d = doc.get_object(id.num)->dict_or_stream_dict();
    return d ? *d : cos::Dictionary();
  }
};

// The objects an edit has written so far, to show that a refusal wrote none.
inline std::map<uint32_t, cos::Object> written(const cos::Document& doc) {
  std::map<uint32_t, cos::Object> out;
  for (const auto& [num, slot] : doc.changes) out[num] = slot.object ? *slot.object : cos::Object();
  return out;
}

// The numbers of an array entry (integers and reals), for comparing.
inline std::vector<double> numbers(const cos::Dictionary& dict, std::string_view key) {
  std::vector<double> out;
  const cos::Object* value = dict.get(key);
  if (!value || !value->as_array()) return out;
  for (const cos::Object& item : *value->as_array()) {
    if (auto n = item.as_number()) out.push_back(*n);
  }
  return out;
}

}  // namespace quillet::annot::testing
