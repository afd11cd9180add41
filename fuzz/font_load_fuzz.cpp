// Font loading fuzzer: the input holds a font dictionary in PDF syntax and up
// to four streams (ToUnicode or encoding CMaps, embedded font programs, ...),
// separated by lines "%%". The streams become objects 3 to 6 of a new
// document, each optionally led by its own dictionary ("<< /Filter ... >>"),
// and the dictionary object 7, so the font can refer to them and to itself.
// The loaded font then splits, measures, decodes and re-encodes the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "fonts/pdf_font.hpp"

using namespace quillet;

namespace {

std::vector<std::string_view> split_parts(std::string_view data) {
  std::vector<std::string_view> parts;
  constexpr std::string_view kSeparator = "\n%%\n";
  while (parts.size() < 4) {
    size_t p = data.find(kSeparator);
    if (p == std::string_view::npos) break;
    parts.push_back(data.substr(0, p));
    data.remove_prefix(p + kSeparator.size());
  }
  parts.push_back(data);
  return parts;
}

cos::Object stream_object(std::string_view part) {
  cos::Dictionary dict;
  if (part.starts_with("<<")) {
    cos::Parser parser(part);
    if (auto parsed = parser.parse_object(0); parsed && parsed->is_dict()) {
      dict = *parsed->as_dict();
      part.remove_prefix(std::min(parser.pos, part.size()));
      if (part.starts_with("\n")) part.remove_prefix(1);
    }
  }
  return cos::Object(cos::Stream(std::move(dict), cos::Bytes(part)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::string_view> parts = split_parts(data);

  cos::Document doc;  // objects 1 and 2: page tree and catalog
  for (size_t i = 1; i <= 4; ++i) doc.add_object(i < parts.size() ? stream_object(parts[i]) : cos::Object());
  cos::Parser parser(parts[0]);
  auto font_object = parser.parse_object(0);
  if (!font_object || !font_object->is_dict()) return 0;
  const uint32_t font_number = doc.add_object(*font_object);
  if (font_number != 7) std::abort();

  const fonts::PdfFont font = fonts::PdfFont::load(doc, *font_object->as_dict());

  const std::string_view shown = parts.back().substr(0, 4096);
  const auto codes = font.split_codes(shown);
  uint64_t taken = 0;
  for (const auto& code : codes) {
    if (code.bytes == 0) std::abort();
    taken += code.bytes;
    (void)font.glyph_width(code.value);
  }
  if (taken != shown.size()) std::abort();
  const std::string text = font.decode_codes(shown);
  (void)font.encode_text(text.substr(0, 256));
  for (const auto& [ch, code] : font.reverse)
    if (!font.maps_code_to_char(code, ch)) std::abort();
  return 0;
}
