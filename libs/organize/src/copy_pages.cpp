// The page copy into another document, with its annotations and widgets.

#include <algorithm>
#include <array>
#include <string_view>

#include "import_util.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::import {

using cos::Object;

namespace {

constexpr std::array<std::string_view, 25> kWidgetKeys = {
    "A",    "C",    "F",      "H",      "M",    "P",       "R",      "AP",           "AS",
    "MK",   "BS",   "CA",     "NM",     "OC",   "BM",      "AF",     "Type",         "Rect",
    "Tabs", "Lang", "Border", "Subtype", "Contents", "StructParent", "StructParents"};
// The additional-action triggers an annotation itself defines.
constexpr std::array<std::string_view, 10> kWidgetTriggers = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};

bool is_widget_key(std::string_view key) {
  return std::find(kWidgetKeys.begin(), kWidgetKeys.end(), key) != kWidgetKeys.end();
}

bool is_widget(const cos::Dictionary& d) {
  auto s = d.get("Subtype");
  return s && s->is_name("Widget");
}

// Copies one page's Annots into the target; gives the new array.
std::expected<cos::Array, Error> copy_annotations(CopyContext& main, cos::Document& target, const Object* annots,
                                                  cos::ObjectId page_id, bool duplicate, CopyContext* sub,
                                                  ObjectMap& annotation_pages) {
  cos::Array out;
  if (!annots) return out;
  auto value = main.source->resolve(*annots);
  auto list = value->as_array();
  if (!list) return out;
  for (const auto& element : *list) {
    cos::ObjectRef holder;
    const Object* annot = &element;
    if (auto r = element.as_reference()) {
      holder = main.source->get_object(r->num);
      annot = holder.get();
    }
    const cos::Dictionary* ad = detail::dict_of(*annot);
    const bool widget = ad && is_widget(*ad);
    // A further widget of a field copied with an earlier copy of this page.
    if (duplicate && widget) {
      if (auto parent = ad->get_reference("Parent"); parent && main.objects.contains(*parent)) {
        const cos::ObjectId id{target.add_object(Object::null()), 0};
        auto copy = copy_value(main, target, *annot, id);
        if (!copy) return std::unexpected(std::move(copy.error()));
        target.set_object(id.num, id.gen, std::move(*copy));
        if (auto r = append_kid(target, main.objects.at(*parent), id.num); !r) return std::unexpected(r.error());
        annotation_pages[id] = page_id;
        out.push_back(Object(id));
        continue;
      }
    }
    const bool merged = widget && !ad->contains("Parent");
    // A further widget of a merged field/widget that was already split.
    if (merged) {
      if (auto r = element.as_reference(); r && main.objects.contains(*r)) {
        const cos::ObjectId earlier = main.objects.at(*r);
        auto earlier_obj = target.get_object(earlier.num);
        auto ed = detail::dict_of(*earlier_obj);
        if (ed) {
          if (auto field = ed->get_reference("Parent")) {
            const cos::ObjectId id{target.add_object(Object::null()), 0};
            auto copy = copy_value(main, target, *annot, id);
            if (!copy) return std::unexpected(std::move(copy.error()));
            if (auto cd = copy->as_dict()) {
              auto [field_part, widget_part] = split_field_widget(target, *cd);
              widget_part.insert("Parent", Object(*field));
              if (auto it = std::find(main.top_fields.begin(), main.top_fields.end(), id); it != main.top_fields.end()) {
                main.top_fields.erase(it);
              }
              target.set_object(id.num, id.gen, Object(std::move(widget_part)));
              if (auto a = append_kid(target, *field, id.num); !a) return std::unexpected(a.error());
              annotation_pages[id] = page_id;
              out.push_back(Object(id));
            }
            continue;
          }
        }
      }
    }
    CopyContext& context = merged ? main : (duplicate && sub ? *sub : main);
    cos::ObjectId copied;
    if (auto r = element.as_reference()) {
      auto id = copy_reference(context, target, *r);
      if (!id) return std::unexpected(std::move(id.error()));
      copied = *id;
    } else if (element.is_dict()) {
      copied = {target.add_object(Object::null()), 0};
      auto copy = copy_value(context, target, element, copied);
      if (!copy) return std::unexpected(std::move(copy.error()));
      target.set_object(copied.num, copied.gen, std::move(*copy));
    } else {
      continue;
    }
    // Split a merged field/widget on its first copy.
    if (merged) {
      auto it = std::find(main.top_fields.begin(), main.top_fields.end(), copied);
      if (it != main.top_fields.end()) {
        auto obj = target.get_object(copied.num);
        if (auto cd = detail::dict_of(*obj)) {
          auto [field_part, widget_part] = split_field_widget(target, *cd);
          const cos::ObjectId field_id{target.add_object(Object::null()), 0};
          field_part.insert("Kids", Object(cos::Array{Object(copied)}));
          widget_part.insert("Parent", Object(field_id));
          target.set_object(field_id.num, field_id.gen, Object(std::move(field_part)));
          detail::store_dict(target, copied, *obj, std::move(widget_part));
          *it = field_id;
        }
      }
    }
    annotation_pages[copied] = page_id;
    out.push_back(Object(copied));
  }
  return out;
}

