// PDF/A and PDF/X identification, and reading output conditions.

#include "organize/identification.hpp"

#include <fmt/format.h>

#include "cos/text.hpp"
#include "filters/chain.hpp"
#include "organize/info.hpp"
#include "organize/xmp.hpp"

namespace quillet::organize {
namespace {

constexpr std::string_view kPdfaProperties[] = {"pdfaid:part", "pdfaid:conformance", "pdfaid:amd", "pdfaid:rev"};
constexpr std::string_view kPdfxProperties[] = {"pdfxid:GTS_PDFXVersion", "pdfxid:GTS_PDFXConformance"};
constexpr std::string_view kPdfxKeys[] = {"GTS_PDFXVersion", "GTS_PDFXConformance"};

bool is_trapped_text(std::string_view text) { return text == "True" || text == "False" || text == "Unknown"; }

// Trapped as Info holds it: a name or a string of exactly one of the three.
std::optional<std::string> info_trapped(const cos::Document& doc) {
  const cos::Object* entry = doc.trailer.get("Info");
  if (!entry) return std::nullopt;
  cos::ObjectRef info_object = doc.resolve(*entry);
  const cos::Dictionary* info = nullptr;
  if (entry->is_reference()) {
    info = info_object ? info_object->dict_or_stream_dict() : nullptr;
  } else {
    info = entry->as_dict();
  }
  if (!info) return std::nullopt;
  const cos::Object* value = info->get("Trapped");
  if (!value) return std::nullopt;
  cos::ObjectRef resolved = doc.resolve(*value);
  if (!resolved) return std::nullopt;
  std::string_view text;
  if (auto name = resolved->as_name()) {
    text = *name;
  } else if (const cos::String* s = resolved->as_string()) {
    text = s->bytes;
  } else {
    return std::nullopt;
  }
  if (!is_trapped_text(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::string_view standard_name(IdentificationStandard standard) {
  return standard == IdentificationStandard::PdfA ? "PDF/A" : "PDF/X";
}

Result<void> remove_identification(cos::Document& doc, IdentificationStandard standard) {
  bool removed = false;
  if (std::optional<MetadataPacket> packet = metadata_packet(doc)) {
    std::string text = packet->text;
    const bool pdfa = standard == IdentificationStandard::PdfA;
    const std::span<const std::string_view> properties =
        pdfa ? std::span<const std::string_view>(kPdfaProperties) : std::span<const std::string_view>(kPdfxProperties);
    for (std::string_view name : properties) {
      const XmpProperty property{name, "", XmpKind::Text};
      while (std::optional<std::string> next = xmp_set_property(text, property, "")) {
        text = std::move(*next);
        removed = true;
      }
    }
    if (removed) store_metadata_packet(doc, *packet, text);
  }
  if (standard == IdentificationStandard::PdfX) {
    for (std::string_view key : kPdfxKeys) {
      if (!info_value(doc, key)) continue;
      if (auto cleared = set_info_entry(doc, key, std::nullopt); !cleared) return cleared;
      removed = true;
    }
  }
  if (!removed) {
    return fail(Error::message(fmt::format("the document doesn't declare {}", standard_name(standard))));
  }
  return {};
}

bool OutputConditions::eq(const OutputConditions& other) const {
  return intents == other.intents && pdfx_version == other.pdfx_version &&
         pdfx_conformance == other.pdfx_conformance && trapped == other.trapped;
}

std::optional<std::string> pdfx_value(const cos::Document& doc, const std::optional<std::string>& packet,
                                      std::string_view key, std::string_view property) {
  if (std::optional<std::string> info = info_value(doc, key)) {
    std::string_view trimmed = trim_unicode_space(*info);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (packet) return xmp_read_simple(*packet, property);
  return std::nullopt;
}

OutputConditions output_conditions(const cos::Document& doc) {
  OutputConditions out;
  cos::Dictionary catalog;
  if (const cos::Object* root = doc.trailer.get("Root"); root && root->is_reference()) {
    cos::ObjectRef object = doc.get_object(root->as_reference()->num);
    if (const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr) catalog = *dict;
  }
  if (const cos::Object* intents = catalog.get("OutputIntents")) {
    out.intents_object = *intents;
    cos::ObjectRef array_object = doc.resolve(*intents);
    if (const cos::Array* array = array_object ? array_object->as_array() : nullptr) {
      for (const cos::Object& element : *array) {
        OutputIntentInfo info;
        cos::ObjectRef resolved = doc.resolve(element);
        if (const cos::Dictionary* intent = resolved ? resolved->dict_or_stream_dict() : nullptr) {
          if (const cos::Object* s = intent->get("S")) {
            if (auto name = s->as_name()) info.subtype = cos::Bytes(*name);
          }
          if (const cos::Object* id = intent->get("OutputConditionIdentifier")) {
            cos::ObjectRef text = doc.resolve(*id);
            if (const cos::String* str = text ? text->as_string() : nullptr) info.condition_identifier = str->bytes;
          }
          if (const cos::Object* profile = intent->get("DestOutputProfile")) {
            cos::ObjectRef stream_object = doc.resolve(*profile);
            if (const cos::Stream* stream = stream_object ? stream_object->as_stream() : nullptr) {
              auto decoded = stream->decode_for_budget_strict(kOutputConditionsDecodeLimit);
              info.profile = decoded ? std::move(decoded->data) : cos::Bytes(stream->data.bytes());
            }
          }
        }
        out.intents.push_back(std::move(info));
      }
    }
  }
  std::optional<std::string> packet;
  if (const cos::Object* metadata = catalog.get("Metadata")) {
    cos::ObjectRef stream_object = doc.resolve(*metadata);
    if (const cos::Stream* stream = stream_object ? stream_object->as_stream() : nullptr) {
      if (auto decoded = stream->decode_for_budget_strict(kOutputConditionsDecodeLimit)) {
        packet = cos::lossy_utf8(decoded->data);
      }
    }
  }
  out.has_metadata = packet.has_value();
  out.trapped = info_trapped(doc);
  if (!out.trapped && packet) {
    if (std::optional<std::string> trapped = xmp_read_simple(*packet, "pdf:Trapped");
        trapped && is_trapped_text(*trapped)) {
      out.trapped = std::move(trapped);
    }
  }
  out.pdfx_version = pdfx_value(doc, packet, "GTS_PDFXVersion", "pdfxid:GTS_PDFXVersion");
  out.pdfx_conformance = pdfx_value(doc, packet, "GTS_PDFXConformance", "pdfxid:GTS_PDFXConformance");
  return out;
}

std::string output_conditions_packet(const cos::Document& destination, const OutputConditions& conditions,
                                     std::string_view version) {
  std::string body;
  if (std::optional<std::string> title = info_value(destination, "Title")) {
    body += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmp_escape(*title) +
            "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (conditions.trapped) body += "   <pdf:Trapped>" + *conditions.trapped + "</pdf:Trapped>\n";
  body += "   <pdfxid:GTS_PDFXVersion>" + xmp_escape(version) + "</pdfxid:GTS_PDFXVersion>\n";
  if (conditions.pdfx_conformance) {
    body += "   <pdfxid:GTS_PDFXConformance>" + xmp_escape(*conditions.pdfx_conformance) +
            "</pdfxid:GTS_PDFXConformance>\n";
  }
  return new_xmp_packet(body);
}

}  // namespace quillet::organize
