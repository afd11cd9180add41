#pragma once
// Embedding a whole TrueType or OpenType program as a Type0 font: descendant
// CIDFont, descriptor, font file, generated CMaps (QLGlyphs, QLUnicode) and
// widths, entered in a caller's font resource dictionary as QLFull<n>. An
// equal font already entered is reused, and so is an equal font file.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::fonts {

struct FullFontMatcher;

// One glyph the embedded font addresses; the mapping at index i gets the code
// (and CID) i + 1.
struct GlyphMapping {
  std::string text;  // UTF-8, what the glyph stands for; may be empty
  uint32_t glyph = 0;
  friend bool operator==(const GlyphMapping&, const GlyphMapping&) = default;
};

inline constexpr size_t kMaxGlyphMappingCount = 65534;
inline constexpr size_t kMaxMappingTextBytes = 4096;
inline constexpr uint32_t kGlyphIdLimit = 65536;
inline constexpr double kMaxEmbeddedWidth = 16000;
inline constexpr size_t kMaxPdfFontNameBytes = 128;
inline constexpr size_t kCMapBlockEntries = 100;
inline constexpr size_t kMaxReuseCandidates = 256;
inline constexpr size_t kMaxScannedObjects = 8192;
inline constexpr std::string_view kEmbeddedResourcePrefix = "QLFull";

// Embeds the program for every character of its Unicode map; the resource
// name, or a message.
std::expected<std::string, std::string> embed_font(cos::Document& doc, cos::Dictionary& font_resources,
                                                   std::string_view program, std::string_view family);

// Embeds the program for the given glyph mappings; text drawn with the font
// uses two-byte codes, code i + 1 drawing the glyph of mapping i.
std::expected<std::string, std::string> embed_cid_font(cos::Document& doc, cos::Dictionary& font_resources,
                                                       std::string_view program, std::string_view family,
                                                       std::span<const GlyphMapping> mappings);

// One mapping per entry of the program's Unicode map with a glyph other than
// 0 and a Unicode scalar value, in ascending character order.
std::vector<GlyphMapping> char_mappings(std::string_view program);

// The family name with every character other than ASCII letters, digits,
// hyphen and underscore dropped.
std::string pdf_font_name(std::string_view family);

// The key of an equal font already entered under a QLFull name, or none.
std::optional<std::string> find_embedded_font(const cos::Document& doc, const cos::Dictionary& font_resources,
                                              FullFontMatcher& matcher, std::string_view pdf_name,
                                              std::string_view glyph_map, std::string_view to_unicode);

// A stream already in the document that holds the same whole program.
std::optional<cos::ObjectId> find_font_file(const cos::Document& doc, const cos::Dictionary& font_resources,
                                            FullFontMatcher& matcher);

// Adds the Flate-compressed font file stream (marked QLFullFont).
cos::ObjectId add_font_file(cos::Document& doc, std::string_view program, bool cff);

// Adds a stream with an empty dictionary holding the bytes uncompressed.
cos::ObjectId add_raw_stream(cos::Document& doc, std::string bytes);

// Whether the object (a reference is followed) is a stream decoding to
// exactly the bytes.
bool stream_equals(const cos::Document& doc, const cos::Object& object, std::string_view bytes);

}  // namespace quillet::fonts
