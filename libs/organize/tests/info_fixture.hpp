#pragma once
// Documents with an Info dictionary and an XMP packet, for the document
// information, identification and initial-view tests.

#include <optional>
#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "cos/text.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize::testing {

inline cos::Dictionary catalog_dict(const cos::Document& doc) { return object_dict(doc, root_num(doc)); }

inline void set_catalog(cos::Document& doc, cos::Dictionary catalog) {
  doc.set_object(root_num(doc), 0, cos::Object(std::move(catalog)));
}

inline void put_in_catalog(cos::Document& doc, std::string key, cos::Object value) {
  cos::Dictionary catalog = catalog_dict(doc);
  catalog.insert(std::move(key), std::move(value));
  set_catalog(doc, std::move(catalog));
}

// Gives the document an XMP packet (unfiltered unless flate is set).
inline uint32_t add_packet(cos::Document& doc, std::string_view text, bool flate = false) {
  cos::Dictionary dict;
  dict.insert("Type", cos::Object::name("Metadata"));
  dict.insert("Subtype", cos::Object::name("XML"));
  cos::Stream stream = flate ? cos::Stream::new_flate(dict, text) : cos::Stream(dict, cos::Bytes(text));
  const uint32_t num = doc.add_object(cos::Object(std::move(stream)));
  put_in_catalog(doc, "Metadata", cos::Object::reference(num, 0));
  return num;
}

inline std::string packet_text(const cos::Document& doc) {
  const cos::Dictionary catalog = catalog_dict(doc);
  const cos::Object* metadata = catalog.get("Metadata");
  if (!metadata) return "(none)";
  auto object = doc.get_object(metadata->as_reference()->num);
  auto decoded = object->as_stream()->decode();
  return decoded ? *decoded : "(undecodable)";
}

// A packet whose one description holds the given properties.
inline std::string packet_with(std::string_view body) {
  return std::string(
             "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
             "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
             "<rdf:Description rdf:about=\"uuid:1\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
             "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">") +
         std::string(body) + "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Makes Info an indirect dictionary holding the entries.
inline uint32_t add_info(cos::Document& doc, cos::Dictionary info) {
  const uint32_t num = doc.add_dictionary(std::move(info));
  doc.trailer.insert("Info", cos::Object::reference(num, 0));
  return num;
}

inline cos::Object text(std::string_view utf8) { return cos::Object(cos::encode_text_string(utf8)); }

inline cos::Dictionary info_dict(const cos::Document& doc) {
  const cos::Object* entry = doc.trailer.get("Info");
  if (!entry) return {};
  auto dict = doc.resolve_dictionary(*entry);
  return dict ? *dict : cos::Dictionary();
}

inline std::optional<std::string> info_string(const cos::Document& doc, std::string_view key) {
  const cos::Dictionary info = info_dict(doc);
  const cos::Object* value = info.get(key);
  if (!value || !value->as_string()) return std::nullopt;
  return cos::decode_text_string(value->as_string()->bytes);
}

}  // namespace quillet::organize::testing
