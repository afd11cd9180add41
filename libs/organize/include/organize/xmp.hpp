#pragma once
// The catalog's XMP packet as UTF-8 text: a property is found as an element
// or as an attribute by its qualified name, read, and replaced, removed or
// added as exactly that piece of text. Every other byte of the packet stays
// as it was; there is no XML parser and no reformatting. Nothing here reports
// an error: what cannot be read or changed gives nothing, and callers then
// leave the packet alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"

namespace quillet::organize {

// A packet decoding to more than this is never read or edited.
inline constexpr uint64_t kXmpDecodeLimit = 16777216;  // 16 MiB

inline constexpr std::string_view kNsDublinCore = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kNsXmpBasic = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kNsAdobePdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view kNsPdfxId = "http://www.npes.org/pdfx/ns/id/";

// How a property's value is structured.
enum class XmpKind : uint8_t {
  LangAlt,  // rdf:Alt with xml:lang items
  Seq,      // rdf:Seq
  Text,     // a simple value
};

struct XmpProperty {
  std::string_view name;  // qualified, as written in packets: dc:title
  std::string_view namespace_uri;
  XmpKind kind = XmpKind::Text;
};

// The XMP counterpart of a document-information key (Title, Author, Subject,
// Creator, Keywords, Producer), compared byte for byte.
std::optional<XmpProperty> xmp_property_for_key(std::string_view key);

struct MetadataPacket {
  cos::ObjectId id;       // the Metadata stream's object
  cos::ObjectRef stream;  // as loaded
  std::string text;       // decoded, valid UTF-8
};

// The catalog's packet: Root and Metadata must be references, the object a
// stream decoding within kXmpDecodeLimit to valid UTF-8.
std::optional<MetadataPacket> metadata_packet(const cos::Document& doc);
// Stores the text under the packet's id, unfiltered; the stream dictionary's
// other keys keep their places.
void store_metadata_packet(cos::Document& doc, const MetadataPacket& packet, std::string_view text);

// Byte range of one element, from its '<' to just past its end tag (or past
// the "/>" of an empty element).
struct XmpRange {
  size_t start = 0;
  size_t end = 0;
};

struct XmpAttribute {
  size_t start = 0;        // removal starts here: the whitespace before the name goes too
  size_t value_start = 0;  // just after the opening quote
  size_t value_end = 0;    // the closing quote
  char quote = '"';
};

struct XmpListItem {
  std::optional<std::string> lang;  // raw xml:lang, not unescaped
  std::string value;                // raw, still escaped
};

std::optional<XmpRange> xmp_find_element(std::string_view text, std::string_view name);
std::optional<XmpAttribute> xmp_find_attribute(std::string_view text, std::string_view name);
std::vector<XmpListItem> xmp_list_items(std::string_view content);
std::optional<std::string> xmp_simple_text(std::string_view raw);
// The value as document information shows it; never blank.
std::optional<std::string> xmp_read_property(std::string_view text, const XmpProperty& property);
// A simple property such as pdf:Trapped, as an attribute or a plain element.
std::optional<std::string> xmp_read_simple(std::string_view text, std::string_view name);
// The new packet text, or nothing when nothing changes. An empty value removes.
std::optional<std::string> xmp_set_property(std::string_view text, const XmpProperty& property,
                                            std::string_view value);
// Adds a new rdf:Description holding the element before the last </rdf:RDF>.
std::optional<std::string> xmp_insert_description(std::string_view text, std::string_view name,
                                                  std::string_view namespace_uri, std::string_view element);

std::string xmp_escape(std::string_view text);
std::string xmp_unescape(std::string_view text);
// The five named entities only, each as one pass.
std::string xmp_unescape_basic(std::string_view text);

// A whole new packet around the body (lines of three spaces, an element and a
// line feed).
std::string new_xmp_packet(std::string_view body);

// Unicode White_Space.
bool is_unicode_space(char32_t c);
// The text without Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace quillet::organize
