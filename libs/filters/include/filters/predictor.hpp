#pragma once
// PNG (10 to 15) and TIFF (2) predictors, undone after Flate/LZW decoding
// and applied before encoding.

#include <string>

#include "filters/filter.hpp"

namespace quillet::filters::predictor {

struct RowGeometry {
  uint64_t bits_per_component = 0;
  uint64_t colors = 0;
  uint64_t bytes_per_pixel = 0;  // at least 1
  uint64_t row_bytes = 0;
  uint64_t samples_per_row = 0;
};

inline constexpr int64_t kNone = 1;
inline constexpr int64_t kTiff = 2;
inline constexpr int64_t kPngFirst = 10;
inline constexpr int64_t kPngLast = 15;
inline constexpr int64_t kMaxColors = 255;

// The row layout of the parameters, or the message saying which one is invalid.
std::expected<RowGeometry, std::string> geometry(const FilterParams& params);

// Removes the predictor from decoded bytes, in place. Errors are Corrupt
// under `filter` (the full name of the Flate or LZW filter).
CodecResult undo(const FilterParams& params, Bytes data, std::string_view filter);

// Applies the predictor before encoding; errors are Unsupported.
std::expected<Bytes, Error> apply(const FilterParams& params, ByteView data);

// Writes the PNG type byte and the row filtered with `type` (0..4) against
// `prev` (same length as `row`) into `out`, replacing its contents.
void png_filter_row(uint8_t type, ByteView row, ByteView prev, size_t bytes_per_pixel, Bytes& out);

}  // namespace quillet::filters::predictor
