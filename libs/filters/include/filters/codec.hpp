#pragma once
// ASCIIHex and the encoder for any filter kind.

#include "filters/filter.hpp"

namespace quillet::filters {

// Bytes per encoded ASCIIHex line (64 digits).
inline constexpr size_t kAsciiHexLineBytes = 32;

CodecResult ascii_hex_decode(ByteView data, uint64_t limit);
// Upper-case digit pairs, 64 digits a line, closed by ">".
Bytes ascii_hex_encode(ByteView data);

// Encodes with one filter: Flate and LZW apply the predictor of `params`
// first; kinds this library cannot encode fail with Unsupported.
std::expected<Bytes, Error> encode(const Filter& filter, const FilterParams& params, ByteView data);

}  // namespace quillet::filters
