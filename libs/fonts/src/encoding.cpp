#include "fonts/encoding.hpp"

#include <algorithm>

#include "cos/document.hpp"
#include "fonts/standard.hpp"
#include "utf.hpp"

namespace quillet::fonts {

namespace {

// A reference replaced by the object it names; anything else unchanged.
cos::ObjectRef follow(const cos::Document& doc, const cos::Object& value) {
  if (auto id = value.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const cos::Object>(value);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_scalar(uint32_t v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

// Appends the characters of one ligature component; false when it does not convert.
bool convert_component(std::string_view comp, std::string& out) {
  if (comp.empty()) return false;
  auto it = std::lower_bound(std::begin(GLYPH_NAMES), std::end(GLYPH_NAMES), comp,
                             [](const GlyphName& g, std::string_view n) { return g.name < n; });
  if (it != std::end(GLYPH_NAMES) && it->name == comp) {
    detail::append_utf8(out, it->value);
    return true;
  }
  if (comp.size() > 3 && comp.starts_with("uni") && (comp.size() - 3) % 4 == 0) {
    std::string chars;
    for (size_t i = 3; i < comp.size(); i += 4) {
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) {
        int d = hex_digit(comp[i + k]);
        if (d < 0) goto not_uni;
        v = v * 16 + static_cast<uint32_t>(d);
      }
      if (!is_scalar(v)) return false;
      detail::append_utf8(chars, v);
    }
    out += chars;
    return true;
  }
not_uni:
  if (comp.size() >= 5 && comp.size() <= 7 && comp[0] == 'u') {
    uint32_t v = 0;
    for (size_t i = 1; i < comp.size(); ++i) {
      int d = hex_digit(comp[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (!is_scalar(v)) return false;
    detail::append_utf8(out, v);
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> glyph_name_to_unicode(std::string_view name) {
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty()) return std::nullopt;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t us = name.find('_', start);
    std::string_view comp = name.substr(start, us == std::string_view::npos ? std::string_view::npos : us - start);
    if (!convert_component(comp, out)) return std::nullopt;
    if (us == std::string_view::npos) break;
    start = us + 1;
  }
  return out;
}

EncodingText simple_font_encoding(const cos::Document& doc, const cos::Dictionary& font) {
  EncodingText entries;
  cos::ObjectRef encoding;
  std::optional<std::string_view> encoding_name;
  if (const cos::Object* e = font.get("Encoding")) {
    encoding = follow(doc, *e);
    if (auto n = encoding->as_name()) {
      encoding_name = *n;
    } else if (const cos::Dictionary* d = encoding->as_dict()) {
      if (const cos::Object* base = d->get("BaseEncoding"))
        if (auto n = base->as_name()) encoding_name = *n;
    }
  }

  const char32_t* table = STANDARD_ENCODING;
  if (const cos::Object* bf = font.get("BaseFont")) {
    if (auto n = bf->as_name()) {
      auto cls = classify_standard_font(*n);
      if (cls.match != StandardFontMatch::None && (cls.font == kSymbol || cls.font == kZapfDingbats))
        table = nullptr;
    }
  }
  if (encoding_name) {
    if (*encoding_name == "WinAnsiEncoding") table = WIN_ANSI_ENCODING;
    else if (*encoding_name == "StandardEncoding") table = STANDARD_ENCODING;
    else if (*encoding_name == "MacRomanEncoding") table = MAC_ROMAN_ENCODING;
    else if (*encoding_name == "MacExpertEncoding") table = nullptr;
  }
  if (table) {
    for (uint32_t code = 0; code < 256; ++code)
      if (table[code] != 0) entries.emplace(code, detail::utf8_of(table[code]));
  }

  if (encoding && encoding->is_dict()) {
    if (const cos::Object* diffs = encoding->as_dict()->get("Differences")) {
      cos::ObjectRef followed = follow(doc, *diffs);
      if (const cos::Array* arr = followed->as_array()) {
        uint32_t code = 0;
        for (const cos::Object& el : *arr) {
          if (auto i = el.as_integer()) {
            code = *i < 0 ? 0 : (*i > 4294967295LL ? 4294967295u : static_cast<uint32_t>(*i));
          } else if (auto n = el.as_name()) {
            if (auto text = glyph_name_to_unicode(*n))
              entries[code] = std::move(*text);
            else
              entries.erase(code);
            if (code != 4294967295u) ++code;
          }
        }
      }
    }
  }
  return entries;
}

}  // namespace quillet::fonts
