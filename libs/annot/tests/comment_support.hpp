#pragma once
// Documents made in memory for the comment tests: pages with annotation
// dictionaries listed in their Annots, and quick readers of the results.

#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "cos/text.hpp"

namespace quillet::annot::testing {

inline cos::Object num(double v) { return cos::Object::real(v); }
inline cos::Object name(std::string_view n) { return cos::Object::name(n); }
inline cos::Object text(std::string_view t) { return cos::Object(cos::encode_text_string(t)); }
inline cos::Object numbers(std::initializer_list<double> values) {
  cos::Array out;
  for (double v : values) out.push_back(cos::Object::real(v));
  return cos::Object(std::move(out));
}
inline cos::Object array(std::initializer_list<cos::Object> items) { return cos::Object(cos::Array(items)); }

inline cos::Dictionary dict(std::initializer_list<std::pair<std::string_view, cos::Object>> entries) {
  cos::Dictionary d;
  for (const auto& [key, value] : entries) d.insert(cos::Bytes(key), value);
  return d;
}

// A document of `page_count` US Letter pages without annotations.
struct Pdf {
  cos::Document doc;
  std::vector<cos::ObjectId> pages;

  explicit Pdf(size_t page_count = 1) {
    const cos::ObjectId tree = *doc.get_object(doc.root_id()->num)->as_dict()->get_reference("Pages");
    cos::Array kids;
    for (size_t i = 0; i < page_count; ++i) {
      const uint32_t n = doc.add_dictionary(
          dict({{"Type", name("Page")}, {"Parent", cos::Object(tree)}, {"MediaBox", numbers({0, 0, 612, 792})}}));
      pages.push_back({n, 0});
      kids.push_back(cos::Object::reference(n, 0));
    }
    cos::Dictionary node = *doc.get_object(tree.num)->as_dict();
    node.insert("Kids", cos::Object(std::move(kids)));
    node.insert("Count", cos::Object::integer(static_cast<int64_t>(page_count)));
    doc.set_object(tree.num, 0, cos::Object(std::move(node)));
  }

  cos::Dictionary page(size_t index) const { return *doc.get_object(pages[index].num)->dict_or_stream_dict(); }

  // Appends an entry (a reference, or a direct value) to the page's Annots.
  void append_entry(size_t index, cos::Object entry) {
    cos::Dictionary p = page(index);
    cos::Array annots;
    if (const cos::Object* old = p.get("Annots"); old && old->as_array()) annots = *old->as_array();
    annots.push_back(std::move(entry));
    p.insert("Annots", cos::Object(std::move(annots)));
    doc.set_object(pages[index].num, 0, cos::Object(std::move(p)));
  }

  // Adds the annotation as an object listed on the page; gives its id.
  cos::ObjectId add(size_t index, cos::Dictionary annotation) {
    if (!annotation.contains("Type")) annotation.insert("Type", name("Annot"));
    const uint32_t n = doc.add_dictionary(std::move(annotation));
    append_entry(index, cos::Object::reference(n, 0));
    return {n, 0};
  }

  cos::Dictionary object(cos::ObjectId id) const {
    const cos::ObjectRef o = doc.get_object(id.num);
    const cos::Dictionary* d = o ? o->dict_or_stream_dict() : nullptr;
    return d ? *d : cos::Dictionary();
  }

  cos::Array annots(size_t index) const {
    const cos::Dictionary p = page(index);
    const cos::Object* a = p.get("Annots");
    return a && a->as_array() ? *a->as_array() : cos::Array();
  }
};

// The numbers of an array entry (none when it is not an array of numbers).
inline std::vector<double> numbers_of(const cos::Dictionary& d, std::string_view key) {
  std::vector<double> out;
  const cos::Object* v = d.get(key);
  if (!v || !v->as_array()) return out;
  for (const cos::Object& item : *v->as_array())
    if (item.is_number()) out.push_back(*item.as_number());
  return out;
}

inline std::string text_of(const cos::Dictionary& d, std::string_view key) {
  const cos::Object* v = d.get(key);
  return v && v->as_string() ? cos::decode_text_string(v->as_string()->bytes) : std::string();
}

}  // namespace quillet::annot::testing