// The page's resources merged with those of its ancestors, when they add
// anything to the page's own.
std::optional<cos::Dictionary> merged_resources(const cos::Document& source, const cos::Dictionary& page) {
  std::optional<cos::Dictionary> gathered;
  if (auto r = page.get("Resources")) gathered = source.resolve_dictionary(*r);
  bool changed = false;
  IdSet visited;
  std::optional<cos::ObjectId> parent = page.get_reference("Parent");
  while (parent) {
    if (!visited.insert(*parent).second || visited.size() > kMaxPageAncestors) break;
    auto node = source.get_object(parent->num);
    auto nd = detail::dict_of(*node);
    if (!nd) break;
    if (auto r = nd->get("Resources")) {
      if (auto ancestor = source.resolve_dictionary(*r)) {
        if (!gathered) {
          gathered = std::move(*ancestor);
        } else {
          for (const auto& [category, value] : *ancestor) {
            const Object* mine = gathered->get(category);
            if (!mine) {
              gathered->insert(category, value);
              changed = true;
              continue;
            }
            auto mine_dict = source.resolve_dictionary(*mine);
            auto theirs = source.resolve_dictionary(value);
            if (!mine_dict || !theirs) continue;
            bool added = false;
            for (const auto& [name, v] : *theirs) {
              if (!mine_dict->contains(name)) {
                mine_dict->insert(name, v);
                added = true;
              }
            }
            if (added) {
              gathered->insert(category, Object(std::move(*mine_dict)));
              changed = true;
            }
          }
        }
      }
    }
    parent = nd->get_reference("Parent");
  }
  if (!changed) return std::nullopt;
  return gathered;
}

}  // namespace

std::pair<cos::Dictionary, cos::Dictionary> split_field_widget(const cos::Document& target,
                                                               const cos::Dictionary& entries) {
  cos::Dictionary field, widget;
  for (const auto& [key, value] : entries) {
    if (key == "AA") {
      auto aa = target.resolve(value);
      if (auto ad = detail::dict_of(*aa)) {
        cos::Dictionary field_aa, widget_aa;
        for (const auto& [trigger, action] : *ad) {
          const bool own = std::find(kWidgetTriggers.begin(), kWidgetTriggers.end(), trigger) != kWidgetTriggers.end();
          (own ? widget_aa : field_aa).insert(trigger, action);
        }
        if (!field_aa.empty()) field.insert("AA", Object(std::move(field_aa)));
        if (!widget_aa.empty()) widget.insert("AA", Object(std::move(widget_aa)));
        continue;
      }
      field.insert(key, value);
      continue;
    }
    (is_widget_key(key) ? widget : field).insert(key, value);
  }
  return {std::move(field), std::move(widget)};
}

std::expected<void, Error> append_kid(cos::Document& target, cos::ObjectId parent, uint32_t kid) {
  auto obj = target.get_object(parent.num);
  auto d = detail::dict_of(*obj);
  if (d) {
    if (auto kids_ref = d->get_reference("Kids")) {
      auto kids = target.get_object(kids_ref->num);
      cos::Array list;
      if (auto a = kids->as_array()) list = *a;
      list.push_back(Object::reference(kid, 0));
      target.set_object(kids_ref->num, kids_ref->gen, Object(std::move(list)));
      return {};
    }
  }
  if (!d) return detail::fail_not_dict(parent);
  cos::Dictionary copy = *d;
  cos::Array list;
  if (auto k = copy.get("Kids"); k && k->as_array()) list = *k->as_array();
  list.push_back(Object::reference(kid, 0));
  copy.insert("Kids", Object(std::move(list)));
  detail::store_dict(target, parent, *obj, std::move(copy));
  return {};
}

