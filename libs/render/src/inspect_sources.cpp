// Object sources for document inspection: the shared page-tree and
// resource walks, and the adapter over our own parsed document.

#include <algorithm>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "inspect_source_base.hpp"

namespace quillet::render {

std::string_view kind_name(cos::Object::Kind kind) noexcept {
  using K = cos::Object::Kind;
  switch (kind) {
    case K::Null: return "Null";
    case K::Boolean: return "Boolean";
    case K::Integer: return "Integer";
    case K::Real: return "Real";
    case K::Name: return "Name";
    case K::String: return "String";
    case K::Array: return "Array";
    case K::Dictionary: return "Dictionary";
    case K::Stream: return "Stream";
    case K::Reference: return "Reference";
  }
  return "Null";
}

std::string SourceError::text() const {
  switch (kind) {
    case Kind::NotFound: return fmt::format("object {} {} R not found", num, gen);
    case Kind::WrongKind: return fmt::format("expected {}, found {}", expected, found);
    case Kind::Library: return message;
  }
  return message;
}

void push_child_references(std::vector<PageWalkEntry>& stack, const cos::Array& kids, uint64_t parent_depth) {
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (auto id = it->as_reference()) stack.push_back({id->num, id->gen, parent_depth + 1});
}

SourceResult<cos::ObjectRef> SourceBase::resolve(const cos::Object& object) const {
  if (auto id = object.as_reference()) return this->object(id->num, id->gen);
  return std::make_shared<const cos::Object>(object);
}

SourceResult<cos::Dictionary> SourceBase::dictionary(uint32_t num, uint16_t gen) const {
  auto obj = object(num, gen);
  if (!obj) return std::unexpected(obj.error());
  if (const cos::Dictionary* d = (*obj)->dict_or_stream_dict()) return *d;
  return std::unexpected(SourceError{SourceError::Kind::WrongKind, num, gen, "Dictionary", kind_name((*obj)->kind()), {}});
}

SourceResult<cos::Dictionary> SourceBase::catalog() const {
  const cos::Object* root = trailer().get("Root");
  if (!root) return std::unexpected(SourceError{SourceError::Kind::WrongKind, 0, 0, "Reference", "Null", {}});
  if (auto id = root->as_reference()) return dictionary(id->num, id->gen);
  if (const cos::Dictionary* d = root->as_dict()) return *d;
  return std::unexpected(SourceError{SourceError::Kind::WrongKind, 0, 0, "Dictionary", kind_name(root->kind()), {}});
}

SourceResult<std::vector<cos::ObjectId>> SourceBase::page_references() const {
  auto cat = catalog();
  if (!cat) return std::unexpected(cat.error());
  const cos::Object* pages = cat->get("Pages");
  auto root = pages ? pages->as_reference() : std::nullopt;
  if (!root) {
    return std::unexpected(
        SourceError{SourceError::Kind::WrongKind, 0, 0, "Reference", kind_name(pages ? pages->kind() : cos::Object::Kind::Null), {}});
  }
  std::vector<cos::ObjectId> out;
  std::vector<PageWalkEntry> stack{{root->num, root->gen, 0}};
  std::set<std::pair<uint32_t, uint16_t>> seen;
  uint64_t visited = 0;
  while (!stack.empty()) {
    PageWalkEntry e = stack.back();
    stack.pop_back();
    // A node reached twice (a loop in the tree) and over-deep or oversized
    // trees stop the walk there.
    if (!seen.insert({e.num, e.gen}).second || e.depth > kMaxPageTreeDepth || ++visited > kMaxPageTreeNodes) continue;
    auto node = dictionary(e.num, e.gen);
    if (!node) {
      if (e.depth == 0) return std::unexpected(node.error());
      continue;
    }
    const cos::Object* kids = node->get("Kids");
    const cos::Object* type = node->get("Type");
    bool is_pages = (type && type->is_name("Pages")) || (kids && !(type && type->is_name("Page")));
    if (!is_pages) {
      out.push_back({e.num, e.gen});
      continue;
    }
    if (!kids) continue;
    if (const cos::Array* arr = kids->as_array()) {
      push_child_references(stack, *arr, e.depth);
    } else if (auto id = kids->as_reference()) {
      auto resolved = object(id->num, id->gen);
      if (resolved && (*resolved)->as_array()) push_child_references(stack, *(*resolved)->as_array(), e.depth);
    }
  }
  return out;
}

SourceResult<FontList> SourceBase::page_fonts(cos::ObjectId page) const {
  auto node = dictionary(page.num, page.gen);
  if (!node) return std::unexpected(node.error());
  FontList fonts;
  std::set<std::string> names;
  std::set<std::pair<uint32_t, uint16_t>> seen{{page.num, page.gen}};
  std::optional<cos::Dictionary> current = std::move(*node);
  for (uint64_t depth = 0; current && depth <= kMaxPageTreeDepth; ++depth) {
    // The nearest Resources with a Font entry wins, as for inherited resources.
    if (const cos::Object* res = current->get("Resources")) {
      auto resources = resolve(*res);
      const cos::Dictionary* rd = resources ? (*resources)->dict_or_stream_dict() : nullptr;
      if (const cos::Object* font_entry = rd ? rd->get("Font") : nullptr) {
        auto font_dict = resolve(*font_entry);
        if (const cos::Dictionary* fd = font_dict ? (*font_dict)->dict_or_stream_dict() : nullptr) {
          for (const auto& [key, value] : *fd) {
            auto font = resolve(value);
            const cos::Dictionary* d = font ? (*font)->dict_or_stream_dict() : nullptr;
            if (d && names.insert(std::string(key)).second) fonts.emplace_back(std::string(key), *d);
          }
          return fonts;
        }
      }
    }
    const cos::Object* parent = current->get("Parent");
    auto id = parent ? parent->as_reference() : std::nullopt;
    if (!id || !seen.insert({id->num, id->gen}).second) break;
    auto next = dictionary(id->num, id->gen);
    current = next ? std::optional<cos::Dictionary>(std::move(*next)) : std::nullopt;
  }
  return fonts;
}

namespace {

class OwnSource final : public SourceBase {
 public:
  explicit OwnSource(std::shared_ptr<const cos::Document> doc)
      : doc_(std::move(doc)), numbers_(doc_->object_numbers()), slots_(numbers_.size()) {}

  const cos::Dictionary& trailer() const override { return doc_->trailer; }

  SourceResult<cos::ObjectRef> object(uint32_t num, uint16_t gen) const override {
    auto it = std::lower_bound(numbers_.begin(), numbers_.end(), num);
    if (it == numbers_.end() || *it != num || doc_->generation(num) != gen) return not_found(num, gen);
    Slot& slot = slots_[static_cast<size_t>(it - numbers_.begin())];
    std::call_once(slot.once, [&] {
      auto loaded = doc_->load_object(num);
      if (loaded) slot.object = *loaded;
    });
    if (!slot.object) return not_found(num, gen);
    return slot.object;
  }

  bool is_encrypted() const override { return doc_->security != nullptr || doc_->trailer.contains("Encrypt"); }

 private:
  struct Slot {
    std::once_flag once;
    cos::ObjectRef object;
  };
  std::shared_ptr<const cos::Document> doc_;
  std::vector<uint32_t> numbers_;
  mutable std::vector<Slot> slots_;
};

}  // namespace

std::unique_ptr<ObjectSource> own_object_source(std::shared_ptr<const cos::Document> document) {
  if (!document) return nullptr;
  return std::make_unique<OwnSource>(std::move(document));
}

}  // namespace quillet::render
