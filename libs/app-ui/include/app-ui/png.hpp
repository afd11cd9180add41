#pragma once
// PNG encoding of raw RGBA images and reading the system clipboard.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet::ui {

// 8-bit RGBA, no interlacing, no ancillary chunks.
std::expected<std::vector<uint8_t>, std::string> encode_png(uint64_t width, uint64_t height,
                                                            const std::vector<uint8_t>& rgba);

// Standard base64 with padding.
std::string base64(const std::vector<uint8_t>& bytes);

struct ClipboardImage {
  uint64_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
struct ClipboardText {
  std::string text;
};
struct ClipboardNothing {};
using ClipboardContent = std::variant<ClipboardImage, ClipboardText, ClipboardNothing>;

// An image (as PNG through xclip), else non-blank text, else nothing.
ClipboardContent read_clipboard();

}  // namespace quillet::ui
