#include "text.hpp"

#include <optional>

#include "textutil/utf8.hpp"

namespace quillet::app {
namespace {

// Decodes the character at `pos` and advances past it; nothing (pos kept)
// when the bytes there are not well-formed UTF-8.
std::optional<char32_t> decode(std::string_view s, std::size_t& pos) {
  char32_t cp;
  std::size_t maximal;
  const std::size_t length = quillet::textutil::utf8_sequence(s, pos, cp, maximal);
  if (length == 0) return std::nullopt;
  pos += length;
  return cp;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!decode(text, pos)) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = decode(text, pos);
    if (!c) {
      ++pos;  // keep going; invalid bytes count as content
    } else if (is_white_space(*c)) {
      continue;
    }
    if (begin == text.size()) begin = start;
    end = pos;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::size_t char_offset(std::string_view text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == index) return i;
    ++seen;
  }
  return std::string_view::npos;
}

}  // namespace quillet::app
