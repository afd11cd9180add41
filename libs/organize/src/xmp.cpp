// Text-level XMP editing: plain substring searches over the packet.

#include "organize/xmp.hpp"

#include <algorithm>
#include <charconv>

#include "cos/text.hpp"
#include "filters/chain.hpp"
#include "textutil/utf8.hpp"

namespace quillet::organize {
namespace {

constexpr std::string_view kNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kNsMeta = "adobe:ns:meta/";
constexpr std::string_view kPacketId = "W5M0MpCehiHzreSzNTczkc9d";

// The code point starting at i, or U+FFFD for a byte that starts none.
char32_t code_point_at(std::string_view s, size_t i, size_t* length = nullptr) {
  char32_t cp = 0;
  size_t maximal = 1;
  size_t n = textutil::utf8_sequence(s, i, cp, maximal);
  if (length) *length = n == 0 ? maximal : n;
  return n == 0 ? textutil::kReplacementChar : cp;
}

// The code point ending just before i (i > 0).
char32_t code_point_before(std::string_view s, size_t i, size_t* start = nullptr) {
  size_t j = i - 1;
  for (size_t back = 0; back < 3 && j > 0 && (static_cast<uint8_t>(s[j]) & 0xC0) == 0x80; ++back) --j;
  size_t length = 0;
  char32_t cp = code_point_at(s, j, &length);
  if (j + length != i) {
    j = i - 1;
    cp = textutil::kReplacementChar;
  }
  if (start) *start = j;
  return cp;
}

bool space_at(std::string_view s, size_t i, size_t* length = nullptr) {
  return i < s.size() && is_unicode_space(code_point_at(s, i, length));
}

// A name ends at a space, a slash or '>'.
bool name_boundary_at(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  if (s[i] == '/' || s[i] == '>') return true;
  return space_at(s, i);
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    size_t start = 0;
    if (!is_unicode_space(code_point_before(s, s.size(), &start))) break;
    s = s.substr(0, start);
  }
  return s;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

std::string element_text(const XmpProperty& property, std::string_view escaped) {
  std::string name(property.name);
  switch (property.kind) {
    case XmpKind::LangAlt:
      return "<" + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + std::string(escaped) +
             "</rdf:li></rdf:Alt></" + name + ">";
    case XmpKind::Seq:
      return "<" + name + "><rdf:Seq><rdf:li>" + std::string(escaped) + "</rdf:li></rdf:Seq></" + name + ">";
    case XmpKind::Text:
      break;
  }
  return "<" + name + ">" + std::string(escaped) + "</" + name + ">";
}

// A numeric character reference body ("#x41", "#65", with an optional plus
// before the digits), or nothing.
std::optional<char32_t> numeric_reference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  body.remove_prefix(1);
  int base = 10;
  if (body[0] == 'x' || body[0] == 'X') {
    base = 16;
    body.remove_prefix(1);
  }
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, base);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t length = 0;
  while (!text.empty() && is_unicode_space(code_point_at(text, 0, &length))) text.remove_prefix(length);
  return trim_end(text);
}

std::optional<XmpProperty> xmp_property_for_key(std::string_view key) {
  if (key == "Title") return XmpProperty{"dc:title", kNsDublinCore, XmpKind::LangAlt};
  if (key == "Author") return XmpProperty{"dc:creator", kNsDublinCore, XmpKind::Seq};
  if (key == "Subject") return XmpProperty{"dc:description", kNsDublinCore, XmpKind::LangAlt};
  if (key == "Creator") return XmpProperty{"xmp:CreatorTool", kNsXmpBasic, XmpKind::Text};
  if (key == "Keywords") return XmpProperty{"pdf:Keywords", kNsAdobePdf, XmpKind::Text};
  if (key == "Producer") return XmpProperty{"pdf:Producer", kNsAdobePdf, XmpKind::Text};
  return std::nullopt;
}

std::optional<MetadataPacket> metadata_packet(const cos::Document& doc) {
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return std::nullopt;
  cos::ObjectRef catalog_object = doc.get_object(root->as_reference()->num);
  const cos::Dictionary* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  if (!catalog) return std::nullopt;
  const cos::Object* metadata = catalog->get("Metadata");
  if (!metadata || !metadata->is_reference()) return std::nullopt;
  const cos::ObjectId id = *metadata->as_reference();
  cos::ObjectRef stream_object = doc.get_object(id.num);
  const cos::Stream* stream = stream_object ? stream_object->as_stream() : nullptr;
  if (!stream) return std::nullopt;
  auto decoded = stream->decode_for_budget_strict(kXmpDecodeLimit);
  if (!decoded || decoded->data.size() > kXmpDecodeLimit) return std::nullopt;
  if (!cos::is_valid_utf8(decoded->data)) return std::nullopt;
  return MetadataPacket{id, std::move(stream_object), std::move(decoded->data)};
}

