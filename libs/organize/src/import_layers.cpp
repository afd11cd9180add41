// Copied optional-content groups entered in the target's OCProperties.

#include "import_util.hpp"
#include "organize/import.hpp"

namespace quillet::organize::import {

using cos::Object;

namespace {

cos::Array array_or_empty(const cos::Document& doc, const Object* value) {
  if (!value) return {};
  auto v = doc.resolve(*value);
  if (auto a = v->as_array()) return *a;
  return {};
}

cos::Dictionary dict_or_empty(const cos::Document& doc, const Object* value) {
  if (!value) return {};
  auto v = doc.resolve(*value);
  if (auto d = detail::dict_of(*v)) return *d;
  return {};
}

bool holds_ref(const cos::Array& a, cos::ObjectId id) {
  for (const auto& e : a) {
    if (e.as_reference() == id) return true;
  }
  return false;
}

}  // namespace

std::expected<void, Error> merge_optional_content(cos::Document& target, const cos::Document& source,
                                                  const std::vector<OcgCopy>& ocgs) {
  if (ocgs.empty()) return {};
  cos::Array source_off;
  if (auto catalog = detail::catalog_dict(source)) {
    auto props = dict_or_empty(source, catalog->get("OCProperties"));
    auto d = dict_or_empty(source, props.get("D"));
    source_off = array_or_empty(source, d.get("OFF"));
  }
  auto root = detail::catalog_ref(target);
  if (!root) return detail::fail_no_page_tree();
  auto catalog = target.get_object(root->num);
  auto cd = detail::dict_of(*catalog);
  if (!cd) return detail::fail_no_page_tree();

  std::optional<cos::ObjectId> props_id;
  cos::Dictionary props;
  if (auto p = cd->get("OCProperties")) {
    if (auto r = p->as_reference()) {
      props_id = *r;
      auto obj = target.get_object(r->num);
      if (auto d = detail::dict_of(*obj)) props = *d;
    } else if (auto d = p->as_dict()) {
      props = *d;
    }
  }
  cos::Array groups = array_or_empty(target, props.get("OCGs"));
  cos::Dictionary d = dict_or_empty(target, props.get("D"));
  cos::Array on = array_or_empty(target, d.get("ON"));
  cos::Array off = array_or_empty(target, d.get("OFF"));
  cos::Array order = array_or_empty(target, d.get("Order"));
  for (const auto& copy : ocgs) {
    if (holds_ref(groups, copy.target)) continue;
    groups.push_back(Object(copy.target));
    order.push_back(Object(copy.target));
    (holds_ref(source_off, copy.source) ? off : on).push_back(Object(copy.target));
  }
  props.insert("OCGs", Object(std::move(groups)));
  d.insert("ON", Object(std::move(on)));
  d.insert("OFF", Object(std::move(off)));
  d.insert("Order", Object(std::move(order)));
  props.insert("D", Object(std::move(d)));
  if (props_id) {
    target.set_object(props_id->num, props_id->gen, Object(std::move(props)));
    return {};
  }
  auto again = target.get_object(root->num);
  auto ad = detail::dict_of(*again);
  if (!ad) return detail::fail_not_dict(*root);
  cos::Dictionary copy = *ad;
  copy.insert("OCProperties", Object(std::move(props)));
  detail::store_dict(target, *root, *again, std::move(copy));
  return {};
}

}  // namespace quillet::organize::import
