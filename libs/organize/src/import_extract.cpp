// Extracting pages to a new document.

#include "import_util.hpp"
#include "organize/dedupe.hpp"
#include "organize/import.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::import {

using cos::Object;

// Title, author, subject, keywords and output conditions of the source
// (import_info.cpp).
std::expected<void, Error> carry_document_information(cos::Document& target, const cos::Document& source,
                                                      const ObjectMap& objects);

namespace {

std::expected<void, Error> graft_bookmarks(cos::Document& target, const cos::Document& source, const ObjectMap& pages) {
  auto records = prune_outline(read_source_outline(source, pages));
  if (records.empty()) return {};
  auto root = outline::parent_for(target, {});
  if (!root) return std::unexpected(bookmark_error_to_error(std::move(root.error())));
  auto written = write_bookmark_items(target, *root, records);
  if (!written) return std::unexpected(std::move(written.error()));
  if (*written) {
    auto obj = target.get_object(root->num);
    auto d = detail::dict_of(*obj);
    if (!d) return detail::fail_not_dict(*root);
    cos::Dictionary copy = *d;
    copy.insert("First", Object((*written)->first));
    copy.insert("Last", Object((*written)->last));
    detail::store_dict(target, *root, *obj, std::move(copy));
  }
  if (auto r = outline::relink_children(target, *root, outline::bookmark_children(target, *root)); !r) {
    return std::unexpected(bookmark_error_to_error(std::move(r.error())));
  }
  if (auto r = outline::recompute_counts(target); !r) {
    return std::unexpected(bookmark_error_to_error(std::move(r.error())));
  }
  return {};
}

// Drops the XObject names no page of the document draws.
std::expected<void, Error> prune_xobjects(cos::Document& target) {
  XObjectUsage usage(target);
  auto pages = collect_pages(target);
  if (!pages) return std::unexpected(std::move(pages.error()));
  for (const auto& page : *pages) {
    const Object* r = page.inherited.get("Resources");
    if (!r) continue;
    cos::Dictionary resources;
    ResourceLocation location;
    if (auto ref = r->as_reference()) {
      auto obj = target.get_object(ref->num);
      auto d = detail::dict_of(*obj);
      if (!d) continue;
      resources = *d;
      location = {0, ref->num, ref->gen};
    } else if (auto d = r->as_dict()) {
      resources = *d;
      location = {1, page.id.num, page.id.gen};
    } else {
      continue;
    }
    auto page_obj = target.get_object(page.id.num);
    auto pd = detail::dict_of(*page_obj);
    if (!pd) continue;
    // Appearance streams may draw the page's shared XObjects by name.
    if (auto a = pd->get("Annots")) {
      auto annots = target.resolve(*a);
      if (auto list = annots->as_array()) {
        for (const auto& e : *list) {
          auto annot = target.resolve(e);
          if (auto ad = detail::dict_of(*annot)) {
            if (auto ap = ad->get("AP")) usage.keep_reachable(*ap);
          }
        }
      }
    }
    const Object* contents = pd->get("Contents");
    if (!contents) continue;
    auto bytes = dedupe::page_content_bytes(target, *contents);
    if (bytes) {
      if (!bytes->empty()) usage.scan_content(*bytes, resources, location, 0);
    } else {
      usage.scan_type3_fonts(resources, location);
      usage.keep_xobject_dictionary(resources, location);
    }
  }
  if (usage.exhausted()) return {};
  for (const auto& [location, names] : usage.used_names()) {
    if (usage.kept(location)) continue;
    auto obj = target.get_object(location.num);
    if (location.level == 0) {
      auto d = detail::dict_of(*obj);
      if (!d) return detail::fail_not_dict({location.num, location.gen});
      cos::Dictionary copy = *d;
      dedupe::retain_keys(copy, names);
      detail::store_dict(target, {location.num, location.gen}, *obj, std::move(copy));
      continue;
    }
    const cos::Dictionary* d = detail::dict_of(*obj);
    if (!d) continue;
    if (location.level == 1) {
      const Object* x = d->get("XObject");
      if (!x || x->is_reference()) continue;
      auto xd = detail::dict_of(*x);
      if (!xd) continue;
      cos::Dictionary reduced = *xd;
      if (dedupe::retain_keys(reduced, names) == 0) continue;
      cos::Dictionary copy = *d;
      copy.insert("XObject", Object(std::move(reduced)));
      detail::store_dict(target, {location.num, location.gen}, *obj, std::move(copy));
      continue;
    }
    const Object* r = d->get("Resources");
    if (!r || r->is_reference()) continue;
    auto rd = detail::dict_of(*r);
    if (!rd) continue;
    cos::Dictionary resources = *rd;
    const Object* x = resources.get("XObject");
    if (!x || x->is_reference()) continue;
    auto xd = detail::dict_of(*x);
    if (!xd) continue;
    cos::Dictionary reduced = *xd;
    if (dedupe::retain_keys(reduced, names) == 0) continue;
    resources.insert("XObject", Object(std::move(reduced)));
    cos::Dictionary copy = *d;
    copy.insert("Resources", Object(std::move(resources)));
    detail::store_dict(target, {location.num, location.gen}, *obj, std::move(copy));
  }
  return {};
}

}  // namespace

std::expected<cos::Document, Error> extract_pages(const cos::Document& source,
                                                  const std::vector<uint64_t>& page_indices) {
  cos::Document target;
  auto copy = copy_object_graph(target, source, page_indices, 0, true);
  if (!copy) return std::unexpected(std::move(copy.error()));
  if (auto r = graft_bookmarks(target, source, copy->pages); !r) return std::unexpected(std::move(r.error()));
  if (auto r = carry_document_information(target, source, copy->objects); !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = prune_xobjects(target); !r) return std::unexpected(std::move(r.error()));
  return target;
}

}  // namespace quillet::organize::import
