// Reading the bookmark outline.

#include "organize/outline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cos/text.hpp"
#include "import_util.hpp"
#include "organize/names.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::outline {

using cos::Object;

namespace {

// A count or flag: an integer, or a finite real without a fraction.
std::optional<int64_t> number_of(const cos::Document& doc, const Object* value) {
  if (!value) return std::nullopt;
  return detail::whole_number(*doc.resolve(*value));
}

bool is_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trimmed_title(const cos::Document& doc, const Object* value) {
  if (!value) return {};
  auto v = doc.resolve(*value);
  std::string text;
  if (auto s = v->as_string()) {
    text = cos::decode_text_string(s->bytes);
  } else if (auto n = v->as_name()) {
    text = cos::lossy_utf8(*n);
  } else {
    return {};
  }
  std::u32string cps = cos::utf8_to_code_points(text);
  size_t b = 0, e = cps.size();
  while (b < e && cps[b] == 0) ++b;
  while (e > b && cps[e - 1] == 0) --e;
  while (b < e && is_space(cps[b])) ++b;
  while (e > b && is_space(cps[e - 1])) --e;
  std::string out;
  for (size_t i = b; i < e; ++i) cos::append_utf8(out, cps[i]);
  return out;
}

void build_named(const cos::Document& doc, DestinationLookup& lookup) {
  lookup.named_built = true;
  auto catalog = detail::catalog_dict(doc);
  if (!catalog) return;
  // The Names tree wins over the older Dests dictionary, and within the tree
  // a key's first occurrence wins.
  if (auto names = detail::resolved_dict(doc, catalog->get("Names"))) {
    if (auto tree = names->get("Dests")) {
      std::vector<NameTreeEntry> entries;
      organize::IdSet visited;
      collect_name_tree(doc, *tree, 0, visited, entries);
      for (auto& e : entries) lookup.named.emplace(std::move(e.key), std::move(e.value));
    }
  }
  if (auto dests = detail::resolved_dict(doc, catalog->get("Dests"))) {
    for (const auto& [key, value] : *dests) lookup.named.emplace(key, value);
  }
}

}  // namespace

DestinationLookup make_lookup(const cos::Document& doc) {
  DestinationLookup lookup;
  if (auto pages = collect_pages(doc)) {
    lookup.page_count = pages->size();
    for (size_t i = 0; i < pages->size(); ++i) lookup.pages[(*pages)[i].id] = i;
  }
  return lookup;
}

std::optional<cos::ObjectId> outline_root(const cos::Document& doc) {
  auto catalog = detail::catalog_ref(doc);
  if (!catalog) return std::nullopt;
  auto obj = doc.get_object(catalog->num);
  auto d = obj->as_dict();
  if (!d) return std::nullopt;
  return d->get_reference("Outlines");
}

std::vector<cos::ObjectId> children(const cos::Document& doc, cos::ObjectId parent, IdSet& visited) {
  std::vector<cos::ObjectId> out;
  auto p = doc.get_object(parent.num);
  auto pd = detail::dict_of(*p);
  if (!pd) return out;
  std::optional<cos::ObjectId> current = pd->get_reference("First");
  while (current) {
    if (!visited.insert(*current).second) break;
    auto item = doc.get_object(current->num);
    auto d = detail::dict_of(*item);
    if (!d) break;
    out.push_back(*current);
    current = d->get_reference("Next");
  }
  return out;
}

std::vector<cos::ObjectId> bookmark_children(const cos::Document& doc, cos::ObjectId node) {
  IdSet visited{node};
  return children(doc, node, visited);
}

std::expected<std::pair<cos::ObjectId, cos::ObjectId>, BookmarkError> resolve_path(const cos::Document& doc,
                                                                                   const BookmarkPath& path) {
  auto root = outline_root(doc);
  if (!root || path.empty()) return std::unexpected(BookmarkError::no_bookmark_at(path));
  IdSet visited{*root};
  cos::ObjectId parent = *root, current = *root;
  for (uint64_t index : path) {
    auto kids = children(doc, current, visited);
    if (index >= kids.size()) return std::unexpected(BookmarkError::no_bookmark_at(path));
    parent = current;
    current = kids[index];
  }
  return std::pair{current, parent};
}

OutlineWalker::OutlineWalker(const cos::Document& doc, cos::ObjectId root, std::optional<cos::ObjectId> first,
                             uint64_t max_depth)
    : doc_(doc), max_depth_(max_depth) {
  visited_.insert(root);
  stack_.push_back({first, 0});
}

std::optional<cos::ObjectId> OutlineWalker::next() {
  if (pending_child_) {
    stack_.push_back({pending_child_, 0});
    pending_child_.reset();
  }
  while (!stack_.empty()) {
    auto& level = stack_.back();
    auto id = level.pending;
    level.pending.reset();
    if (!id) {
      stack_.pop_back();
      continue;
    }
    if (!visited_.insert(*id).second) continue;
    auto obj = doc_.get_object(id->num);
    auto d = detail::dict_of(*obj);
    if (!d) continue;
    level.pending = d->get_reference("Next");
    if (level.taken != std::numeric_limits<uint64_t>::max()) ++level.taken;
    if (stack_.size() - 1 < max_depth_) pending_child_ = d->get_reference("First");
    return id;
  }
  return std::nullopt;
}

