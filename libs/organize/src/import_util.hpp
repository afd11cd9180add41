#pragma once
// Small readers shared by the copy, import, outline and de-duplication code.

#include <optional>
#include <string>
#include <unordered_set>

#include "cos/document.hpp"
#include "organize/dedupe.hpp"
#include "organize/import.hpp"
#include "organize/organize.hpp"

namespace quillet::organize::detail {

inline std::unexpected<Error> fail_pdf(cos::Error e) { return std::unexpected<Error>(Error::pdf(std::move(e))); }
inline std::unexpected<Error> fail_not_dict(cos::ObjectId id) { return fail_pdf(cos::Error::not_dictionary(id)); }
inline std::unexpected<Error> fail_no_page_tree() { return std::unexpected<Error>(Error::no_page_tree()); }
inline std::unexpected<Error> fail_page(uint64_t index) {
  return std::unexpected<Error>(Error::page_out_of_range(index));
}
inline std::unexpected<Error> fail_message(std::string text) {
  return std::unexpected<Error>(Error::message(std::move(text)));
}

// The dictionary of a dictionary or of a stream.
inline const cos::Dictionary* dict_of(const cos::Object& o) { return o.dict_or_stream_dict(); }

// A value with a reference followed once (by number).
inline cos::ObjectRef follow(const cos::Document& doc, const cos::Object& value) { return doc.resolve(value); }

// A copy of the dictionary a value is (or references); none otherwise.
inline std::optional<cos::Dictionary> resolved_dict(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  auto obj = doc.resolve(*value);
  if (auto d = dict_of(*obj)) return *d;
  return std::nullopt;
}

// The catalog's id, when the trailer's Root is a reference.
inline std::optional<cos::ObjectId> catalog_ref(const cos::Document& doc) { return doc.trailer.get_reference("Root"); }

// The catalog's dictionary (copy), when Root references a dictionary or stream.
inline std::optional<cos::Dictionary> catalog_dict(const cos::Document& doc) {
  auto id = catalog_ref(doc);
  if (!id) return std::nullopt;
  auto obj = doc.get_object(id->num);
  if (auto d = dict_of(*obj)) return *d;
  return std::nullopt;
}

// Stores a changed dictionary back in place of the object at id, keeping a
// stream a stream.
inline void store_dict(cos::Document& doc, cos::ObjectId id, const cos::Object& original, cos::Dictionary dict) {
  if (auto s = original.as_stream()) {
    doc.set_object(id.num, id.gen, cos::Object(cos::Stream(std::move(dict), s->data)));
  } else {
    doc.set_object(id.num, id.gen, cos::Object(std::move(dict)));
  }
}

// An integer, or a finite real without a fraction (saturated).
std::optional<int64_t> whole_number(const cos::Object& o);

}  // namespace quillet::organize::detail

namespace quillet::organize::import {

// What a combine carries from one source's copy to the next, so that each
// copy reads only what it adds instead of the whole target again: the page
// tree is written once at the end, and the target's field names grow with
// each copy.
struct AppendState {
  bool names_read = false;                // the target's own fields are in `taken`
  std::unordered_set<std::string> taken;  // fully qualified field names in the target
  IdSet named;                            // field nodes whose names are in `taken`
};

// The page copy of a combine: the pages are appended, the page tree is left
// to the caller, and clashing field names are found through `state`.
std::expected<CopyResult, Error> append_object_graph(cos::Document& target, const cos::Document& source,
                                                     const std::vector<uint64_t>& page_indices, bool keep_field_names,
                                                     AppendState& state);

// rename_clashing_fields, reading only the fields `new_pages` and `new_roots`
// add; the names of the others come from `state`, which learns the new ones.
std::expected<std::vector<FieldRename>, Error> rename_appended_fields(cos::Document& target,
                                                                      const std::vector<cos::ObjectId>& new_roots,
                                                                      const std::vector<cos::ObjectId>& new_pages,
                                                                      AppendState& state);

}  // namespace quillet::organize::import
