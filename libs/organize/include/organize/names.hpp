#pragma once
// Name trees (lookup and collection), named destinations mapped across a
// copy, and the embedded files of several documents stored as one tree.

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "organize/copy.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

// Levels of a name tree read, the root being level 0.
inline constexpr uint32_t kMaxNameTreeLevel = 32;
// Steps from a destination value to its explicit array when mapping.
inline constexpr uint32_t kMaxDestinationMapLevel = 4;

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// One entry of a name tree: the key's bytes as stored, and the value
// unresolved.
struct NameTreeEntry {
  cos::Bytes key;
  cos::Object value;
  friend bool operator==(const NameTreeEntry&, const NameTreeEntry&) = default;
};

// The value stored under key (resolved when a reference), searching Names
// before Kids, depth first; none for a missing key or a broken tree.
std::optional<cos::Object> name_tree_lookup(const cos::Document& doc, const cos::Object& node, cos::ByteView key,
                                            uint32_t level, IdSet& visited);
// Appends every entry with a string key, in tree order. Never fails.
void collect_name_tree(const cos::Document& doc, const cos::Object& node, uint32_t level, IdSet& visited,
                       std::vector<NameTreeEntry>& entries);
// Makes the names unique (" (2)", " (3)", ...), sorts by key bytes and
// writes the list as the catalog's single-node EmbeddedFiles tree. An empty
// list changes nothing.
std::expected<void, Error> store_embedded_files(cos::Document& target, std::vector<NameTreeEntry> entries);

namespace import {

// The explicit destination, in target numbering, that a source destination
// stands for; none when its page was not copied or it cannot be read.
std::optional<cos::Object> map_destination(const CopyContext& context, const cos::Object& destination,
                                           uint32_t level = 0);
// A named destination of the source: the catalog's Dests dictionary first,
// then the Dests name tree.
std::optional<cos::Object> lookup_named_destination(const cos::Document& source, cos::ByteView name);
// Copies the source's embedded files into the target and appends them.
std::expected<void, Error> copy_embedded_files(cos::Document& target, const cos::Document& source,
                                               std::vector<NameTreeEntry>& entries);

}  // namespace import
}  // namespace quillet::organize
