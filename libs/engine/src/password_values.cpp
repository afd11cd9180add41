#include "engine/password_values.hpp"

#include <set>

#include "form_walk.hpp"

namespace quillet::engine {

Result<std::optional<cos::Document>> clear_password_values(const cos::Document& document) {
  std::set<cos::ObjectId> holders;
  for (const detail::WalkedField& field : detail::walk_fields(document)) {
    if (!detail::is_password_field(field) || !field.value) continue;
    // A value kept inside another object (a direct field dictionary) can't
    // be taken out on its own; never write it.
    if (!field.value_holder) {
      return fail(EngineError::write_failed("a password field's value could not be removed before writing"));
    }
    holders.insert(*field.value_holder);
  }
  if (holders.empty()) return std::optional<cos::Document>();
  cos::Document copy = document.clone();
  for (const cos::ObjectId& id : holders) {
    cos::Object object = *copy.get_object(id.num);
    cos::Dictionary* dict = object.dict_or_stream_dict();
    if (!dict) continue;
    dict->remove("V");
    copy.set_object(id.num, copy.generation(id.num), std::move(object));
  }
  return std::optional<cos::Document>(std::move(copy));
}

namespace detail {

std::vector<std::pair<std::string, cos::Object>> password_field_values(const cos::Document& doc) {
  std::vector<std::pair<std::string, cos::Object>> out;
  for (WalkedField& field : walk_fields(doc)) {
    if (is_password_field(field) && field.value) out.emplace_back(field.full_name, std::move(*field.value));
  }
  return out;
}

void restore_field_values(cos::Document& doc, const std::vector<std::pair<std::string, cos::Object>>& values) {
  if (values.empty()) return;
  const std::vector<WalkedField> fields = walk_fields(doc);
  for (const auto& [name, value] : values) {
    for (const WalkedField& field : fields) {
      if (field.full_name != name || !field.indirect || (field.flags & kFieldReadOnly)) continue;
      cos::Object object = *doc.get_object(field.id.num);
      cos::Dictionary* dict = object.dict_or_stream_dict();
      if (!dict) continue;
      dict->remove("V");
      dict->insert("V", value);
      doc.set_object(field.id.num, doc.generation(field.id.num), std::move(object));
      break;
    }
  }
}

}  // namespace detail
}  // namespace quillet::engine
