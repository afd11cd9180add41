#pragma once
// PDF text strings and dates.

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/object.hpp"

namespace quillet::cos {

// The UTF-8 text of a PDF text string (UTF-16BE or UTF-8 with a byte-order
// mark, bare UTF-8, else PDFDocEncoding). Never fails.
std::string decode_text_string(ByteView bytes);
// The payload of a String object holding the text: its own bytes when plain
// printable ASCII, else UTF-16BE with a byte-order mark. hex is always false.
String encode_text_string(std::string_view utf8);
// "D:YYYYMMDDHHmmSSZ" for Unix time in seconds, always UTC.
std::string pdf_date(int64_t seconds);

// Helpers shared by the text conversions.
void append_utf8(std::string& out, char32_t cp);
// Lossy UTF-8 decode into code points, one U+FFFD per maximal invalid subsequence.
std::u32string utf8_to_code_points(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
std::string lossy_utf8(std::string_view bytes);

}  // namespace quillet::cos
