#pragma once

// Text in double quotes as a message shows what was typed: quotes and
// backslashes escaped, control characters spelt out.

#include <string>
#include <string_view>

#include "textutil/utf8.hpp"

namespace quillet::textutil {

inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for_each_code_point(text, [&](char32_t cp, bool) {
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (cp >= 0x10) out += kHex[(cp >> 4) & 0xf];
          out += kHex[cp & 0xf];
          out += '}';
        } else {
          append_utf8(out, cp);
        }
    }
  });
  return out + '"';
}

}  // namespace quillet::textutil
