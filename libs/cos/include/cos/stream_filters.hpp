#pragma once
// A stream's filters as the filters library takes them: the /Filter names
// paired with the values read from their /DecodeParms dictionaries.

#include <optional>
#include <span>
#include <string_view>

#include "cos/object.hpp"
#include "filters/chain.hpp"

namespace quillet::cos {

// Reads /Predictor, /Colors, /BitsPerComponent, /Columns and /EarlyChange;
// a missing dictionary, key or non-integer value gives the default.
filters::FilterParams read_filter_params(const Dictionary* dict);

// One step over a stream's /Filter names and /DecodeParms dictionaries
// (nullptr where an entry is not a dictionary), paired by position from
// `position`, which it advances. Crypt filters are skipped with their
// parameters. Nothing once the names are used up.
std::optional<filters::FilterPair> filter_chain_next(std::span<const std::string_view> names,
                                                     std::span<const Dictionary* const> params, size_t& position);

}  // namespace quillet::cos