void store_metadata_packet(cos::Document& doc, const MetadataPacket& packet, std::string_view text) {
  const cos::Stream* stream = packet.stream ? packet.stream->as_stream() : nullptr;
  cos::Dictionary dict = stream ? stream->dict : cos::Dictionary();
  for (std::string_view key : {"Filter", "DecodeParms", "DL", "Length"}) dict.remove(key);
  doc.set_object(packet.id.num, packet.id.gen, cos::Object(cos::Stream(std::move(dict), cos::Bytes(text))));
}

std::optional<XmpRange> xmp_find_element(std::string_view text, std::string_view name) {
  const std::string open = "<" + std::string(name);
  size_t from = 0;
  while (true) {
    size_t at = text.find(open, from);
    if (at == std::string_view::npos) return std::nullopt;
    if (!name_boundary_at(text, at + open.size())) {
      from = at + 1;
      continue;
    }
    size_t gt = text.find('>', at);
    if (gt == std::string_view::npos) return std::nullopt;
    if (text[gt - 1] == '/') return XmpRange{at, gt + 1};
    const std::string close = "</" + std::string(name) + ">";
    size_t end = text.find(close, gt);
    if (end == std::string_view::npos) return std::nullopt;
    return XmpRange{at, end + close.size()};
  }
}

std::optional<XmpAttribute> xmp_find_attribute(std::string_view text, std::string_view name) {
  if (name.empty()) return std::nullopt;
  // The last '<' and '>' before the scan position, kept as the scan moves on
  // so that many occurrences cost one pass.
  std::optional<size_t> last_lt, last_gt;
  size_t seen = 0;
  size_t from = 0;
  while (true) {
    size_t at = text.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + 1;
    for (; seen < at; ++seen) {
      if (text[seen] == '<') last_lt = seen;
      if (text[seen] == '>') last_gt = seen;
    }
    if (at == 0 || !is_unicode_space(code_point_before(text, at))) continue;
    if (!last_lt || (last_gt && *last_gt > *last_lt)) continue;
    size_t pos = at + name.size();
    size_t length = 0;
    while (space_at(text, pos, &length)) pos += length;
    if (pos >= text.size() || text[pos] != '=') continue;
    ++pos;
    while (space_at(text, pos, &length)) pos += length;
    if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) continue;
    const char quote = text[pos];
    size_t close = text.find(quote, pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return XmpAttribute{trim_end(text.substr(0, at)).size(), pos + 1, close, quote};
  }
}

std::vector<XmpListItem> xmp_list_items(std::string_view content) {
  std::vector<XmpListItem> items;
  constexpr std::string_view kOpen = "<rdf:li";
  constexpr std::string_view kClose = "</rdf:li>";
  size_t from = 0;
  while (true) {
    size_t at = content.find(kOpen, from);
    if (at == std::string_view::npos) break;
    if (!name_boundary_at(content, at + kOpen.size())) {
      from = at + 1;
      continue;
    }
    size_t gt = content.find('>', at);
    if (gt == std::string_view::npos) break;
    XmpListItem item;
    std::string_view tag = content.substr(at, gt - at);
    if (size_t lang = tag.find("xml:lang="); lang != std::string_view::npos) {
      size_t q = lang + 9;
      if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
        size_t end = tag.find(tag[q], q + 1);
        if (end != std::string_view::npos) item.lang = std::string(tag.substr(q + 1, end - q - 1));
      }
    }
    if (content[gt - 1] == '/') {
      items.push_back(std::move(item));
      from = gt + 1;
      continue;
    }
    size_t end = content.find(kClose, gt + 1);
    if (end == std::string_view::npos) break;
    item.value = std::string(content.substr(gt + 1, end - gt - 1));
    items.push_back(std::move(item));
    from = end;
  }
  return items;
}

std::optional<std::string> xmp_simple_text(std::string_view raw) {
  std::string_view trimmed = trim_unicode_space(raw);
  if (trimmed.find('<') != std::string_view::npos) return std::nullopt;
  return xmp_unescape(trimmed);
}

std::optional<std::string> xmp_read_property(std::string_view text, const XmpProperty& property) {
  std::optional<std::string> value;
  if (auto range = xmp_find_element(text, property.name)) {
    std::string_view element = text.substr(range->start, range->end - range->start);
    size_t gt = element.find('>');
    if (gt == std::string_view::npos || element[gt - 1] == '/') return std::nullopt;
    const std::string close = "</" + std::string(property.name) + ">";
    if (element.size() < gt + 1 + close.size() || !element.ends_with(close)) return std::nullopt;
    std::string_view content = element.substr(gt + 1, element.size() - close.size() - gt - 1);
    std::vector<XmpListItem> items = xmp_list_items(content);
    if (items.empty()) {
      value = xmp_simple_text(content);
    } else if (property.kind == XmpKind::LangAlt) {
      auto chosen = std::find_if(items.begin(), items.end(), [](const XmpListItem& item) {
        return item.lang && *item.lang == "x-default";
      });
      if (chosen == items.end()) chosen = items.begin();
      value = xmp_simple_text(chosen->value);
    } else {
      std::string joined;
      for (const XmpListItem& item : items) {
        std::optional<std::string> part = xmp_simple_text(item.value);
        if (!part || part->empty()) continue;
        if (!joined.empty()) joined += "; ";
        joined += *part;
      }
      value = std::move(joined);
    }
  } else if (auto attribute = xmp_find_attribute(text, property.name)) {
    value = xmp_unescape(
        trim_unicode_space(text.substr(attribute->value_start, attribute->value_end - attribute->value_start)));
  }
  if (!value || trim_unicode_space(*value).empty()) return std::nullopt;
  return value;
}

