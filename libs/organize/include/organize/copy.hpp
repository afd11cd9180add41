#pragma once
// Copying values of one document into another, with every object they reach.
// Each source object is copied once per context and gets a fresh number
// (generation 0) in the target; references are rewritten to the new numbers.
// The context also records what the page copy fixes up afterwards: copied
// annotations, top-level form fields and optional-content groups.

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

// Containers nested deeper than this are refused by the copy.
inline constexpr uint32_t kMaxCopyDepth = 256;

// Source object id to the target id it was copied to.
using ObjectMap = std::unordered_map<cos::ObjectId, cos::ObjectId, cos::ObjectIdHash>;

namespace import {

struct OcgCopy {
  cos::ObjectId source;
  cos::ObjectId target;
  friend bool operator==(const OcgCopy&, const OcgCopy&) = default;
};

// The state of one copy between two documents.
struct CopyContext {
  const cos::Document* source = nullptr;
  ObjectMap objects;  // entered before the value is copied, so cycles close
  ObjectMap pages;    // source page to its copy; read only by map_destination
  std::vector<cos::ObjectId> annotations;
  std::vector<cos::ObjectId> top_fields;
  std::vector<OcgCopy> ocgs;
  uint32_t depth = 0;

  explicit CopyContext(const cos::Document& src) : source(&src) {}
};

std::expected<cos::Object, Error> copy_value(CopyContext& context, cos::Document& target, const cos::Object& value,
                                             std::optional<cos::ObjectId> own_id = std::nullopt);
std::expected<cos::ObjectId, Error> copy_reference(CopyContext& context, cos::Document& target,
                                                   cos::ObjectId source_id);
std::expected<cos::Dictionary, Error> copy_dictionary(CopyContext& context, cos::Document& target,
                                                      const cos::Dictionary& dictionary,
                                                      std::optional<cos::ObjectId> own_id = std::nullopt);

// An annotation dictionary: Type Annot, or Subtype and Rect without Type.
bool is_annotation(const cos::Dictionary& dict);
// A form field: FT, or both T and Kids.
bool is_form_field(const cos::Dictionary& dict);

}  // namespace import
}  // namespace quillet::organize
