#include "filters/chain.hpp"

#include <limits>

#include <fmt/format.h>

#include "filters/ascii85.hpp"
#include "filters/codec.hpp"
#include "filters/flate.hpp"
#include "filters/lzw.hpp"
#include "filters/predictor.hpp"
#include "filters/runlength.hpp"

namespace quillet::filters {

namespace {

std::unexpected<DecodeFailure> chain_fail(Error e, uint64_t produced) {
  return std::unexpected(DecodeFailure{std::move(e), produced});
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

size_t output_size(const CodecResult& r) { return r ? r->size() : r.error().partial.size(); }

}  // namespace

CodecResult run_stage(CodecResult codec_result, const FilterParams& params, std::string_view filter) {
  if (codec_result) return predictor::undo(params, std::move(*codec_result), filter);
  CodecFailure& failed = codec_result.error();
  auto predicted = predictor::undo(params, std::move(failed.partial), filter);
  // The codec's error is the one reported; its partial output still loses the predictor.
  Bytes partial = predicted ? std::move(*predicted) : std::move(predicted.error().partial);
  return codec_fail(std::move(partial), std::move(failed.error));
}

std::expected<DecodeOutcome, DecodeFailure> decode(std::span<const FilterPair> chain, ByteView data, uint64_t limit,
                                                   bool strict, bool limit_covers_chain) {
  if (chain.size() > kMaxChainLength)
    return chain_fail(Error::unsupported(fmt::format("a chain of {} filters", chain.size())), 0);
  for (const auto& [filter, params] : chain) {
    if (!filter.decodable()) return chain_fail(Error::unsupported(std::string(filter.name())), 0);
  }
  DecodeOutcome outcome;
  ByteView current = data;
  Bytes owned;  // the bytes `current` views once a filter has run
  for (const auto& [filter, params] : chain) {
    const uint64_t filter_limit = !limit_covers_chain ? limit
                                                      : (outcome.produced > limit ? 0 : limit - outcome.produced);
    CodecResult result;
    switch (filter.kind()) {
      case Filter::Kind::Flate:
        result = flate::decode(current, filter_limit);
        break;
      case Filter::Kind::Lzw:
        result = lzw::decode(current, filter_limit, params.early_change);
        break;
      case Filter::Kind::AsciiHex:
        result = ascii_hex_decode(current, filter_limit);
        break;
      case Filter::Kind::Ascii85:
        result = ascii85::decode(current, filter_limit);
        break;
      case Filter::Kind::RunLength:
        result = runlength::decode(current, filter_limit);
        break;
      default:
        break;  // refused above
    }
    outcome.produced = saturating_add(outcome.produced, output_size(result));
    if (filter.kind() == Filter::Kind::Flate || filter.kind() == Filter::Kind::Lzw) {
      result = run_stage(std::move(result), params, filter.name());
    }
    if (result) {
      owned = std::move(*result);
    } else {
      CodecFailure& failed = result.error();
      switch (failed.error.kind()) {
        case Error::Kind::LimitExceeded:
          return chain_fail(Error::limit_exceeded(limit), outcome.produced);
        case Error::Kind::Unsupported:
          return chain_fail(std::move(failed.error), outcome.produced);
        case Error::Kind::Corrupt:
          if (strict) return chain_fail(std::move(failed.error), outcome.produced);
          owned = std::move(failed.partial);
          outcome.damaged = true;
          break;
      }
    }
    current = owned;
  }
  outcome.data = chain.empty() ? Bytes(data) : std::move(owned);
  return outcome;
}

std::expected<Bytes, Error> decode_strict(std::span<const FilterPair> chain, ByteView data, uint64_t limit) {
  auto r = decode(chain, data, limit, true, false);
  if (!r) return std::unexpected(std::move(r.error().error));
  return std::move(r->data);
}

}  // namespace quillet::filters
