#pragma once
// Small pieces the editing operations share: taking a copy of an annotation
// object to change, and reading numbers the way every one of them does.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "annot/access.hpp"
#include "annot/annot.hpp"
#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillet::annot::detail {

inline bool usable_coordinate(double v) { return std::isfinite(v) && std::fabs(v) < kMaxCoordinate; }

inline std::unexpected<AnnotError> refuse(std::string text) { return fail(AnnotError::message(std::move(text))); }
inline std::unexpected<AnnotError> refuse_locked() { return refuse(std::string(kLockedMessage)); }

// A copy of the object to change: a dictionary, or a stream keeping its data.
// Anything else is the object model's "not a dictionary" for that id.
inline Result<cos::Object> editable_copy(const cos::Document& doc, cos::ObjectId id) {
  cos::Object copy = *doc.get_object(id.num);
  if (!copy.dict_or_stream_dict()) return fail(AnnotError::document(cos::Error::not_dictionary(id)));
  return copy;
}

inline void store(cos::Document& doc, cos::ObjectId id, cos::Object object) {
  doc.set_object(id.num, id.gen, std::move(object));
}

// The value, loaded when it is a reference.
inline cos::Object loaded(const cos::Document& doc, const cos::Object& value) {
  if (auto id = value.as_reference()) return *doc.get_object(id->num);
  return value;
}

// An Integer, or a finite whole Real saturated to the 64-bit range; 0 for
// anything else or nothing.
inline int64_t whole_number(const cos::Object* value) {
  if (!value) return 0;
  if (auto i = value->as_integer()) return *i;
  auto r = value->as_real();
  if (!r || !std::isfinite(*r) || std::trunc(*r) != *r) return 0;
  if (*r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(*r);
}

inline bool has_subtype(const cos::Dictionary& dict, std::string_view subtype) {
  const cos::Object* value = dict.get("Subtype");
  return value && value->is_name(subtype);
}

}  // namespace quillet::annot::detail
