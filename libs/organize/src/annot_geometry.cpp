// Annotations following their page's content when paper size or margins move
// and scale it. Kinds that cannot follow safely are refused, so the request
// fails instead of leaving comments beside what they mark.

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>

#include "cos/document.hpp"
#include "organize/paper_size.hpp"

namespace quillet::organize::paper_size {

namespace {

using cos::Array;
using cos::Dictionary;
using cos::Object;
using cos::ObjectId;

constexpr std::array<std::string_view, 17> kFollowing = {
    "Text",      "Link",      "FreeText", "Line",      "Square", "Circle", "Polygon",        "PolyLine", "Highlight",
    "Underline", "Squiggly", "StrikeOut", "Stamp",     "Ink",    "Popup",  "FileAttachment", "Widget"};

Error refused(std::string_view text) { return Error::refused(std::string(text)); }

// A widget's field chain holds no signature field, and ends.
Result<void> check_field_chain(const cos::Document& doc, ObjectId widget) {
  std::set<ObjectId> visited;
  std::optional<ObjectId> node = widget;
  for (size_t examined = 0; node; ++examined) {
    if (examined == kMaxFieldChain) return fail(refused("Form field has too many Parent levels; resize cancelled"));
    if (!visited.insert(*node).second) {
      return fail(refused("Form field has a cyclic Parent reference; resize cancelled"));
    }
    cos::ObjectRef object = doc.get_object(node->num);
    const Dictionary* dict = object->dict_or_stream_dict();
    if (dict == nullptr) return fail(refused("Invalid form-field parent dictionary"));
    if (dict->get_name("FT") == "Sig") {
      return fail(refused("Digital signature field on the page: resizing would invalidate the signature"));
    }
    node = dict->get_reference("Parent");
  }
  return {};
}

}  // namespace

std::optional<Object> transform_points(const Object& value, size_t group, double s, double tx, double ty) {
  const Array* array = value.as_array();
  if (array == nullptr || array->size() < group || array->size() % group != 0) return std::nullopt;
  Array mapped;
  mapped.reserve(array->size());
  for (size_t i = 0; i < array->size(); ++i) {
    const Object& element = (*array)[i];
    if (!element.is_number()) return std::nullopt;
    const double v = *element.as_number();
    const double r = i % 2 == 0 ? s * v + tx : s * v + ty;
    if (!std::isfinite(r)) return std::nullopt;
    mapped.push_back(Object::real(r));
  }
  return Object(std::move(mapped));
}

std::optional<Object> scale_insets(const Object& value, double s) {
  const Array* array = value.as_array();
  if (array == nullptr || array->size() != 4) return std::nullopt;
  Array scaled;
  for (const Object& element : *array) {
    if (!element.is_number()) return std::nullopt;
    const double r = *element.as_number() * s;
    if (!std::isfinite(r)) return std::nullopt;
    scaled.push_back(Object::real(r));
  }
  return Object(std::move(scaled));
}

Result<Replacements> transform_annotation(const cos::Document& doc, ObjectId annot, double s, double tx, double ty) {
  cos::ObjectRef object = doc.get_object(annot.num);
  const Dictionary* dict = object->dict_or_stream_dict();
  if (dict == nullptr) return fail(refused("Invalid annotation dictionary"));
  const auto subtype = dict->get_name("Subtype");
  if (!subtype) return fail(refused("Annotation is missing /Subtype"));
  if (std::find(kFollowing.begin(), kFollowing.end(), *subtype) == kFollowing.end()) {
    return fail(refused("Unsupported PDF annotation type; page size was not changed"));
  }
  if (*subtype == "Widget") {
    if (auto chain = check_field_chain(doc, annot); !chain) return fail(chain.error());
  }
  if (const Object* flags = dict->get("F")) {
    std::optional<int64_t> value = flags->as_integer();
    if (auto real = flags->as_real(); real && std::isfinite(*real) && *real == std::trunc(*real) &&
                                      std::fabs(*real) < 9.2e18) {
      value = static_cast<int64_t>(*real);
    }
    if (value && (*value & (8 | 16)) != 0) {
      return fail(refused("Annotation has NoZoom/NoRotate flags; page size was not changed"));
    }
  }

  Replacements result;
  const Object* rect = dict->get("Rect");
  if (rect == nullptr) return fail(refused("Annotation missing /Rect"));
  auto mapped = transform_points(*rect, 4, s, tx, ty);
  if (!mapped) return fail(refused("Annotation /Rect has invalid coordinates"));
  const Array& r = *mapped->as_array();
  if (*r[0].as_number() > *r[2].as_number() || *r[1].as_number() > *r[3].as_number()) {
    return fail(refused("Annotation /Rect has reversed coordinates"));
  }
  result.emplace_back("Rect", std::move(*mapped));

  const std::pair<std::string_view, size_t> point_keys[] = {{"QuadPoints", 8}, {"Vertices", 2}, {"L", 4}, {"CL", 2}};
  for (const auto& [key, group] : point_keys) {
    const Object* value = dict->get(key);
    if (value == nullptr) continue;
    auto points = transform_points(*value, group, s, tx, ty);
    if (!points) return fail(refused("Annotation contains invalid point coordinates"));
    const size_t length = points->as_array()->size();
    if (key == "Vertices" && length < 4) return fail(refused("Invalid annotation vertices"));
    if (key == "CL" && length != 4 && length != 6) return fail(refused("Invalid FreeText /CL callout points"));
    result.emplace_back(cos::Bytes(key), std::move(*points));
  }

  if (const Object* ink = dict->get("InkList")) {
    const Array* strokes = ink->as_array();
    if (strokes == nullptr) return fail(refused("Invalid /InkList"));
    Array mapped_strokes;
    for (const Object& stroke : *strokes) {
      auto points = transform_points(stroke, 2, s, tx, ty);
      if (!points) return fail(refused("Invalid ink stroke coordinates"));
      mapped_strokes.push_back(std::move(*points));
    }
    result.emplace_back("InkList", Object(std::move(mapped_strokes)));
  }

  if (const Object* insets = dict->get("RD")) {
    auto scaled = scale_insets(*insets, s);
    if (!scaled) return fail(refused("Invalid annotation /RD insets"));
    result.emplace_back("RD", std::move(*scaled));
  }
  return result;
}

}  // namespace quillet::organize::paper_size
