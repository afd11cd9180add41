#pragma once
// Whether two objects read the same after writing: numbers of equal value (a
// whole real is written as an integer, infinity and NaN as 0) and strings of
// equal bytes (the writer picks hex or literal form by the bytes). Shared by
// the corpus test and the content fuzzer.

#include <cmath>
#include <optional>

#include "cos/object.hpp"

namespace quillet::content::roundtrip {

inline std::optional<double> written_number(const cos::Object& o) {
  if (auto i = o.as_integer()) return static_cast<double>(*i);
  if (auto r = o.as_real()) return std::isfinite(*r) ? *r : 0.0;
  return std::nullopt;
}

inline bool same_value(const cos::Object& a, const cos::Object& b);

inline bool same_dict(const cos::Dictionary& a, const cos::Dictionary& b) {
  if (a.len() != b.len()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same_value(i->second, j->second)) return false;
  }
  return true;
}

inline bool same_value(const cos::Object& a, const cos::Object& b) {
  if (auto x = written_number(a)) return written_number(b) == x;
  if (const cos::String* s = a.as_string()) return b.as_string() && b.as_string()->bytes == s->bytes;
  if (const cos::Array* x = a.as_array()) {
    const cos::Array* y = b.as_array();
    if (!y || x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); ++i) {
      if (!same_value((*x)[i], (*y)[i])) return false;
    }
    return true;
  }
  if (const cos::Dictionary* x = a.as_dict()) return b.as_dict() && same_dict(*x, *b.as_dict());
  return a == b;
}

}  // namespace quillet::content::roundtrip
