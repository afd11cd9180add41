#pragma once
// Hex helpers for the crypt tests.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "crypt/security.hpp"

namespace quillet::crypt {
inline void PrintTo(const Error& e, std::ostream* os) { *os << e.message(); }
}  // namespace quillet::crypt

namespace quillet::crypt::test {

// The error of a result, none on success.
template <class T>
std::optional<Error> error_of(const Result<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

inline std::string unhex(std::string_view hex) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  return out;
}

inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace quillet::crypt::test
