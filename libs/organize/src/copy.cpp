// The value copy between documents.

#include "organize/copy.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "import_util.hpp"

namespace quillet::organize {

namespace detail {

std::optional<int64_t> whole_number(const cos::Object& o) {
  if (auto i = o.as_integer()) return *i;
  if (auto r = o.as_real()) {
    if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
    if (*r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (*r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*r);
  }
  return std::nullopt;
}

}  // namespace detail

namespace import {

using cos::Object;

bool is_annotation(const cos::Dictionary& dict) {
  if (auto t = dict.get("Type")) return t->is_name("Annot");
  return dict.contains("Subtype") && dict.contains("Rect");
}

bool is_form_field(const cos::Dictionary& dict) {
  return dict.contains("FT") || (dict.contains("T") && dict.contains("Kids"));
}

namespace {

// Counts one container level for the duration of a copy step.
struct DepthGuard {
  uint32_t& depth;
  explicit DepthGuard(uint32_t& d) : depth(d) { ++depth; }
  ~DepthGuard() {
    if (depth > 0) --depth;
  }
};

}  // namespace

std::expected<Object, Error> copy_value(CopyContext& context, cos::Document& target, const Object& value,
                                        std::optional<cos::ObjectId> own_id) {
  switch (value.kind()) {
    case Object::Kind::Array:
    case Object::Kind::Dictionary:
    case Object::Kind::Stream:
    case Object::Kind::Reference:
      break;
    default:
      return value;
  }
  if (context.depth >= kMaxCopyDepth) {
    return detail::fail_message(
        fmt::format("the pages refer to objects nested more than {} levels deep", kMaxCopyDepth));
  }
  DepthGuard guard(context.depth);
  if (auto a = value.as_array()) {
    cos::Array out;
    out.reserve(a->size());
    for (const auto& element : *a) {
      auto c = copy_value(context, target, element);
      if (!c) return std::unexpected(std::move(c.error()));
      out.push_back(std::move(*c));
    }
    return Object(std::move(out));
  }
  if (auto d = value.as_dict()) {
    auto c = copy_dictionary(context, target, *d, own_id);
    if (!c) return std::unexpected(std::move(c.error()));
    return Object(std::move(*c));
  }
  if (auto s = value.as_stream()) {
    auto c = copy_dictionary(context, target, s->dict, std::nullopt);
    if (!c) return std::unexpected(std::move(c.error()));
    // The raw bytes travel still encoded; storing the copy gives them a buffer of their own.
    return Object(cos::Stream(std::move(*c), s->data));
  }
  auto id = copy_reference(context, target, *value.as_reference());
  if (!id) return std::unexpected(std::move(id.error()));
  return Object(*id);
}

std::expected<cos::ObjectId, Error> copy_reference(CopyContext& context, cos::Document& target,
                                                   cos::ObjectId source_id) {
  if (auto it = context.objects.find(source_id); it != context.objects.end()) return it->second;
  const cos::ObjectId new_id{target.add_object(Object::null()), 0};
  context.objects.emplace(source_id, new_id);
  auto object = context.source->get_object(source_id.num);
  if (auto d = detail::dict_of(*object); d && d->get("Type") && d->get("Type")->is_name("OCG")) {
    context.ocgs.push_back({source_id, new_id});
  }
  auto copy = copy_value(context, target, *object, new_id);
  if (!copy) return std::unexpected(std::move(copy.error()));
  target.set_object(new_id.num, new_id.gen, std::move(*copy));
  return new_id;
}

std::expected<cos::Dictionary, Error> copy_dictionary(CopyContext& context, cos::Document& target,
                                                      const cos::Dictionary& dictionary,
                                                      std::optional<cos::ObjectId> own_id) {
  const bool annotation = is_annotation(dictionary);
  const bool field = is_form_field(dictionary);
  cos::Dictionary out;
  for (const auto& [key, value] : dictionary) {
    if (annotation) {
      // The page and structure links are set again by the page copy; actions
      // and destinations are remapped once every page is in place.
      if (key == "P" || key == "StructParent") continue;
      if (key == "A" || key == "Dest") {
        out.insert(key, value);
        continue;
      }
    }
    auto c = copy_value(context, target, value);
    if (!c) return std::unexpected(std::move(c.error()));
    out.insert(key, std::move(*c));
  }
  if (own_id) {
    if (annotation) context.annotations.push_back(*own_id);
    if (field && !dictionary.contains("Parent")) context.top_fields.push_back(*own_id);
  }
  return out;
}

}  // namespace import
}  // namespace quillet::organize
