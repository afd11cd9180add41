#include "cos/page_contents.hpp"

#include <limits>

#include "cos/decode.hpp"
#include "cos/document.hpp"

namespace quillet::cos {

namespace {

// A value with a reference followed by number; a missing or unreadable object
// reads as Null (the handle itself is never empty).
class Resolved {
 public:
  Resolved(const Object& value, const Document& doc) : object_(&value) {
    if (auto id = value.as_reference()) {
      held_ = doc.get_object(id->num);
      object_ = held_ ? held_.get() : &null_;
    }
  }
  const Object* operator->() const { return object_; }

 private:
  static inline const Object null_{};
  ObjectRef held_;
  const Object* object_;
};

// The budget's remainder is the only limit on a content stream.
Result<Bytes> decode_part(DecodeBudget& budget, const Stream& stream) {
  return budget.decode(stream, std::numeric_limits<uint64_t>::max(), &Stream::decode_for_budget);
}

}  // namespace

std::vector<Result<Bytes>> page_contents(DecodeBudget& budget, const Document& doc, const Object& contents) {
  std::vector<Result<Bytes>> parts;
  const Resolved value(contents, doc);
  if (const Stream* stream = value->as_stream()) {
    parts.push_back(decode_part(budget, *stream));
  } else if (const Array* array = value->as_array()) {
    // Elements are resolved once, never descended into: an array inside the
    // array is not a content stream.
    for (const Object& element : *array) {
      const Resolved part(element, doc);
      if (const Stream* stream = part->as_stream()) parts.push_back(decode_part(budget, *stream));
    }
  }
  return parts;
}

}  // namespace quillet::cos
