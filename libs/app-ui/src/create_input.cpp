#include "app-ui/create_input.hpp"

#include <array>
#include <cstdint>

namespace quillet::ui::create {

namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

using namespace std::string_view_literals;

bool is_image(std::string_view b) {
  if (b.size() < 2) return false;
  if (starts_with(b, "\xFF\xD8"sv)) return true;           // JPEG
  if (starts_with(b, "\x89PNG\r\n\x1A\n"sv)) return true;  // PNG
  for (std::string_view tiff : {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv}) {
    if (starts_with(b, tiff)) return true;  // TIFF, BigTIFF
  }
  if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return true;
  if (starts_with(b, "\0\0\0\x0CjP  \r\n\x87\n"sv)) return true;  // JPEG 2000 file
  if (starts_with(b, "\xFF\x4F\xFF\x51"sv)) return true;          // JPEG 2000 codestream
  if (b.size() >= 18 && starts_with(b, "BM"sv)) {
    uint32_t dib = 0;
    for (int k = 0; k < 4; ++k) dib |= uint32_t(static_cast<uint8_t>(b[14 + k])) << (8 * k);
    for (uint32_t known : {12u, 40u, 52u, 56u, 108u, 124u}) {
      if (dib == known) return true;
    }
  }
  return false;
}

bool ends_with_ascii_lower(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<InputKind> classify_input(std::string_view name, std::string_view bytes) {
  // The marker may follow junk, but must end within the window.
  if (bytes.substr(0, kPdfMarkerWindow).find("%PDF-") != std::string_view::npos) return InputKind::Pdf;
  if (is_image(bytes)) return InputKind::Image;
  if (ends_with_ascii_lower(name, ".txt") || ends_with_ascii_lower(name, ".text")) return InputKind::Text;
  return std::nullopt;
}

}  // namespace quillet::ui::create
