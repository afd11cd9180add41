#include "cos/object.hpp"
#include "filters/chain.hpp"

namespace quillet::cos {

std::optional<filters::FilterPair> filter_chain_next(std::span<const std::string_view> names,
                                                     std::span<const Dictionary* const> params, size_t& position) {
  while (position < names.size()) {
    const std::string_view name = names[position];
    const Dictionary* dict = position < params.size() ? params[position] : nullptr;
    ++position;
    // Decryption happens before the chain; a Crypt filter's parameters go with it.
    if (name == "Crypt") continue;
    return filters::FilterPair{filters::Filter::from_name(name), filters::FilterParams::read(dict)};
  }
  return std::nullopt;
}

}  // namespace quillet::cos
