// Bookmark edits and the tree surgery they share with page import.

#include <algorithm>
#include <cmath>
#include <limits>

#include "cos/text.hpp"
#include "import_util.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::outline {

using cos::Object;

namespace {

std::unexpected<BookmarkError> fail_organize(Error e) { return std::unexpected(BookmarkError::organize(std::move(e))); }
std::unexpected<BookmarkError> fail_not_dict(cos::ObjectId id) {
  return std::unexpected(BookmarkError::pdf(cos::Error::not_dictionary(id)));
}

bool blank(const std::string& title) {
  return std::all_of(title.begin(), title.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

std::optional<int64_t> stored_count(const cos::Document& doc, cos::ObjectId id) {
  auto obj = doc.get_object(id.num);
  auto d = detail::dict_of(*obj);
  if (!d) return std::nullopt;
  auto c = d->get("Count");
  if (!c) return std::nullopt;
  return detail::whole_number(*doc.resolve(*c));
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace

std::expected<void, BookmarkError> set_entry(cos::Document& doc, cos::ObjectId item, cos::ByteView key,
                                             std::optional<Object> value) {
  auto obj = doc.get_object(item.num);
  const cos::Dictionary* d = detail::dict_of(*obj);
  const Object* current = d ? d->get(key) : nullptr;
  if (!current && !value) return {};
  if (current && value && *current == *value) return {};
  if (!d) return fail_not_dict(item);
  cos::Dictionary copy = *d;
  if (value) {
    copy.insert(cos::Bytes(key), std::move(*value));
  } else {
    copy.remove(key);
  }
  detail::store_dict(doc, item, *obj, std::move(copy));
  return {};
}

std::expected<void, BookmarkError> relink_children(cos::Document& doc, cos::ObjectId parent,
                                                   const std::vector<cos::ObjectId>& kids) {
  if (kids.empty()) {
    if (auto r = set_entry(doc, parent, "First", std::nullopt); !r) return r;
    return set_entry(doc, parent, "Last", std::nullopt);
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    if (auto r = set_entry(doc, kids[i], "Parent", Object(parent)); !r) return r;
    std::optional<Object> prev, next;
    if (i > 0) prev = Object(kids[i - 1]);
    if (i + 1 < kids.size()) next = Object(kids[i + 1]);
    if (auto r = set_entry(doc, kids[i], "Prev", prev); !r) return r;
    if (auto r = set_entry(doc, kids[i], "Next", next); !r) return r;
  }
  if (auto r = set_entry(doc, parent, "First", Object(kids.front())); !r) return r;
  return set_entry(doc, parent, "Last", Object(kids.back()));
}

std::expected<void, BookmarkError> recompute_counts(cos::Document& doc) {
  auto root = outline_root(doc);
  if (!root) return {};
  struct Frame {
    cos::ObjectId id;
    std::vector<cos::ObjectId> kids;
    size_t next = 0;
    int64_t sum = 0;
    bool is_root = false;
  };
  IdSet visited{*root};
  std::vector<Frame> stack;
  stack.push_back({*root, children(doc, *root, visited), 0, 0, true});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.kids.size()) {
      cos::ObjectId child = top.kids[top.next++];
      auto grandkids = children(doc, child, visited);
      stack.push_back({child, std::move(grandkids), 0, 0, false});
      continue;
    }
    Frame done = std::move(stack.back());
    stack.pop_back();
    std::optional<Object> count;
    int64_t written = 0;
    if (!done.kids.empty()) {
      if (done.is_root) {
        written = done.sum;
      } else {
        auto before = stored_count(doc, done.id);
        written = before && *before > 0 ? done.sum : -done.sum;
      }
      count = Object::integer(written);
    }
    if (auto r = set_entry(doc, done.id, "Count", count); !r) return r;
    if (!stack.empty()) {
      int64_t add = 1;
      if (written >= 1) add = saturating_add(add, done.sum);
      stack.back().sum = saturating_add(stack.back().sum, add);
    }
  }
  return {};
}

std::expected<cos::ObjectId, BookmarkError> parent_for(cos::Document& doc, const BookmarkPath& path) {
  if (!path.empty()) {
    auto r = resolve_path(doc, path);
    if (!r) return std::unexpected(std::move(r.error()));
    return r->first;
  }
  if (auto root = outline_root(doc)) return *root;
  cos::Dictionary dict;
  dict.insert("Type", Object::name("Outlines"));
  const cos::ObjectId id{doc.add_dictionary(std::move(dict)), 0};
  auto catalog = detail::catalog_ref(doc);
  if (!catalog) return fail_organize(Error::no_page_tree());
  auto obj = doc.get_object(catalog->num);
  auto d = detail::dict_of(*obj);
  if (!d) return fail_not_dict(*catalog);
  cos::Dictionary copy = *d;
  copy.insert("Outlines", Object(id));
  detail::store_dict(doc, *catalog, *obj, std::move(copy));
  return id;
}

std::expected<void, BookmarkError> open_parent(cos::Document& doc, cos::ObjectId parent, size_t parent_path_length) {
  if (parent_path_length == 0) return {};
  auto c = stored_count(doc, parent);
  if (c && *c > 0) return {};
  return set_entry(doc, parent, "Count", Object::integer(1));
}

cos::Array xyz_destination(cos::ObjectId page, std::optional<double> left, std::optional<double> top) {
  return cos::Array{Object(page), Object::name("XYZ"), left ? Object::real(*left) : Object::null(),
                    top ? Object::real(*top) : Object::null(), Object::null()};
}

std::expected<cos::Array, BookmarkError> make_destination(const cos::Document& doc, uint64_t page,
                                                          std::optional<double> left, std::optional<double> top) {
  if ((left && !std::isfinite(*left)) || (top && !std::isfinite(*top))) {
    return std::unexpected(BookmarkError::position_not_finite());
  }
  auto pages = collect_pages(doc);
  if (!pages) return fail_organize(std::move(pages.error()));
  if (page >= pages->size()) return fail_organize(Error::page_out_of_range(page));
  return xyz_destination((*pages)[page].id, left, top);
}

std::expected<BookmarkPath, BookmarkError> add_bookmark(cos::Document& doc, const BookmarkPath& parent,
                                                        uint64_t position, const std::string& title, uint64_t page,
                                                        std::optional<double> left, std::optional<double> top) {
  if (blank(title)) return std::unexpected(BookmarkError::empty_title());
  auto dest = make_destination(doc, page, left, top);
  if (!dest) return std::unexpected(std::move(dest.error()));
  auto parent_id = parent_for(doc, parent);
  if (!parent_id) return std::unexpected(std::move(parent_id.error()));
  auto kids = bookmark_children(doc, *parent_id);
  cos::Dictionary dict;
  dict.insert("Title", Object(cos::encode_text_string(title)));
  dict.insert("Dest", Object(std::move(*dest)));
  const cos::ObjectId id{doc.add_dictionary(std::move(dict)), 0};
  const uint64_t at = std::min<uint64_t>(position, kids.size());
  kids.insert(kids.begin() + static_cast<ptrdiff_t>(at), id);
  if (auto r = relink_children(doc, *parent_id, kids); !r) return std::unexpected(std::move(r.error()));
  if (auto r = open_parent(doc, *parent_id, parent.size()); !r) return std::unexpected(std::move(r.error()));
  if (auto r = recompute_counts(doc); !r) return std::unexpected(std::move(r.error()));
  BookmarkPath out = parent;
  out.push_back(at);
  return out;
}

std::expected<void, BookmarkError> rename_bookmark(cos::Document& doc, const BookmarkPath& path,
                                                   const std::string& title) {
  if (blank(title)) return std::unexpected(BookmarkError::empty_title());
  auto r = resolve_path(doc, path);
  if (!r) return std::unexpected(std::move(r.error()));
  return set_entry(doc, r->first, "Title", Object(cos::encode_text_string(title)));
}

std::expected<void, BookmarkError> delete_bookmark(cos::Document& doc, const BookmarkPath& path) {
  auto r = resolve_path(doc, path);
  if (!r) return std::unexpected(std::move(r.error()));
  auto kids = bookmark_children(doc, r->second);
  std::erase(kids, r->first);
  if (auto e = relink_children(doc, r->second, kids); !e) return e;
  return recompute_counts(doc);
}

std::expected<BookmarkPath, BookmarkError> move_bookmark(cos::Document& doc, const BookmarkPath& path,
                                                         const BookmarkPath& new_parent, uint64_t position) {
  if (new_parent.size() >= path.size() && std::equal(path.begin(), path.end(), new_parent.begin())) {
    return std::unexpected(BookmarkError::move_into_itself());
  }
  auto r = resolve_path(doc, path);
  if (!r) return std::unexpected(std::move(r.error()));
  const auto [item, old_parent] = *r;
  auto old_kids = bookmark_children(doc, old_parent);
  std::erase(old_kids, item);
  if (auto e = relink_children(doc, old_parent, old_kids); !e) return std::unexpected(std::move(e.error()));
  BookmarkPath q = new_parent;
  const size_t last = path.size() - 1;
  if (q.size() >= path.size() && std::equal(path.begin(), path.begin() + static_cast<ptrdiff_t>(last), q.begin()) &&
      q[last] > path[last]) {
    --q[last];
  }
  auto parent_id = parent_for(doc, q);
  if (!parent_id) return std::unexpected(std::move(parent_id.error()));
  auto kids = bookmark_children(doc, *parent_id);
  const uint64_t at = std::min<uint64_t>(position, kids.size());
  kids.insert(kids.begin() + static_cast<ptrdiff_t>(at), item);
  if (auto e = relink_children(doc, *parent_id, kids); !e) return std::unexpected(std::move(e.error()));
  if (*parent_id != old_parent) {
    if (auto e = open_parent(doc, *parent_id, q.size()); !e) return std::unexpected(std::move(e.error()));
  }
  if (auto e = recompute_counts(doc); !e) return std::unexpected(std::move(e.error()));
  q.push_back(at);
  return q;
}

std::expected<void, BookmarkError> set_bookmark_destination(cos::Document& doc, const BookmarkPath& path,
                                                            uint64_t page) {
  auto dest = make_destination(doc, page, std::nullopt, std::nullopt);
  if (!dest) return std::unexpected(std::move(dest.error()));
  auto r = resolve_path(doc, path);
  if (!r) return std::unexpected(std::move(r.error()));
  if (auto e = set_entry(doc, r->first, "Dest", Object(std::move(*dest))); !e) return e;
  return set_entry(doc, r->first, "A", std::nullopt);
}

std::expected<void, BookmarkError> set_bookmark_colour(cos::Document& doc, const BookmarkPath& path,
                                                       std::optional<std::array<double, 3>> colour) {
  if (colour) {
    for (double c : *colour) {
      if (!(c >= 0 && c <= 1)) return std::unexpected(BookmarkError::bad_colour());
    }
  }
  auto r = resolve_path(doc, path);
  if (!r) return std::unexpected(std::move(r.error()));
  if (colour && ((*colour)[0] != 0 || (*colour)[1] != 0 || (*colour)[2] != 0)) {
    return set_entry(doc, r->first, "C",
                     Object(cos::Array{Object::real((*colour)[0]), Object::real((*colour)[1]),
                                       Object::real((*colour)[2])}));
  }
  return set_entry(doc, r->first, "C", std::nullopt);
}

std::expected<void, BookmarkError> set_bookmark_style(cos::Document& doc, const BookmarkPath& path, StyleChange bold,
                                                      StyleChange italic) {
  auto r = resolve_path(doc, path);
  if (!r) return std::unexpected(std::move(r.error()));
  auto obj = doc.get_object(r->first.num);
  int64_t flags = 0;
  if (auto d = detail::dict_of(*obj)) {
    if (auto f = d->get("F")) flags = detail::whole_number(*doc.resolve(*f)).value_or(0);
  }
  auto apply = [&](StyleChange change, int64_t bit) {
    if (change == StyleChange::Set) flags |= bit;
    if (change == StyleChange::Clear) flags &= ~bit;
  };
  apply(italic, 1);
  apply(bold, 2);
  if (flags == 0) return set_entry(doc, r->first, "F", std::nullopt);
  return set_entry(doc, r->first, "F", Object::integer(flags));
}

std::expected<BookmarkPath, BookmarkError> bookmarks_from_structure(cos::Document& doc, const std::string& top_title,
                                                                    const std::vector<StructureHeading>& headings) {
  if (headings.empty()) return std::unexpected(BookmarkError::no_tagged_headings());
  auto pages = collect_pages(doc);
  if (!pages) return fail_organize(std::move(pages.error()));
  std::vector<cos::ObjectId> page_ids;
  for (const auto& h : headings) {
    if (h.page >= pages->size()) return fail_organize(Error::page_out_of_range(h.page));
    page_ids.push_back((*pages)[h.page].id);
  }
  struct Frame {
    cos::ObjectId id;
    int level;
    std::vector<cos::ObjectId> kids;
  };
  cos::Dictionary top;
  top.insert("Title", Object(cos::encode_text_string(top_title)));
  const cos::ObjectId top_id{doc.add_dictionary(std::move(top)), 0};
  std::vector<Frame> open{{top_id, 0, {}}};
  std::vector<Frame> finished;
  for (size_t i = 0; i < headings.size(); ++i) {
    const auto& h = headings[i];
    cos::Dictionary item;
    item.insert("Title", Object(cos::encode_text_string(h.text)));
    item.insert("Dest", Object(xyz_destination(page_ids[i], std::nullopt, std::nullopt)));
    if (h.element) item.insert("SE", Object(*h.element));
    const cos::ObjectId id{doc.add_dictionary(std::move(item)), 0};
    while (open.size() > 1 && open.back().level >= h.level) {
      finished.push_back(std::move(open.back()));
      open.pop_back();
    }
    open.back().kids.push_back(id);
    open.push_back({id, h.level, {}});
  }
  for (auto& f : open) finished.push_back(std::move(f));
  for (const auto& f : finished) {
    if (auto e = relink_children(doc, f.id, f.kids); !e) return std::unexpected(std::move(e.error()));
    if (!f.kids.empty() && f.id != top_id) {
      if (auto e = set_entry(doc, f.id, "Count", Object::integer(1)); !e) return std::unexpected(std::move(e.error()));
    }
  }
  auto root = parent_for(doc, {});
  if (!root) return std::unexpected(std::move(root.error()));
  auto kids = bookmark_children(doc, *root);
  kids.insert(kids.begin(), top_id);
  if (auto e = relink_children(doc, *root, kids); !e) return std::unexpected(std::move(e.error()));
  if (auto e = set_entry(doc, top_id, "Count", Object::integer(1)); !e) return std::unexpected(std::move(e.error()));
  if (auto e = recompute_counts(doc); !e) return std::unexpected(std::move(e.error()));
  return BookmarkPath{0};
}

}  // namespace quillet::organize::outline