std::expected<void, Error> fix_copied_annotations(CopyContext& context, cos::Document& target,
                                                  const ObjectMap& annotation_pages) {
  std::vector<cos::ObjectId> annotations = std::move(context.annotations);
  context.annotations.clear();
  for (const auto& id : annotations) {
    auto obj = target.get_object(id.num);
    auto d = detail::dict_of(*obj);
    if (!d) continue;
    cos::Dictionary dict = *d;
    if (auto it = annotation_pages.find(id); it != annotation_pages.end()) dict.insert("P", Object(it->second));
    if (auto dest = dict.get("Dest")) {
      auto value = context.source->resolve(*dest);
      if (auto mapped = map_destination(context, *value)) {
        dict.insert("Dest", std::move(*mapped));
      } else {
        dict.remove("Dest");
      }
    }
    if (auto a = dict.get("A")) {
      auto action = context.source->resolve(*a);
      if (auto ad = detail::dict_of(*action)) {
        auto s = ad->get("S");
        if (s && s->is_name("GoTo")) {
          std::optional<Object> mapped;
          if (auto dv = ad->get("D")) mapped = map_destination(context, *context.source->resolve(*dv));
          if (mapped) {
            cos::Dictionary go;
            go.insert("S", Object::name("GoTo"));
            go.insert("D", std::move(*mapped));
            dict.insert("A", Object(std::move(go)));
          } else {
            dict.remove("A");
          }
        } else {
          // Other actions are copied whole; what they reach is copied once
          // overall, but is not fixed up as page annotations are.
          CopyContext temp(*context.source);
          temp.objects = std::move(context.objects);
          auto copy = copy_value(temp, target, Object(*ad));
          context.objects = std::move(temp.objects);
          if (!copy) return std::unexpected(std::move(copy.error()));
          dict.insert("A", std::move(*copy));
        }
      }
    }
    target.set_object(id.num, id.gen, Object(std::move(dict)));
  }
  return {};
}

