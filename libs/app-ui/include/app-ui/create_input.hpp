#pragma once
// What an input file is, judged from its bytes and then its name: a PDF, an
// image that can become pages, or plain text. The bytes always win over the
// name, so a PNG called scan.txt is an image.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::ui::create {

enum class InputKind : uint8_t { Pdf, Image, Text };

// "%PDF-" must lie wholly within this many leading bytes.
inline constexpr size_t kPdfMarkerWindow = 1024;

// None when the input is none of the three.
std::optional<InputKind> classify_input(std::string_view name, std::string_view bytes);

}  // namespace quillet::ui::create
