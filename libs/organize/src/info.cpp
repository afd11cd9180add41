// Document information: the Info dictionary with its XMP counterparts.

#include "organize/info.hpp"

#include <array>

#include <fmt/format.h>

#include "cos/text.hpp"
#include "organize/xmp.hpp"
#include "textutil/utf8.hpp"

namespace quillet::organize {
namespace {

constexpr std::array<std::string_view, 9> kStandardKeys = {
    "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate", "Trapped"};

// The Info dictionary and the object that holds it.
struct InfoView {
  cos::ObjectRef holder;
  const cos::Dictionary* dict = nullptr;
};

InfoView locate_info(const cos::Document& doc) {
  const cos::Object* entry = doc.trailer.get("Info");
  if (!entry) return {};
  if (auto id = entry->as_reference()) {
    cos::ObjectRef object = doc.get_object(id->num);
    const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr;
    if (!dict) return {};
    return {std::move(object), dict};
  }
  if (const cos::Dictionary* dict = entry->as_dict()) return {nullptr, dict};
  return {};
}

// The decoded text of a string value (references followed), or nothing.
std::optional<std::string> text_value(const cos::Document& doc, const cos::Object& value) {
  cos::ObjectRef resolved = doc.resolve(value);
  const cos::String* s = resolved ? resolved->as_string() : nullptr;
  if (!s) return std::nullopt;
  return cos::decode_text_string(s->bytes);
}

// A character as a character literal with debug escapes: '\t', '\u{a0}', ' '.
std::string char_literal(char32_t c) {
  std::string out = "'";
  switch (c) {
    case U'\t':
      out += "\\t";
      break;
    case U'\n':
      out += "\\n";
      break;
    case U'\r':
      out += "\\r";
      break;
    case U'\0':
      out += "\\0";
      break;
    default:
      if (c == U' ' || (c > 0x20 && c < 0x7F)) {
        textutil::append_utf8(out, c);
      } else {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
      }
  }
  out += "'";
  return out;
}

bool forbidden_in_name(char32_t c) {
  if (is_unicode_space(c)) return true;
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%': case '#':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_standard_info_key(std::string_view key) {
  for (std::string_view standard : kStandardKeys) {
    if (key == standard) return true;
  }
  return false;
}

std::optional<std::string> info_value(const cos::Document& doc, std::string_view key) {
  InfoView info = locate_info(doc);
  if (info.dict) {
    if (const cos::Object* value = info.dict->get(key)) {
      std::optional<std::string> text = text_value(doc, *value);
      if (text && !trim_unicode_space(*text).empty()) return text;
    }
  }
  std::optional<XmpProperty> property = xmp_property_for_key(key);
  if (!property) return std::nullopt;
  std::optional<MetadataPacket> packet = metadata_packet(doc);
  if (!packet) return std::nullopt;
  return xmp_read_property(packet->text, *property);
}

Result<void> set_info_value(cos::Document& doc, std::string_view key, std::string_view value) {
  if (!is_standard_info_key(key)) {
    if (auto checked = check_custom_property_name(key); !checked) return checked;
  }
  const std::string_view trimmed = trim_unicode_space(value);
  std::optional<cos::Object> entry;
  if (!trimmed.empty()) entry = cos::Object(cos::encode_text_string(trimmed));
  if (auto stored = set_info_entry(doc, key, std::move(entry)); !stored) return stored;
  if (std::optional<XmpProperty> property = xmp_property_for_key(key)) {
    if (std::optional<MetadataPacket> packet = metadata_packet(doc)) {
      if (std::optional<std::string> text = xmp_set_property(packet->text, *property, trimmed)) {
        store_metadata_packet(doc, *packet, *text);
      }
    }
  }
  return {};
}

Result<void> set_info_entry(cos::Document& doc, std::string_view key, std::optional<cos::Object> value) {
  const cos::Object* entry = doc.trailer.get("Info");
  if (entry && entry->is_reference()) {
    const cos::ObjectId id = *entry->as_reference();
    cos::ObjectRef object = doc.get_object(id.num);
    if (object && object->dict_or_stream_dict()) {
      cos::Object copy = *object;
      cos::Dictionary* dict = copy.dict_or_stream_dict();
      if (!dict) return fail(Error::not_dictionary(id));
      if (value) {
        dict->insert(cos::Bytes(key), std::move(*value));
      } else {
        dict->remove(key);
      }
      doc.set_object(id.num, id.gen, std::move(copy));
      return {};
    }
  }
  cos::Dictionary dict;
  if (entry && entry->as_dict()) dict = *entry->as_dict();
  if (value) {
    dict.insert(cos::Bytes(key), std::move(*value));
  } else if (!dict.remove(key)) {
    return {};
  }
  const uint32_t num = doc.add_dictionary(std::move(dict));
  doc.trailer.insert("Info", cos::Object::reference(num, 0));
  return {};
}

std::vector<CustomProperty> custom_properties(const cos::Document& doc) {
  std::vector<CustomProperty> out;
  InfoView info = locate_info(doc);
  if (!info.dict) return out;
  for (const auto& [key, value] : *info.dict) {
    if (out.size() >= kMaxCustomProperties) break;
    if (is_standard_info_key(key)) continue;
    std::optional<std::string> text = text_value(doc, value);
    if (!text) continue;
    std::string_view trimmed = trim_unicode_space(*text);
    if (trimmed.empty()) continue;
    out.push_back(CustomProperty{cos::lossy_utf8(key), std::string(trimmed)});
  }
  return out;
}

Result<void> check_custom_property_name(std::string_view name) {
  if (name.empty()) return fail(Error::message("a custom property needs a name"));
  if (is_standard_info_key(name)) {
    return fail(Error::message(fmt::format("{} is a standard document property, not a custom one", name)));
  }
  if (name.size() > kMaxCustomPropertyNameBytes) {
    return fail(
        Error::message(fmt::format("a custom property name is at most {} bytes", kMaxCustomPropertyNameBytes)));
  }
  std::optional<char32_t> bad;
  textutil::for_each_code_point(name, [&](char32_t c, bool) {
    if (!bad && forbidden_in_name(c)) bad = c;
  });
  if (bad) return fail(Error::message(fmt::format("a custom property name can't contain {}", char_literal(*bad))));
  return {};
}

bool info_has_key(const cos::Document& doc, std::string_view key) {
  InfoView info = locate_info(doc);
  return info.dict && info.dict->contains(key);
}

}  // namespace quillet::organize
