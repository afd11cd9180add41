// The measurements of a document as a CSV file.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "cos/text.hpp"
#include "measure/measurements.hpp"
#include "textutil/white_space.hpp"

namespace quillet::measure {
namespace {

uint64_t plus_one(uint64_t n) { return n == UINT64_MAX ? n : n + 1; }

// Text a spreadsheet would read as a formula, or a field starting with a
// tab or carriage return, which some programs strip before reading it.
bool needs_formula_guard(std::string_view text) {
  if (!text.empty() && (text.front() == '\t' || text.front() == '\r')) return true;
  for (const char32_t c : cos::utf8_to_code_points(text)) {
    if (textutil::is_white_space(c)) continue;
    return c == U'=' || c == U'+' || c == U'-' || c == U'@';
  }
  return false;
}

}  // namespace

std::string csv_text_field(std::string_view text) {
  std::string out = "\"";
  if (needs_formula_guard(text)) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string measurements_csv(const std::vector<Measurement>& measurements) {
  std::string out(kCsvHeader);
  for (const Measurement& m : measurements) {
    out += fmt::format("{},{},{},{},{},{},{},{}\r\n", plus_one(m.page), plus_one(m.index), kind_word(m.value.kind),
                       positional_number(m.value.value), csv_text_field(m.value.unit), csv_text_field(m.label),
                       csv_text_field(m.author), csv_text_field(m.scale.ratio));
  }
  return out;
}

}  // namespace quillet::measure
