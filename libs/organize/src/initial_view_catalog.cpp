// The catalog look-ups of the initial view, and the one flag the window
// title asks for on every frame.

#include "organize/initial_view.hpp"
#include "view_internal.hpp"

namespace quillet::organize {

namespace detail {

DictView dict_of(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  cos::ObjectRef resolved = doc.resolve(*value);
  const cos::Dictionary* dict = resolved ? resolved->dict_or_stream_dict() : nullptr;
  if (!dict) return {};
  return {std::move(resolved), dict};
}

DictView catalog_view(const cos::Document& doc) {
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return {};
  cos::ObjectRef object = doc.get_object(root->as_reference()->num);
  const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr;
  if (!dict) return {};
  return {std::move(object), dict};
}

}  // namespace detail

using detail::catalog_view;
using detail::dict_of;
using detail::DictView;

std::optional<std::string> name_value(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  if (auto id = value->as_reference()) {
    cos::ObjectRef loaded = doc.get_object(id->num);
    if (!loaded) return std::nullopt;
    if (auto name = loaded->as_name()) return std::string(*name);
    return std::nullopt;
  }
  if (auto name = value->as_name()) return std::string(*name);
  return std::nullopt;
}

bool is_goto_action(const cos::Dictionary& dict) {
  const cos::Object* s = dict.get("S");
  return s && s->is_name("GoTo");
}

Result<Catalog> catalog(const cos::Document& doc) {
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return fail(Error::no_page_tree());
  DictView view = catalog_view(doc);
  if (!view.dict) return fail(Error::no_page_tree());
  return Catalog{*root->as_reference(), *view.dict};
}

bool display_doc_title(const cos::Document& doc) {
  DictView catalog = catalog_view(doc);
  if (!catalog.dict) return false;
  DictView prefs = dict_of(doc, catalog.dict->get("ViewerPreferences"));
  if (!prefs.dict) return false;
  const cos::Object* flag = prefs.dict->get("DisplayDocTitle");
  if (!flag) return false;
  cos::ObjectRef resolved = doc.resolve(*flag);
  return resolved && resolved->as_bool() == std::optional<bool>(true);
}

}  // namespace quillet::organize
