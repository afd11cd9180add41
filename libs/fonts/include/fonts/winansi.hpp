#pragma once
// Text in the standard fonts with WinAnsiEncoding: encoding, measuring,
// wrapping, literal strings, the message for characters they cannot draw,
// and text for the predefined Unicode CMaps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/standard.hpp"

namespace quillet::fonts {

enum class UnicodeCMapEncoding : uint8_t { Ucs2 = 0, Utf16 = 1, Utf8 = 2, Utf32 = 3 };

// Texts are UTF-8.
std::optional<uint8_t> winansi_byte(char32_t ch);
std::string encode_winansi(std::string_view text);
std::optional<char32_t> first_non_winansi(std::string_view text);
std::string undrawable_message(std::string_view place, char32_t ch);
double helvetica_width(std::string_view text, double size);
double standard_font_width(StandardFont font, std::string_view text, double size);
double estimated_text_width(std::string_view text, double size);
std::vector<std::string> wrap_lines(std::string_view text, double size, double max_width);
std::string literal_string(std::string_view bytes);
std::optional<UnicodeCMapEncoding> unicode_cmap_encoding(std::string_view name);
std::string encode_for_unicode_cmap(UnicodeCMapEncoding encoding, std::string_view text);

// True when Unicode assigns the code point (general category other than Cn).
bool is_assigned_char(char32_t cp);

}  // namespace quillet::fonts
