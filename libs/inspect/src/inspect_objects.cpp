// The object sources of the inspection: operations shared by both sources
// (reference following, dictionaries, the catalog, the page-tree walk and the
// page fonts), the conversion of our values into the source form, and the
// source over our own document model.

#include <algorithm>
#include <cmath>

#include "cos/document.hpp"
#include "inspect/objects.hpp"

namespace quillet::inspect {
namespace {

std::string fmt_limit_message(uint64_t limit) {
  return "the decoded stream is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

SourceResult<Resolved> ObjectSource::resolve(const SourceValue& value) const {
  Resolved r{std::nullopt, &value};
  uint32_t followed = 0;
  while (auto id = r.value->as_reference()) {
    auto found = object(*id);
    if (!found) return std::unexpected(found.error());
    if (++followed > reference_limit()) return std::unexpected(SourceError::reference_limit());
    r.value = *found;
    r.id = *id;
  }
  return r;
}

SourceResult<const SourceDictionary*> ObjectSource::dictionary(cos::ObjectId id) const {
  auto found = object(id);
  if (!found) return std::unexpected(found.error());
  auto resolved = resolve(**found);
  if (!resolved) return std::unexpected(resolved.error());
  if (const SourceDictionary* d = resolved->value->as_dict()) return d;
  return std::unexpected(SourceError::wrong_kind("Dictionary", value_kind_name(*resolved->value)));
}

SourceResult<const SourceDictionary*> ObjectSource::catalog() const {
  const SourceValue* root = trailer().get("Root");
  if (!root) return std::unexpected(SourceError::missing_key("Root"));
  auto id = root->as_reference();
  if (!id) return std::unexpected(SourceError::wrong_kind("Reference", value_kind_name(*root)));
  return dictionary(*id);
}

void push_child_references(std::vector<PageWalkEntry>& stack, const cos::Array& kids, uint64_t parent_depth) {
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (auto id = it->as_reference()) stack.push_back({*id, parent_depth + 1});
  }
}

std::vector<cos::ObjectId> ObjectSource::page_references() const {
  std::vector<cos::ObjectId> out;
  auto cat = catalog();
  if (!cat) return out;
  const SourceValue* pages = (*cat)->get("Pages");
  auto root = pages ? pages->as_reference() : std::nullopt;
  if (!root) return out;
  std::vector<PageWalkEntry> stack{{*root, 0}};
  std::set<cos::ObjectId> visited;
  while (!stack.empty()) {
    const PageWalkEntry e = stack.back();
    stack.pop_back();
    const cos::ObjectId id = e.id;
    if (e.depth > kMaxPageTreeLevel || !visited.insert(id).second) continue;
    auto node = dictionary(id);
    if (!node) continue;
    std::string_view type;
    const SourceValue* t = (*node)->get("Type");
    if (auto name = t ? t->as_name() : std::nullopt) {
      type = *name;
    } else if ((*node)->contains("Linearized")) {
      type = "Linearized";
    } else {
      continue;
    }
    if (type == "Pages") {
      const SourceValue* kids = (*node)->get("Kids");
      if (!kids) continue;
      auto resolved = resolve(*kids);
      if (!resolved) continue;
      auto array = expect_array(*resolved->value);
      if (!array) continue;
      push_child_references(stack, **array, e.depth);
    } else if (type == "Page") {
      if (out.size() >= kMaxPageCount) return out;
      out.push_back(id);
    }
  }
  return out;
}

SourceResult<PageFonts> ObjectSource::page_fonts(cos::ObjectId page) const {
  std::set<cos::ObjectId> visited;
  std::vector<const SourceDictionary*> resources;
  std::optional<cos::ObjectId> node = page;
  while (node) {
    if (!visited.insert(*node).second) return std::unexpected(SourceError::reference_cycle(*node));
    if (visited.size() > kMaxParentChain) return std::unexpected(SourceError::nesting_limit());
    auto dict = dictionary(*node);
    if (!dict) return std::unexpected(dict.error());
    // Resources are inherited whether the ancestor holds them directly or
    // through a reference.
    if (const SourceValue* res = (*dict)->get("Resources")) {
      if (auto id = res->as_reference()) {
        if (auto d = dictionary(*id)) resources.push_back(*d);
      } else if (const SourceDictionary* d = res->as_dict()) {
        resources.push_back(d);
      }
    }
    const SourceValue* parent = (*dict)->get("Parent");
    node = parent ? parent->as_reference() : std::nullopt;
  }
  PageFonts fonts;
  std::set<std::string_view> names;
  for (const SourceDictionary* res : resources) {
    const SourceValue* font = res->get("Font");
    if (!font) continue;
    auto resolved = resolve(*font);
    if (!resolved) continue;
    const SourceDictionary* fd = resolved->value->as_dict();
    if (!fd) continue;
    for (const auto& [key, value] : *fd) {
      auto entry = resolve(value);
      if (!entry) continue;
      const SourceDictionary* d = entry->value->as_dict();
      if (d && names.insert(key).second) fonts.emplace_back(key, d);
    }
  }
  std::stable_sort(fonts.begin(), fonts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return fonts;
}

std::expected<std::string, std::string> ObjectSource::decode_stream(std::optional<cos::ObjectId>,
                                                                    const cos::Stream& stream, uint64_t limit) const {
  auto data = stream.decode_with_limit(limit + 1);
  if (!data) return std::unexpected(data.error().message());
  if (data->size() > limit) return std::unexpected(fmt_limit_message(limit));
  return std::move(*data);
}

// ---- conversion ----

SourceResult<SourceValue> walk_object_tree(const cos::Object& object, uint32_t depth) {
  if (depth > kMaxConversionDepth) return std::unexpected(SourceError::nesting_limit());
  using K = cos::Object::Kind;
  switch (object.kind()) {
    case K::Real:
      return SourceValue::real(static_cast<double>(static_cast<float>(*object.as_real())));
    case K::Array: {
      cos::Array out;
      out.reserve(object.as_array()->size());
      for (const cos::Object& element : *object.as_array()) {
        auto converted = walk_object_tree(element, depth + 1);
        if (!converted) return std::unexpected(converted.error());
        out.push_back(std::move(*converted));
      }
      return SourceValue(std::move(out));
    }
    case K::Dictionary: {
      auto converted = walk_dictionary(*object.as_dict(), depth + 1);
      if (!converted) return std::unexpected(converted.error());
      return SourceValue(std::move(*converted));
    }
    case K::Stream: {
      const cos::Stream& s = *object.as_stream();
      auto dict = walk_dictionary(s.dict, depth + 1);
      if (!dict) return std::unexpected(dict.error());
      // The content is shared, not copied: the bytes are immutable.
      const bool inside = s.data.buffer && s.data.end > s.data.start && s.data.end <= s.data.buffer->size();
      cos::StreamData data = inside ? s.data : cos::StreamData::from_vec({});
      dict->insert("Length", SourceValue::integer(static_cast<int64_t>(data.size())));
      return SourceValue(cos::Stream(std::move(*dict), std::move(data)));
    }
    default:
      return object;
  }
}

SourceResult<SourceDictionary> walk_dictionary(const cos::Dictionary& dict, uint32_t depth) {
  if (depth > kMaxConversionDepth) return std::unexpected(SourceError::nesting_limit());
  std::vector<std::pair<std::string, SourceValue>> entries;
  entries.reserve(dict.len());
  for (const auto& [key, value] : dict) {
    auto converted = walk_object_tree(value, depth + 1);
    if (!converted) return std::unexpected(converted.error());
    entries.emplace_back(key, std::move(*converted));
  }
  SourceDictionary out;
  for (auto& [key, value] : entries) out.insert(std::move(key), std::move(value));
  return out;
}

// ---- the source over our own document ----

CosSource::CosSource(std::shared_ptr<const cos::Document> document, SourceDictionary trailer)
    : document_(std::move(document)), trailer_(std::move(trailer)) {
  const std::vector<uint32_t> numbers = document_->object_numbers();
  slot_count_ = numbers.size();
  slots_ = std::make_unique<Slot[]>(slot_count_);
  for (size_t i = 0; i < slot_count_; ++i) slots_[i].num = numbers[i];
}

CosSource::~CosSource() = default;

void CosSource::fill_slot(Slot& slot) const {
  auto loaded = document_->load_object(slot.num);
  if (loaded) {
    auto converted = walk_object_tree(**loaded, 0);
    if (converted) {
      slot.value = std::move(*converted);
      return;
    }
  }
  failed_.store(true, std::memory_order_relaxed);
}

SourceResult<const SourceValue*> CosSource::object(cos::ObjectId id) const {
  Slot* begin = slots_.get();
  Slot* end = begin + slot_count_;
  Slot* slot = std::lower_bound(begin, end, id.num, [](const Slot& s, uint32_t n) { return s.num < n; });
  if (slot == end || slot->num != id.num || document_->generation(id.num) != id.gen) {
    return std::unexpected(SourceError::object_not_found(id));
  }
  std::call_once(slot->once, [&] { fill_slot(*slot); });
  if (!slot->value) return std::unexpected(SourceError::object_not_found(id));
  return &*slot->value;
}

bool CosSource::is_encrypted() const { return document_->security != nullptr || trailer_.contains("Encrypt"); }

std::expected<std::string, std::string> CosSource::decode_stream(std::optional<cos::ObjectId> id,
                                                                 const cos::Stream& stream, uint64_t limit) const {
  return ObjectSource::decode_stream(id, stream, limit);
}

bool CosSource::conversion_failed() const { return failed_.load(std::memory_order_relaxed); }

SourceResult<std::unique_ptr<CosSource>> cos_source(std::shared_ptr<const cos::Document> document) {
  auto trailer = walk_dictionary(document->trailer, 0);
  if (!trailer) return std::unexpected(trailer.error());
  return std::make_unique<CosSource>(std::move(document), std::move(*trailer));
}

}  // namespace quillet::inspect
