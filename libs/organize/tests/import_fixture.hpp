#pragma once
// Documents built in memory for the import, outline and de-duplication
// tests: pages with content and shared resources, bookmarks, fields.

#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize::testing {

using cos::Object;

inline Object ref(uint32_t num) { return Object::reference(num, 0); }
inline Object name(const char* n) { return Object::name(n); }
inline Object str(const std::string& s) { return Object::string(s); }

inline uint32_t add_stream(cos::Document& doc, const std::string& data, cos::Dictionary dict = {}) {
  dict.insert("Length", Object::integer(static_cast<int64_t>(data.size())));
  return doc.add_object(Object(cos::Stream(std::move(dict), cos::Bytes(data))));
}

inline void set_entry(cos::Document& doc, uint32_t num, const char* key, Object value) {
  cos::Dictionary d = object_dict(doc, num);
  d.insert(key, std::move(value));
  doc.set_object(num, doc.generation(num), Object(std::move(d)));
}

// Page ids of the document, in order.
inline std::vector<cos::ObjectId> page_ids(const cos::Document& doc) {
  std::vector<cos::ObjectId> out;
  if (auto list = collect_pages(doc)) {
    for (const auto& e : *list) out.push_back(e.id);
  }
  return out;
}

// `count` pages sharing one font object; page i draws "(i) Tj" and carries
// the tag /T (i).
inline cos::Document text_document(int count, uint32_t* font_out = nullptr) {
  cos::Document doc = flat_document(count);
  const uint32_t font = doc.add_dictionary(
      dict({{"Type", name("Font")}, {"Subtype", name("Type1")}, {"BaseFont", name("Helvetica")}}));
  if (font_out) *font_out = font;
  for (const auto& id : page_ids(doc)) {
    const std::string tag = object_dict(doc, id.num).get("T")->as_string()->bytes;
    const uint32_t content = add_stream(doc, "BT /F1 12 Tf (" + tag + ") Tj ET");
    set_entry(doc, id.num, "Contents", ref(content));
    set_entry(doc, id.num, "Resources", Object(dict({{"Font", Object(dict({{"F1", ref(font)}}))}})));
  }
  return doc;
}

// Adds an outline whose top-level items lead to the given pages; gives the
// item numbers.
inline std::vector<uint32_t> add_outline(cos::Document& doc, const std::vector<std::pair<std::string, int>>& items) {
  const auto pages = page_ids(doc);
  const uint32_t root = doc.add_dictionary(dict({{"Type", name("Outlines")}}));
  std::vector<uint32_t> nums;
  for (const auto& [title, page] : items) {
    cos::Dictionary item = dict({{"Title", str(title)}, {"Parent", ref(root)}});
    if (page >= 0) item.insert("Dest", Object(cos::Array{Object(pages[page]), name("Fit")}));
    nums.push_back(doc.add_dictionary(std::move(item)));
  }
  for (size_t i = 0; i < nums.size(); ++i) {
    if (i > 0) set_entry(doc, nums[i], "Prev", ref(nums[i - 1]));
    if (i + 1 < nums.size()) set_entry(doc, nums[i], "Next", ref(nums[i + 1]));
  }
  if (!nums.empty()) {
    set_entry(doc, root, "First", ref(nums.front()));
    set_entry(doc, root, "Last", ref(nums.back()));
    set_entry(doc, root, "Count", Object::integer(static_cast<int64_t>(nums.size())));
  }
  set_entry(doc, root_num(doc), "Outlines", ref(root));
  return nums;
}

// The /T tags of the pages in list order, joined: "0 1 2".
inline std::string tags_of(const cos::Document& doc) {
  std::string tags;
  for (const auto& id : page_ids(doc)) {
    if (!tags.empty()) tags += ' ';
    const cos::Dictionary d = object_dict(doc, id.num);
    const cos::Object* tag = d.get("T");
    tags += tag && tag->as_string() ? tag->as_string()->bytes : std::string("?");
  }
  return tags;
}

inline std::string title_of(const cos::Document& doc, cos::ObjectId id) {
  const Object* t = object_dict(doc, id.num).get("Title");
  return t && t->as_string() ? t->as_string()->bytes : std::string();
}

}  // namespace quillet::organize::testing
