// Stream data through the filters library: the decoders with their limits,
// decode budgets, and new Flate streams.

#include <algorithm>
#include <string_view>

#include "cos/decode.hpp"
#include "cos/object.hpp"
#include "filters/chain.hpp"
#include "filters/flate.hpp"
#include "keyed_hash.hpp"

namespace quillet::cos {

namespace {

using filters::FilterPair;

Error decode_error(const filters::Error& e) { return Error::decode(e.message()); }

uint64_t capped(uint64_t limit) { return std::min(limit, kMaxStreamDecode); }

uint64_t minus_floor0(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// The common path of the converting decoders: empty chains copy the raw bytes
// within the limit, others run filters::decode with the limit per filter.
std::expected<Bytes, Error> run_converting(const Stream& stream, uint64_t limit, bool strict, bool outer_only) {
  auto chain = Stream::validated_filter_chain(stream.dict);
  if (!chain) return fail(decode_error(chain.error()));
  const ByteView raw = stream.data.bytes();
  if (chain->empty()) {
    if (raw.size() > limit) return fail(decode_error(filters::Error::limit_exceeded(limit)));
    return Bytes(raw);
  }
  std::span<const FilterPair> pairs(*chain);
  if (outer_only) pairs = pairs.first(1);
  auto out = filters::decode(pairs, raw, limit, strict, false);
  if (!out) return fail(decode_error(out.error().error));
  return std::move(out->data);
}

BudgetDecodeResult run_budget(const Stream& stream, uint64_t limit, bool strict) {
  limit = capped(limit);
  auto chain = Stream::validated_filter_chain(stream.dict);
  if (!chain) return std::unexpected(filters::DecodeFailure{std::move(chain.error()), 0});
  const ByteView raw = stream.data.bytes();
  if (chain->empty()) {
    if (raw.size() > limit) return std::unexpected(filters::DecodeFailure{filters::Error::limit_exceeded(limit), 0});
    return BudgetOutput{Bytes(raw), raw.size()};
  }
  auto out = filters::decode(*chain, raw, limit, strict, true);
  if (!out) return std::unexpected(std::move(out.error()));
  return BudgetOutput{std::move(out->data), out->produced};
}

}  // namespace

std::expected<Bytes, Error> Stream::decode() const { return run_converting(*this, kMaxStreamDecode, true, false); }

std::expected<Bytes, Error> Stream::decode_with_limit(uint64_t limit) const {
  return run_converting(*this, capped(limit), false, false);
}

std::expected<Bytes, Error> Stream::decode_outer_filter(uint64_t limit) const {
  return run_converting(*this, capped(limit), true, true);
}

BudgetDecodeResult Stream::decode_for_budget(uint64_t limit) const { return run_budget(*this, limit, false); }

BudgetDecodeResult Stream::decode_for_budget_strict(uint64_t limit) const { return run_budget(*this, limit, true); }

Stream Stream::new_flate(Dictionary dict, ByteView bytes) {
  dict.insert("Filter", Object::name("FlateDecode"));
  dict.remove("DecodeParms");
  return Stream(std::move(dict), filters::flate_encode(bytes));
}

// ---- DecodeBudget -----------------------------------------------------------

size_t ObjectIdHash::operator()(const ObjectId& id) const noexcept {
  return static_cast<size_t>(detail::keyed_mix((uint64_t(id.num) << 16) | id.gen, key0, key1));
}

ObjectIdHash::ObjectIdHash() {
  key0 = detail::random_u64();
  key1 = detail::random_u64();
}

DecodeBudget::DecodeBudget() : seen(16, ObjectIdHash()) {}

Result<Bytes> DecodeBudget::decode(const Stream& stream, uint64_t limit, Decoder decoder) {
  const uint64_t r = remaining;
  if (r == 0 && !stream.data.bytes().empty()) return fail(decode_error(filters::Error::limit_exceeded(this->limit)));
  if (limit < r) {
    auto out = (stream.*decoder)(limit);
    if (out) {
      remaining = minus_floor0(r, out->produced);
      return std::move(out->data);
    }
    const filters::Error& e = out.error().error;
    remaining = minus_floor0(r, e.kind() == filters::Error::Kind::LimitExceeded ? limit : out.error().produced);
    return fail(decode_error(e));
  }
  auto out = (stream.*decoder)(r);
  if (out) {
    remaining = minus_floor0(r, out->produced);
    return std::move(out->data);
  }
  const filters::Error& e = out.error().error;
  if (e.kind() == filters::Error::Kind::LimitExceeded) {
    remaining = 0;
    return fail(decode_error(filters::Error::limit_exceeded(this->limit)));
  }
  remaining = minus_floor0(r, out.error().produced);
  return fail(decode_error(e));
}

}  // namespace quillet::cos
