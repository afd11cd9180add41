#pragma once
// Documents made in memory for the measurement tests: pages and objects
// written in PDF syntax.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "cos/parser.hpp"

namespace quillet::measure::testing {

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

// A document whose pages are the given page dictionaries (Type and Parent
// added).
struct Fixture {
  cos::Document doc;
  std::vector<cos::ObjectId> pages;

  explicit Fixture(std::vector<std::string> page_dicts = {"<< /MediaBox [0 0 612 792] >>"}) {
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

  void set_entry(size_t page, std::string key, cos::Object value) {
    cos::Dictionary dict = page_dict(page);
    dict.insert(std::move(key), std::move(value));
    doc.set_object(pages[page].num, 0, cos::Object(std::move(dict)));
  }

  cos::ObjectId add(std::string_view text) { return {doc.add_object(pdf(text)), 0}; }
  cos::ObjectId add(cos::Object object) { return {doc.add_object(std::move(object)), 0}; }
};

}  // namespace quillet::measure::testing
