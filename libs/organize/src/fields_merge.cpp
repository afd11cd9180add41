// Form fields copied with pages: clashing names renamed, new root fields
// registered in the target's AcroForm.

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "cos/text.hpp"
#include "import_util.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::import {

using cos::Object;

namespace {

using Taken = std::unordered_set<std::string>;

struct PlannedRename {
  std::string new_partial;
  std::string old_full;
  cos::ObjectId id;
  std::string new_full;
};

// The node's partial name: T as a non-empty text string.
std::optional<std::string> partial_name(const cos::Document& doc, const cos::Dictionary& node) {
  auto t = node.get("T");
  if (!t) return std::nullopt;
  auto v = doc.resolve(*t);
  auto s = v->as_string();
  if (!s) return std::nullopt;
  std::string text = cos::decode_text_string(s->bytes);
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<cos::ObjectId> kid_refs(const cos::Document& doc, const cos::Dictionary& node) {
  std::vector<cos::ObjectId> out;
  auto k = node.get("Kids");
  if (!k) return out;
  auto v = doc.resolve(*k);
  if (auto a = v->as_array()) {
    for (const auto& e : *a) {
      if (auto r = e.as_reference()) out.push_back(*r);
    }
  }
  return out;
}

void collect_existing(const cos::Document& doc, cos::ObjectId id, const std::string& parent, IdSet& visited,
                      uint32_t level, Taken& taken) {
  if (level > kMaxFieldLevel) return;
  if (!visited.insert(id).second) return;
  auto obj = doc.get_object(id.num);
  auto d = detail::dict_of(*obj);
  if (!d) return;
  std::string full = parent;
  if (auto t = partial_name(doc, *d)) {
    full = join_field_name(parent, *t);
    taken.insert(full);
  }
  for (const auto& kid : kid_refs(doc, *d)) collect_existing(doc, kid, full, visited, level + 1, taken);
}

// The root field of each widget on the page, in Annots order: the end of
// its Parent chain.
void widget_roots(const cos::Document& doc, cos::ObjectId page_id, std::vector<cos::ObjectId>& out) {
  auto pobj = doc.get_object(page_id.num);
  auto pd = detail::dict_of(*pobj);
  if (!pd) return;
  auto a = pd->get("Annots");
  if (!a) return;
  auto annots = doc.resolve(*a);
  auto list = annots->as_array();
  if (!list) return;
  for (const auto& e : *list) {
    auto r = e.as_reference();
    if (!r) continue;
    auto w = doc.get_object(r->num);
    auto wd = w->as_dict();
    if (!wd || !wd->get("Subtype") || !wd->get("Subtype")->is_name("Widget")) continue;
    cos::ObjectId current = *r;
    for (uint32_t steps = 0;; ++steps) {
      auto obj = doc.get_object(current.num);
      auto d = detail::dict_of(*obj);
      auto parent = d ? d->get_reference("Parent") : std::nullopt;
      if (parent && *parent != current && steps < kMaxFieldClimb) {
        current = *parent;
        continue;
      }
      out.push_back(current);
      break;
    }
  }
}

struct Planner {
  const cos::Document& doc;
  Taken& taken;
  IdSet visited;
  std::unordered_map<std::string, uint32_t> counters;
  std::vector<PlannedRename> plan;

  void step(cos::ObjectId id, const std::string& parent, uint32_t level) {
    if (level > kMaxFieldLevel) return;
    if (!visited.insert(id).second) return;
    auto obj = doc.get_object(id.num);
    auto d = detail::dict_of(*obj);
    if (!d) return;
    std::string full = parent;
    if (auto t = partial_name(doc, *d)) {
      full = join_field_name(parent, *t);
      if (!taken.contains(full)) {
        taken.insert(full);
      } else {
        auto it = counters.find(full);
        uint32_t n = it == counters.end() ? 1 : it->second;
        std::string candidate = fmt::format("{}-{}", *t, n);
        std::string new_full = join_field_name(parent, candidate);
        while (taken.contains(new_full)) {
          ++n;
          candidate = fmt::format("{}-{}", *t, n);
          new_full = join_field_name(parent, candidate);
        }
        counters[full] = n + 1;
        plan.push_back({candidate, full, id, new_full});
        taken.insert(new_full);
        full = new_full;
      }
    }
    for (const auto& kid : kid_refs(doc, *d)) step(kid, full, level + 1);
  }
};

std::vector<PlannedRename> plan_renames(const cos::Document& doc, const std::vector<cos::ObjectId>& roots,
                                        Taken& taken) {
  Planner planner{doc, taken, {}, {}, {}};
  for (const auto& id : roots) planner.step(id, "", 0);
  return std::move(planner.plan);
}

}  // namespace

std::string join_field_name(const std::string& parent, const std::string& partial) {
  if (partial.empty()) return parent;
  if (parent.empty()) return partial;
  return parent + "." + partial;
}

std::expected<std::vector<cos::ObjectId>, Error> root_fields(const cos::Document& doc) {
  std::vector<cos::ObjectId> out;
  if (auto catalog = detail::catalog_dict(doc)) {
    if (auto acro = detail::resolved_dict(doc, catalog->get("AcroForm"))) {
      if (auto f = acro->get("Fields")) {
        auto fields = doc.resolve(*f);
        if (auto a = fields->as_array()) {
          for (const auto& e : *a) {
            if (auto r = e.as_reference()) out.push_back(*r);
          }
        }
      }
    }
  }
  auto pages = collect_pages(doc);
  if (!pages) return std::unexpected(std::move(pages.error()));
  for (const auto& page : *pages) widget_roots(doc, page.id, out);
  return out;
}

namespace {

std::vector<FieldRename> apply_renames(cos::Document& target, std::vector<PlannedRename> plan,
                                       std::optional<cos::ObjectId>& not_dict) {
  std::vector<FieldRename> out;
  for (auto& p : plan) {
    auto obj = target.get_object(p.id.num);
    auto d = detail::dict_of(*obj);
    if (!d) {
      not_dict = p.id;
      return out;
    }
    cos::Dictionary copy = *d;
    copy.insert("T", Object(cos::encode_text_string(p.new_partial)));
    detail::store_dict(target, p.id, *obj, std::move(copy));
    out.push_back({std::move(p.old_full), std::move(p.new_full)});
  }
  return out;
}

}  // namespace

std::expected<std::vector<FieldRename>, Error> rename_clashing_fields(cos::Document& target,
                                                                      const std::vector<cos::ObjectId>& new_roots) {
  // Nothing new can clash; the walk over the target's fields is skipped.
  if (new_roots.empty()) return std::vector<FieldRename>{};
  Taken taken;
  auto existing = root_fields(target);
  if (!existing) return std::unexpected(std::move(existing.error()));
  IdSet visited;
  for (const auto& id : *existing) collect_existing(target, id, "", visited, 0, taken);
  std::optional<cos::ObjectId> not_dict;
  auto out = apply_renames(target, plan_renames(target, new_roots, taken), not_dict);
  if (not_dict) return detail::fail_not_dict(*not_dict);
  return out;
}

std::expected<std::vector<FieldRename>, Error> rename_appended_fields(cos::Document& target,
                                                                      const std::vector<cos::ObjectId>& new_roots,
                                                                      const std::vector<cos::ObjectId>& new_pages,
                                                                      AppendState& state) {
  if (!state.names_read) {
    auto existing = root_fields(target);
    if (!existing) return std::unexpected(std::move(existing.error()));
    for (const auto& id : *existing) collect_existing(target, id, "", state.named, 0, state.taken);
    state.names_read = true;
  }
  std::optional<cos::ObjectId> not_dict;
  auto out = new_roots.empty() ? std::vector<FieldRename>{}
                               : apply_renames(target, plan_renames(target, new_roots, state.taken), not_dict);
  if (not_dict) return detail::fail_not_dict(*not_dict);
  // The names the next copy must not take: the new roots join the AcroForm's
  // Fields, then the new pages' widgets lead to theirs, in the order the
  // whole walk reads them.
  std::vector<cos::ObjectId> roots = new_roots;
  for (const auto& page : new_pages) widget_roots(target, page, roots);
  for (const auto& id : roots) collect_existing(target, id, "", state.named, 0, state.taken);
  return out;
}

std::vector<std::vector<FieldRename>> collect_field_names(const std::vector<const cos::Document*>& documents) {
  Taken taken;
  std::vector<std::vector<FieldRename>> out;
  for (const auto* doc : documents) {
    std::vector<FieldRename> renames;
    if (auto roots = root_fields(*doc)) {
      for (auto& p : plan_renames(*doc, *roots, taken)) renames.push_back({p.old_full, p.new_full});
    }
    out.push_back(std::move(renames));
  }
  return out;
}

std::expected<void, Error> append_root_fields(cos::Document& target, const std::vector<cos::ObjectId>& new_roots) {
  if (new_roots.empty()) return {};
  auto root = detail::catalog_ref(target);
  if (!root) return detail::fail_no_page_tree();
  auto catalog = target.get_object(root->num);
  auto cd = detail::dict_of(*catalog);
  if (!cd) return detail::fail_no_page_tree();
  std::optional<cos::ObjectId> acro_id = cd->get_reference("AcroForm");
  cos::Dictionary acro;
  if (acro_id) {
    auto obj = target.get_object(acro_id->num);
    if (auto d = detail::dict_of(*obj)) acro = *d;
  } else if (auto a = cd->get("AcroForm"); a && a->as_dict()) {
    acro = *a->as_dict();
  }
  cos::Array fields;
  if (auto f = acro.get("Fields")) {
    auto v = target.resolve(*f);
    if (auto a = v->as_array()) fields = *a;
  }
  IdSet noted;
  for (const auto& e : fields) {
    if (auto r = e.as_reference()) noted.insert(*r);
  }
  for (const auto& id : new_roots) {
    if (noted.insert(id).second) fields.push_back(Object(id));
  }
  acro.insert("Fields", Object(std::move(fields)));
  if (acro_id) {
    target.set_object(acro_id->num, acro_id->gen, Object(std::move(acro)));
    return {};
  }
  const cos::ObjectId new_id{target.add_dictionary(std::move(acro)), 0};
  auto again = target.get_object(root->num);
  auto ad = detail::dict_of(*again);
  if (!ad) return detail::fail_not_dict(*root);
  cos::Dictionary copy = *ad;
  copy.insert("AcroForm", Object(new_id));
  detail::store_dict(target, *root, *again, std::move(copy));
  return {};
}

}  // namespace quillet::organize::import