std::optional<Object> named_destination(const cos::Document& doc, DestinationLookup& lookup, cos::ByteView name) {
  if (!lookup.named_built) build_named(doc, lookup);
  auto it = lookup.named.find(cos::Bytes(name));
  if (it == lookup.named.end()) return std::nullopt;
  return it->second;
}

std::optional<cos::Array> resolve_destination(const cos::Document& doc, DestinationLookup& lookup,
                                              const Object& value, uint32_t depth) {
  if (depth >= kMaxDestinationSteps) return std::nullopt;
  auto v = doc.resolve(value);
  if (auto s = v->as_string()) {
    auto found = named_destination(doc, lookup, s->bytes);
    if (!found) return std::nullopt;
    return resolve_destination(doc, lookup, *found, depth + 1);
  }
  if (auto n = v->as_name()) {
    auto found = named_destination(doc, lookup, *n);
    if (!found) return std::nullopt;
    return resolve_destination(doc, lookup, *found, depth + 1);
  }
  if (auto a = v->as_array()) return *a;
  if (auto d = v->as_dict()) {
    auto inner = d->get("D");
    if (!inner) return std::nullopt;
    return resolve_destination(doc, lookup, *inner, depth + 1);
  }
  return std::nullopt;
}

std::optional<uint64_t> page_index_of(const DestinationLookup& lookup, const cos::Array& destination) {
  if (destination.empty()) return std::nullopt;
  if (auto i = destination[0].as_integer()) {
    if (*i >= 0 && static_cast<uint64_t>(*i) < lookup.pages.size()) return static_cast<uint64_t>(*i);
    return std::nullopt;
  }
  if (auto r = destination[0].as_reference()) {
    auto it = lookup.pages.find(*r);
    if (it != lookup.pages.end()) return it->second;
  }
  return std::nullopt;
}

BookmarkList list_bookmarks(const cos::Document& doc, uint64_t max_depth, uint64_t skip, uint64_t limit) {
  BookmarkList out;
  auto root = outline_root(doc);
  if (!root) return out;
  auto root_obj = doc.get_object(root->num);
  std::optional<cos::ObjectId> first;
  if (auto d = detail::dict_of(*root_obj)) first = d->get_reference("First");
  OutlineWalker walker(doc, *root, first, max_depth);
  for (uint64_t i = 0; i < skip; ++i) {
    if (!walker.next()) return out;
  }
  DestinationLookup lookup = make_lookup(doc);
  while (out.items.size() < limit) {
    auto id = walker.next();
    if (!id) break;
    auto obj = doc.get_object(id->num);
    const cos::Dictionary* d = detail::dict_of(*obj);
    BookmarkItem item;
    item.id = *id;
    for (const auto& level : walker.stack()) item.path.push_back(level.taken > 0 ? level.taken - 1 : 0);
    item.title = trimmed_title(doc, d->get("Title"));
    auto count = number_of(doc, d->get("Count"));
    item.open = count && *count > 0;
    std::optional<cos::Array> dest;
    std::optional<uint64_t> page;
    if (auto dv = d->get("Dest")) {
      dest = resolve_destination(doc, lookup, *dv);
      if (dest) page = page_index_of(lookup, *dest);
    }
    if (!page) {
      dest.reset();
      if (auto a = detail::resolved_dict(doc, d->get("A"))) {
        if (auto ad = a->get("D")) {
          dest = resolve_destination(doc, lookup, *ad);
          if (dest) page = page_index_of(lookup, *dest);
        }
      }
    }
    if (page) {
      item.page = page;
      if (dest->size() >= 2) {
        auto fit = doc.resolve((*dest)[1]);
        if (auto name = fit->as_name()) {
          BookmarkView view;
          view.fit = cos::Bytes(*name);
          for (size_t k = 2; k < dest->size() && view.params.size() < 4; ++k) {
            auto p = doc.resolve((*dest)[k]);
            std::optional<double> num;
            if (auto i = p->as_integer()) num = static_cast<double>(*i);
            if (auto r = p->as_real(); r && std::isfinite(*r)) num = *r;
            view.params.push_back(num);
          }
          item.view = std::move(view);
        }
      }
    }
    if (auto c = d->get("C")) {
      auto cv = doc.resolve(*c);
      if (auto arr = cv->as_array(); arr && arr->size() == 3) {
        std::array<float, 3> rgb{};
        bool ok = true, all_zero = true;
        for (size_t k = 0; k < 3; ++k) {
          auto e = doc.resolve((*arr)[k]);
          auto n = e->as_number();
          if (!n) {
            ok = false;
            break;
          }
          rgb[k] = static_cast<float>(std::clamp(*n, 0.0, 1.0));
          if (rgb[k] != 0) all_zero = false;
        }
        if (ok && !all_zero) item.colour = rgb;
      }
    }
    int64_t flags = number_of(doc, d->get("F")).value_or(0);
    item.italic = flags & 1;
    item.bold = flags & 2;
    out.items.push_back(std::move(item));
  }
  if (out.items.size() == limit && walker.next()) {
    out.next_offset = skip > std::numeric_limits<uint64_t>::max() - limit ? std::numeric_limits<uint64_t>::max()
                                                                           : skip + limit;
  }
  return out;
}

}  // namespace quillet::organize::outline