std::optional<std::string> xmp_read_simple(std::string_view text, std::string_view name) {
  for (char quote : {'"', '\''}) {
    const std::string needle = std::string(name) + "=" + quote;
    size_t at = text.find(needle);
    if (at == std::string_view::npos) continue;
    size_t start = at + needle.size();
    size_t end = text.find(quote, start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string value = xmp_unescape_basic(text.substr(start, end - start));
    if (value.empty()) return std::nullopt;
    return value;
  }
  const std::string open = "<" + std::string(name) + ">";
  size_t at = text.find(open);
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at + open.size();
  size_t end = text.find("</" + std::string(name) + ">", start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string value = xmp_unescape_basic(trim_unicode_space(text.substr(start, end - start)));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> xmp_set_property(std::string_view text, const XmpProperty& property,
                                            std::string_view value) {
  const std::string escaped = value.empty() ? std::string() : xmp_escape(value);
  const std::string element = value.empty() ? std::string() : element_text(property, escaped);
  if (auto range = xmp_find_element(text, property.name)) {
    std::string out(text.substr(0, range->start));
    out += element;
    out += text.substr(range->end);
    return out;
  }
  if (auto attribute = xmp_find_attribute(text, property.name)) {
    if (!value.empty() && property.kind == XmpKind::Text) {
      std::string replacement = escaped;
      if (attribute->quote == '\'') replace_all(replacement, "'", "&apos;");
      std::string out(text.substr(0, attribute->value_start));
      out += replacement;
      out += text.substr(attribute->value_end);
      return out;
    }
    std::string out(text.substr(0, attribute->start));
    out += text.substr(attribute->value_end + 1);
    if (value.empty()) return out;
    return xmp_insert_description(out, property.name, property.namespace_uri, element);
  }
  if (value.empty()) return std::nullopt;
  return xmp_insert_description(text, property.name, property.namespace_uri, element);
}

std::optional<std::string> xmp_insert_description(std::string_view text, std::string_view name,
                                                  std::string_view namespace_uri, std::string_view element) {
  size_t at = text.rfind("</rdf:RDF>");
  if (at == std::string_view::npos) return std::nullopt;
  std::string about;
  if (auto attribute = xmp_find_attribute(text, "rdf:about")) {
    about = std::string(text.substr(attribute->value_start, attribute->value_end - attribute->value_start));
    replace_all(about, "\"", "&quot;");
  }
  std::string_view prefix = name.substr(0, std::min(name.find(':'), name.size()));
  std::string out(text.substr(0, at));
  out += "<rdf:Description rdf:about=\"" + about + "\" xmlns:" + std::string(prefix) + "=\"" +
         std::string(namespace_uri) + "\">" + std::string(element) + "</rdf:Description>\n";
  out += text.substr(at);
  return out;
}

std::string xmp_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  textutil::for_each_code_point(text, [&](char32_t c, bool) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE ||
        c == 0xFFFF) {
      return;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        textutil::append_utf8(out, c);
    }
  });
  return out;
}

std::string xmp_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, amp - i);
    i = amp + 1;
    size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos || semi == amp + 1 || semi - amp > 12) {
      out += '&';
      continue;
    }
    std::string_view body = text.substr(amp + 1, semi - amp - 1);
    std::optional<char32_t> c;
    if (body == "lt") c = U'<';
    else if (body == "gt") c = U'>';
    else if (body == "quot") c = U'"';
    else if (body == "apos") c = U'\'';
    else if (body == "amp") c = U'&';
    else c = numeric_reference(body);
    if (!c) {
      out += '&';
      continue;
    }
    textutil::append_utf8(out, *c);
    i = semi + 1;
  }
  return out;
}

std::string xmp_unescape_basic(std::string_view text) {
  std::string out(text);
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&apos;", "'");
  replace_all(out, "&amp;", "&");
  return out;
}

std::string new_xmp_packet(std::string_view body) {
  std::string out;
  out += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"" + std::string(kPacketId) + "\"?>\n";
  out += "<x:xmpmeta xmlns:x=\"" + std::string(kNsMeta) + "\">\n";
  out += "<rdf:RDF xmlns:rdf=\"" + std::string(kNsRdf) + "\">\n";
  out += "<rdf:Description rdf:about=\"\"\n";
  out += "xmlns:dc=\"" + std::string(kNsDublinCore) + "\"\n";
  out += "xmlns:pdf=\"" + std::string(kNsAdobePdf) + "\"\n";
  out += "xmlns:pdfxid=\"" + std::string(kNsPdfxId) + "\">\n";
  out += body;
  out += "  </rdf:Description>\n";
  out += "</rdf:RDF>\n";
  out += "</x:xmpmeta>\n";
  out += "<?xpacket end=\"w\"?>";
  return out;
}

}  // namespace quillet::organize