namespace {

// The copy itself. Without `append`, the pages go into the target's page
// tree before `position`; with it, the caller writes the tree.
std::expected<CopyResult, Error> copy_graph(cos::Document& target, const cos::Document& source,
                                            const std::vector<uint64_t>& page_indices, uint64_t position,
                                            bool keep_field_names, AppendState* append) {
  auto source_pages = collect_pages(source);
  if (!source_pages) return std::unexpected(std::move(source_pages.error()));
  for (uint64_t index : page_indices) {
    if (index >= source_pages->size()) return detail::fail_page(index);
  }
  std::vector<PageEntry> target_pages;
  if (!append) {
    auto listed = collect_pages(target);
    if (!listed) return std::unexpected(std::move(listed.error()));
    target_pages = std::move(*listed);
  }
  auto root = pages_root(target);
  if (!root) return std::unexpected(std::move(root.error()));

  CopyContext context(source);
  struct Request {
    cos::ObjectId source_id;
    cos::ObjectId target_id;
    const cos::Dictionary* inherited;
  };
  std::vector<Request> requests;
  requests.reserve(page_indices.size());
  for (uint64_t index : page_indices) {
    const auto& entry = (*source_pages)[index];
    auto it = context.pages.find(entry.id);
    cos::ObjectId tid;
    if (it != context.pages.end()) {
      tid = it->second;
    } else {
      tid = {target.add_object(Object::null()), 0};
      context.pages.emplace(entry.id, tid);
    }
    requests.push_back({entry.id, tid, &entry.inherited});
  }

  CopyResult result;
  ObjectMap annotation_pages;
  ObjectMap written;
  for (const auto& request : requests) {
    const bool duplicate = written.contains(request.source_id);
    cos::ObjectId page_id = request.target_id;
    std::optional<CopyContext> sub;
    if (duplicate) {
      page_id = {target.add_object(Object::null()), 0};
      sub.emplace(source);
      sub->pages = context.pages;
    }
    auto page_obj = source.get_object(request.source_id.num);
    cos::Dictionary page;
    if (auto d = detail::dict_of(*page_obj)) page = *d;
    auto merged = merged_resources(source, page);

    cos::Dictionary out;
    for (const auto& [key, value] : page) {
      if (key == "B" || key == "Thumb" || key == "Parent" || key == "PieceInfo" || key == "StructParents") continue;
      if (key == "Resources" && merged) continue;
      if (key == "Annots") {
        auto annots = copy_annotations(context, target, &value, page_id, duplicate, sub ? &*sub : nullptr,
                                       annotation_pages);
        if (!annots) return std::unexpected(std::move(annots.error()));
        out.insert(key, Object(std::move(*annots)));
        continue;
      }
      auto copy = copy_value(context, target, value);
      if (!copy) return std::unexpected(std::move(copy.error()));
      out.insert(key, std::move(*copy));
    }
    if (merged) {
      auto copy = copy_value(context, target, Object(std::move(*merged)));
      if (!copy) return std::unexpected(std::move(copy.error()));
      out.insert("Resources", std::move(*copy));
    }
    for (auto key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
      if (out.contains(key)) continue;
      if (auto v = request.inherited->get(key)) {
        auto copy = copy_value(context, target, *v);
        if (!copy) return std::unexpected(std::move(copy.error()));
        out.insert(key, std::move(*copy));
      }
    }
    out.insert("Type", Object::name("Page"));
    out.insert("Parent", Object(*root));
    target.set_object(page_id.num, page_id.gen, Object(std::move(out)));
    if (sub) {
      context.annotations.insert(context.annotations.end(), sub->annotations.begin(), sub->annotations.end());
      context.top_fields.insert(context.top_fields.end(), sub->top_fields.begin(), sub->top_fields.end());
      context.ocgs.insert(context.ocgs.end(), sub->ocgs.begin(), sub->ocgs.end());
    }
    written.emplace(request.source_id, page_id);
    result.new_pages.push_back(page_id);
  }

  if (auto r = fix_copied_annotations(context, target, annotation_pages); !r) return std::unexpected(r.error());
  if (!keep_field_names) {
    auto renames = append ? rename_appended_fields(target, context.top_fields, result.new_pages, *append)
                          : rename_clashing_fields(target, context.top_fields);
    if (!renames) return std::unexpected(std::move(renames.error()));
    result.field_renames = std::move(*renames);
  }
  if (auto r = append_root_fields(target, context.top_fields); !r) return std::unexpected(r.error());
  if (auto r = merge_optional_content(target, source, context.ocgs); !r) return std::unexpected(r.error());

  if (append) {
    result.pages = std::move(context.pages);
    result.objects = std::move(context.objects);
    return result;
  }
  std::vector<PageEntry> list = std::move(target_pages);
  const size_t at = std::min<uint64_t>(position, list.size());
  std::vector<PageEntry> added;
  added.reserve(result.new_pages.size());
  for (const auto& id : result.new_pages) added.push_back(PageEntry{id, cos::Dictionary()});
  list.insert(list.begin() + static_cast<ptrdiff_t>(at), std::make_move_iterator(added.begin()),
              std::make_move_iterator(added.end()));
  if (auto r = write_page_tree(target, std::move(list)); !r) return std::unexpected(r.error());

  result.pages = std::move(context.pages);
  result.objects = std::move(context.objects);
  return result;
}

}  // namespace

std::expected<CopyResult, Error> copy_object_graph(cos::Document& target, const cos::Document& source,
                                                   const std::vector<uint64_t>& page_indices, uint64_t position,
                                                   bool keep_field_names) {
  return copy_graph(target, source, page_indices, position, keep_field_names, nullptr);
}

std::expected<CopyResult, Error> append_object_graph(cos::Document& target, const cos::Document& source,
                                                     const std::vector<uint64_t>& page_indices, bool keep_field_names,
                                                     AppendState& state) {
  return copy_graph(target, source, page_indices, 0, keep_field_names, &state);
}

}  // namespace quillet::organize::import
