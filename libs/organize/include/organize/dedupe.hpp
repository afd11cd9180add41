#pragma once
// Identical-resource merging (fonts, images, colour spaces and the other
// resources stored more than once become one object), and the small pieces
// of the XObject pruning of extracted pages.

#include <cstdint>
#include <expected>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize::dedupe {

// Passes of merging at most: each pass can merge one more level of objects
// that refer to merged ones.
inline constexpr uint32_t kMaxMergePasses = 16;
// Decode allowance of one page's content.
inline constexpr uint64_t kPageContentBudget = 268435456;  // 256 MiB

// Replaced object to the object it was found equal to; lookups follow chains.
using ReplacementMap = std::unordered_map<cos::ObjectId, cos::ObjectId, cos::ObjectIdHash>;
using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// Lets one copy of each group of equal resources stand for all; gives the
// number of objects replaced (and deleted). Only objects of `ids` are
// replaced or rewritten; with include_existing every other object may be a
// survivor.
uint64_t merge_identical_resources(cos::Document& doc, const std::vector<cos::ObjectId>& ids, bool include_existing);

// The ids named in the object's resource dictionaries.
void collect_resource_ids(const cos::Document& doc, const cos::Object& object, IdSet& ids);
// SipHash-1-3 (zero key) of the object's structure, consistent with equal_under_map.
uint64_t content_hash(const cos::Object& object, const cos::Document& doc, const ReplacementMap& map);
bool equal_under_map(const cos::Object& a, const cos::Object& b, const cos::Document& doc, const ReplacementMap& map);
bool refers_to_replaced(const cos::Object& object, const ReplacementMap& map);
cos::Object rewrite_references(const cos::Object& object, const ReplacementMap& map);
// The end of the replacement chain of an id.
cos::ObjectId final_survivor(cos::ObjectId id, const ReplacementMap& map);

// Each content part decoded (256 MiB for the page) and followed by a line
// feed; the first part that fails fails the call.
cos::Result<cos::Bytes> page_content_bytes(const cos::Document& doc, const cos::Object& contents);
// Removes every key not in `keep`; gives the number removed.
uint64_t retain_keys(cos::Dictionary& dict, const std::set<cos::Bytes>& keep);

}  // namespace quillet::organize::dedupe
