#pragma once
// Decode budgets: one output allowance shared by the stream decodes of a walk
// (a page's contents and the forms, fonts and images they reach).

#include <cstdint>
#include <unordered_set>

#include "cos/object.hpp"

namespace quillet::cos {

// Hash of object identifiers keyed with random keys drawn when it is made.
struct ObjectIdHash {
  uint64_t key0 = 0, key1 = 0;
  ObjectIdHash();  // draws fresh keys
  size_t operator()(const ObjectId& id) const noexcept;
};

struct DecodeBudget {
  static constexpr uint64_t kDefaultLimit = 268435456;   // 256 MiB of codec output
  static constexpr uint64_t kDefaultExpansions = 50000;  // nested content streams

  // Left to the walks that carry the budget; empty when made.
  std::unordered_set<ObjectId, ObjectIdHash> seen;
  uint64_t limit = kDefaultLimit;  // the total, as made; only reported in messages
  uint64_t remaining = kDefaultLimit;
  uint64_t expansions_left = kDefaultExpansions;

  DecodeBudget();

  using Decoder = BudgetDecodeResult (Stream::*)(uint64_t) const;
  // Decodes with `decoder` (&Stream::decode_for_budget or
  // &Stream::decode_for_budget_strict) under the smaller of `limit` and what
  // remains, and charges every byte the codecs produced. Once nothing
  // remains, streams with data fail without being decoded.
  Result<Bytes> decode(const Stream& stream, uint64_t limit, Decoder decoder);
};

}  // namespace quillet::cos
