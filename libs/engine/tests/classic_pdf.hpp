#pragma once
// Test files written by hand: numbered objects in PDF syntax behind a classic
// cross-reference table.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace classic_pdf {

struct Written {
  std::string bytes;
  uint64_t xref = 0;  // where the table starts, for an update that follows
};

// The objects in number order; `size` is the table's entry count and
// `trailer` the trailer dictionary's entries.
inline Written write(const std::map<uint32_t, std::string>& objects, uint32_t size, std::string_view trailer) {
  Written out{"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"};
  std::map<uint32_t, uint64_t> offsets;
  for (const auto& [num, body] : objects) {
    offsets[num] = out.bytes.size();
    out.bytes += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  out.xref = out.bytes.size();
  out.bytes += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", size);
  for (const auto& [num, at] : offsets) out.bytes += fmt::format("{:010} 00000 n\r\n", at);
  out.bytes += fmt::format("trailer\n<< {} >>\nstartxref\n{}\n%%EOF\n", trailer, out.xref);
  return out;
}

}  // namespace classic_pdf
