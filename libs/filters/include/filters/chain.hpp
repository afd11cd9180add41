#pragma once
// The filter chain: up to eight filters run one after the other under an
// output limit, strictly or keeping damaged partial output.

#include <span>
#include <vector>

#include "filters/filter.hpp"

namespace quillet::filters {

inline constexpr size_t kMaxChainLength = 8;

using FilterPair = std::pair<Filter, FilterParams>;
using FilterChain = std::vector<FilterPair>;

struct DecodeOutcome {
  Bytes data;
  // Some filter met corrupt data and its partial output was used.
  bool damaged = false;
  // Bytes produced by the chain's codecs (before predictors), all filters summed.
  uint64_t produced = 0;
};

struct DecodeFailure {
  Error error;
  uint64_t produced = 0;
};

// Decodes `data` through `chain`. `limit` bounds each filter's output, or the
// sum of all outputs when `limit_covers_chain`; `strict` makes corrupt data
// fail instead of passing the partial output on. The input is only read.
std::expected<DecodeOutcome, DecodeFailure> decode(std::span<const FilterPair> chain, ByteView data, uint64_t limit,
                                                   bool strict, bool limit_covers_chain);

// decode() strictly, with the limit per filter.
std::expected<Bytes, Error> decode_strict(std::span<const FilterPair> chain, ByteView data, uint64_t limit);

// The predictor stage after a Flate or LZW codec: the codec's error, if any,
// wins over the predictor's, and its partial output still gets the predictor.
CodecResult run_stage(CodecResult codec_result, const FilterParams& params, std::string_view filter);

}  // namespace quillet::filters
