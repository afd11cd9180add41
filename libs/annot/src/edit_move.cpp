// Moving a comment: a translation of every coordinate entry. The appearance
// is mapped onto Rect, so it moves along without being drawn again.

#include "annot/access.hpp"
#include "annot/edit.hpp"
#include "edit_support.hpp"

namespace quillet::annot {
namespace {

// Entries shifted in this order; all = false shifts only the first four numbers.
struct ShiftedKey {
  std::string_view key;
  bool all;
};
constexpr ShiftedKey kShiftedKeys[] = {
    {"Rect", false}, {"QuadPoints", true}, {"L", false}, {"CL", true}, {"Vertices", true},
};

}  // namespace

std::optional<cos::Object> shift_numbers(const cos::Object& value, double dx, double dy, bool all) {
  const cos::Array* array = value.as_array();
  if (!array) return std::nullopt;
  cos::Array shifted = *array;
  const size_t count = all ? shifted.size() : std::min<size_t>(shifted.size(), 4);
  for (size_t i = 0; i < count; ++i) {
    if (auto v = shifted[i].as_number()) shifted[i] = cos::Object::real(*v + (i % 2 == 0 ? dx : dy));
  }
  return cos::Object(std::move(shifted));
}

Result<void> move_popup(cos::Document& doc, cos::ObjectId popup, double dx, double dy) {
  auto object = detail::editable_copy(doc, popup);
  if (!object) return fail(object.error());
  cos::Dictionary& dict = *object->dict_or_stream_dict();
  if (const cos::Object* rect = dict.get("Rect")) {
    if (auto moved = shift_numbers(*rect, dx, dy, false)) dict.insert("Rect", std::move(*moved));
  }
  detail::store(doc, popup, std::move(*object));
  return {};
}

Result<void> move_comment(cos::Document& doc, uint64_t page, uint64_t index, double dx, double dy,
                          const EditStamp& stamp) {
  if (!detail::usable_coordinate(dx) || !detail::usable_coordinate(dy)) return detail::refuse("invalid offset");
  auto found = annotation_ref_at(doc, page, index);
  if (!found) return fail(found.error());
  const cos::ObjectId id = found->annot;
  if (annotation_flags(doc, id) & kFlagLocked) return detail::refuse_locked();

  const std::optional<cos::ObjectId> popup = object_dictionary(doc, id).get_reference("Popup");
  auto object = detail::editable_copy(doc, id);
  if (!object) return fail(object.error());
  cos::Dictionary& dict = *object->dict_or_stream_dict();
  for (const ShiftedKey& entry : kShiftedKeys) {
    if (const cos::Object* value = dict.get(entry.key)) {
      if (auto moved = shift_numbers(*value, dx, dy, entry.all)) dict.insert(cos::Bytes(entry.key), std::move(*moved));
    }
  }
  if (const cos::Object* ink = dict.get("InkList"); ink && ink->is_array()) {
    cos::Array strokes = *ink->as_array();
    for (cos::Object& stroke : strokes) {
      if (auto moved = shift_numbers(stroke, dx, dy, true)) stroke = std::move(*moved);
    }
    dict.insert("InkList", cos::Object(std::move(strokes)));
  }
  set_modified_date(dict, stamp);
  detail::store(doc, id, std::move(*object));

  if (popup && doc.get_object(popup->num)->dict_or_stream_dict()) return move_popup(doc, *popup, dx, dy);
  return {};
}

}  // namespace quillet::annot
