// Source bookmarks read for import, and written into the target.

#include "cos/text.hpp"
#include "import_util.hpp"
#include "organize/import.hpp"
#include "organize/outline.hpp"

namespace quillet::organize::import {

using cos::Object;

namespace {

struct Reader {
  CopyContext context;
  uint64_t budget = kMaxImportedBookmarks;

  std::vector<ImportedBookmark> level(std::optional<cos::ObjectId> first, uint32_t depth) {
    std::vector<ImportedBookmark> out;
    if (depth > kMaxImportedBookmarkLevel) return out;
    const cos::Document& source = *context.source;
    IdSet visited;
    std::optional<cos::ObjectId> current = first;
    while (current) {
      if (!visited.insert(*current).second || budget == 0) break;
      --budget;
      auto obj = source.get_object(current->num);
      auto d = detail::dict_of(*obj);
      if (!d) break;
      std::optional<cos::ObjectId> next = d->get_reference("Next");
      ImportedBookmark record;
      auto once = [&](const char* key) -> std::optional<Object> {
        auto v = d->get(key);
        if (!v) return std::nullopt;
        return *source.resolve(*v);
      };
      record.title = once("Title");
      record.colour = once("C");
      record.flags = once("F");
      std::optional<Object> dest;
      if (auto dv = d->get("Dest")) {
        dest = *dv;
      } else if (auto a = detail::resolved_dict(source, d->get("A"))) {
        auto s = a->get("S");
        if (s && s->is_name("GoTo")) {
          if (auto ad = a->get("D")) dest = *ad;
        }
      }
      if (dest) record.destination = map_destination(context, *dest, 0);
      if (auto c = d->get("Count")) {
        auto n = detail::whole_number(*source.resolve(*c));
        record.open = n && *n > 0;
      }
      record.children = level(d->get_reference("First"), depth + 1);
      out.push_back(std::move(record));
      current = next;
    }
    return out;
  }
};

}  // namespace

std::vector<ImportedBookmark> read_source_outline(const cos::Document& source, const ObjectMap& pages) {
  auto catalog = detail::catalog_dict(source);
  if (!catalog) return {};
  auto outlines = detail::resolved_dict(source, catalog->get("Outlines"));
  if (!outlines) return {};
  auto first = outlines->get_reference("First");
  if (!first) return {};
  Reader reader{CopyContext(source)};
  reader.context.pages = pages;
  return reader.level(first, 0);
}

std::vector<ImportedBookmark> prune_outline(std::vector<ImportedBookmark> items) {
  std::vector<ImportedBookmark> out;
  for (auto& item : items) {
    item.children = prune_outline(std::move(item.children));
    if (item.destination || !item.children.empty()) out.push_back(std::move(item));
  }
  return out;
}

std::expected<std::optional<WrittenItems>, Error> write_bookmark_items(cos::Document& doc, cos::ObjectId parent,
                                                                       const std::vector<ImportedBookmark>& items) {
  std::optional<WrittenItems> written;
  for (const auto& record : items) {
    const cos::ObjectId id{doc.add_object(Object::null()), 0};
    cos::Dictionary dict;
    if (record.title) dict.insert("Title", *record.title);
    if (record.colour) dict.insert("C", *record.colour);
    if (record.flags) dict.insert("F", *record.flags);
    if (record.destination) dict.insert("Dest", *record.destination);
    dict.insert("Parent", Object(parent));
    if (written) {
      dict.insert("Prev", Object(written->last));
      auto prev = doc.get_object(written->last.num);
      auto pd = detail::dict_of(*prev);
      if (!pd) return detail::fail_not_dict(written->last);
      cos::Dictionary copy = *pd;
      copy.insert("Next", Object(id));
      detail::store_dict(doc, written->last, *prev, std::move(copy));
    }
    auto kids = write_bookmark_items(doc, id, record.children);
    if (!kids) return std::unexpected(std::move(kids.error()));
    if (*kids) {
      dict.insert("First", Object((*kids)->first));
      dict.insert("Last", Object((*kids)->last));
      const int64_t n = static_cast<int64_t>((*kids)->count);
      dict.insert("Count", Object::integer(record.open ? n : -n));
    }
    doc.set_object(id.num, id.gen, Object(std::move(dict)));
    if (!written) {
      written = WrittenItems{id, id, 1};
    } else {
      written->last = id;
      ++written->count;
    }
  }
  return written;
}

std::expected<void, Error> add_part_bookmarks(cos::Document& target, const std::vector<PartBookmark>& parts) {
  if (parts.empty()) return {};
  const cos::ObjectId root{target.add_object(Object::null()), 0};
  std::vector<cos::ObjectId> ids;
  for (size_t i = 0; i < parts.size(); ++i) ids.push_back({target.add_object(Object::null()), 0});
  for (size_t i = 0; i < parts.size(); ++i) {
    cos::Dictionary dict;
    dict.insert("Title", Object(cos::encode_text_string(parts[i].title)));
    dict.insert("Parent", Object(root));
    dict.insert("Dest", Object(cos::Array{Object(parts[i].first_page), Object::name("Fit")}));
    if (i > 0) dict.insert("Prev", Object(ids[i - 1]));
    if (i + 1 < parts.size()) dict.insert("Next", Object(ids[i + 1]));
    auto kids = write_bookmark_items(target, ids[i], parts[i].items);
    if (!kids) return std::unexpected(std::move(kids.error()));
    if (*kids) {
      dict.insert("First", Object((*kids)->first));
      dict.insert("Last", Object((*kids)->last));
      dict.insert("Count", Object::integer(-static_cast<int64_t>((*kids)->count)));
    }
    target.set_object(ids[i].num, ids[i].gen, Object(std::move(dict)));
  }
  cos::Dictionary outline;
  outline.insert("Type", Object::name("Outlines"));
  outline.insert("First", Object(ids.front()));
  outline.insert("Last", Object(ids.back()));
  outline.insert("Count", Object::integer(static_cast<int64_t>(parts.size())));
  target.set_object(root.num, root.gen, Object(std::move(outline)));
  auto catalog = detail::catalog_ref(target);
  if (!catalog) return detail::fail_no_page_tree();
  auto obj = target.get_object(catalog->num);
  auto d = detail::dict_of(*obj);
  if (!d) return detail::fail_not_dict(*catalog);
  cos::Dictionary copy = *d;
  copy.insert("Outlines", Object(root));
  copy.insert("PageMode", Object::name("UseOutlines"));
  detail::store_dict(target, *catalog, *obj, std::move(copy));
  return {};
}

}  // namespace quillet::organize::import
