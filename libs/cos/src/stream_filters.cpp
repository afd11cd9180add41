// A stream's filter chain read from its dictionary: the /Filter names, their
// /DecodeParms values, and the check the strict decoders make first.

#include <algorithm>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "cos/stream_filters.hpp"

namespace quillet::cos {

using Chain = Stream::FilterChain;

filters::FilterParams read_filter_params(const Dictionary* dict) {
  filters::FilterParams p;
  if (!dict) return p;
  p.predictor = dict->get_integer("Predictor").value_or(p.predictor);
  p.colors = dict->get_integer("Colors").value_or(p.colors);
  p.bits_per_component = dict->get_integer("BitsPerComponent").value_or(p.bits_per_component);
  p.columns = dict->get_integer("Columns").value_or(p.columns);
  p.early_change = dict->get_integer("EarlyChange").value_or(p.early_change);
  return p;
}

std::optional<filters::FilterPair> filter_chain_next(std::span<const std::string_view> names,
                                                     std::span<const Dictionary* const> params, size_t& position) {
  while (position < names.size()) {
    const std::string_view name = names[position];
    const Dictionary* dict = position < params.size() ? params[position] : nullptr;
    ++position;
    // Decryption happens before the chain; a Crypt filter's parameters go with it.
    if (name == "Crypt") continue;
    return filters::FilterPair{filters::Filter::from_name(name), read_filter_params(dict)};
  }
  return std::nullopt;
}

Chain Stream::filter_chain(const Dictionary& dict) {
  std::vector<std::string_view> names;
  if (const Object* filter = dict.get("Filter")) {
    if (auto name = filter->as_name()) {
      names.push_back(*name);
    } else if (const Array* array = filter->as_array()) {
      for (const Object& element : *array) {
        if (auto n = element.as_name()) names.push_back(*n);
      }
    }
  }
  std::vector<const Dictionary*> params;
  if (const Object* parms = dict.get("DecodeParms")) {
    if (const Dictionary* d = parms->as_dict()) {
      params.push_back(d);
    } else if (const Array* array = parms->as_array()) {
      params.reserve(array->size());
      for (const Object& element : *array) {
        // A stream standing in for parameters lends its dictionary; references stay unresolved.
        if (const Dictionary* d = element.as_dict()) {
          params.push_back(d);
        } else if (const Stream* s = element.as_stream()) {
          params.push_back(&s->dict);
        } else {
          params.push_back(nullptr);
        }
      }
    }
  }
  Chain chain;
  size_t position = 0;
  while (auto pair = filter_chain_next(names, params, position)) chain.push_back(std::move(*pair));
  return chain;
}

std::expected<Chain, filters::Error> Stream::validated_filter_chain(const Dictionary& dict) {
  if (const Object* filter = dict.get("Filter")) {
    bool ok = filter->is_null() || filter->is_name();
    if (const Array* array = filter->as_array()) {
      ok = std::all_of(array->begin(), array->end(), [](const Object& o) { return o.is_name(); });
    }
    if (!ok) return std::unexpected(filters::Error::unsupported("/Filter is not a name or an array of names"));
  }
  return filter_chain(dict);
}

}  // namespace quillet::cos
