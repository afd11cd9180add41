#include "fonts/encoding.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "builtin_encoding.hpp"
#include "cos/document.hpp"
#include "fonts/embedded_data.hpp"
#include "fonts/standard.hpp"
#include "glyph_list.hpp"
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
    bool hex = true;
    for (size_t i = 1; i < comp.size() && hex; ++i) {
      int d = hex_digit(comp[i]);
      hex = d >= 0;
      v = v * 16 + static_cast<uint32_t>(std::max(d, 0));
    }
    if (hex) {
      if (!is_scalar(v)) return false;
      detail::append_utf8(out, v);
      return true;
    }
  }
  // The rest of the Adobe Glyph List (Greek, symbols, other scripts).
  auto entry = std::lower_bound(std::begin(detail::GLYPH_LIST), std::end(detail::GLYPH_LIST), comp,
                                [](const detail::GlyphListEntry& g, std::string_view n) { return g.name < n; });
  if (entry != std::end(detail::GLYPH_LIST) && entry->name == comp) {
    out += entry->text;
    return true;
  }
  return false;
}

// The flags of a font descriptor; anything but a number in range counts as 0.
uint32_t descriptor_flags(const cos::Document& doc, const cos::Dictionary& fd) {
  const cos::Object* v = fd.get("Flags");
  if (!v) return 0;
  auto n = follow(doc, *v)->as_number();
  if (!n || std::isnan(*n)) return 0;
  const double t = std::trunc(*n);
  return t >= 0 && t < 4294967296.0 ? static_cast<uint32_t>(t) : 0;
}

constexpr uint32_t kSymbolicFlag = 0x4;

// The own encoding of the program a simple font embeds, when it has one; the
// first font file that decodes decides.
std::optional<detail::ProgramEncoding> embedded_encoding(const cos::Document& doc, const cos::Dictionary& font) {
  if (font.get_name("Subtype") == std::optional<cos::ByteView>("Type3")) return std::nullopt;
  const cos::Object* fd_value = font.get("FontDescriptor");
  if (!fd_value) return std::nullopt;
  cos::ObjectRef fd_object = follow(doc, *fd_value);
  const cos::Dictionary* fd = fd_object->dict_or_stream_dict();
  if (!fd) return std::nullopt;
  const bool symbolic = descriptor_flags(doc, *fd) & kSymbolicFlag;
  for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"}) {
    const cos::Object* value = fd->get(key);
    if (!value) continue;
    cos::ObjectRef file = follow(doc, *value);
    const cos::Stream* stream = file->as_stream();
    if (!stream) continue;
    auto data = stream->decode_with_limit(kEmbeddedProgramDecodeCap);
    if (!data || data->size() > kEmbeddedProgramDecodeCap) continue;
    return detail::program_encoding(*data, symbolic);
  }
  return std::nullopt;
}

// Names made of a prefix of letters and a number, such as bitmap fonts from
// TeX and other producers give their glyphs (/a65, /c033, /C2c), often name
// the glyph by its own code. Such a name gives the code's character (read as
// Unicode, which is Latin-1 below 256, as pdftotext and mutool read them)
// when every name of the Differences outside the glyph list follows one
// pattern: the same prefix, a number, and that number equal to the code the
// name is given to. Numbers that are not the codes (/g18 at 2, /B9 at 45) are
// most often glyph indexes, and give nothing. The numbers are decimal, or
// hexadecimal when one of them has a hex letter (/g1F, /C2c), as pdftotext
// decides; numbers of digits only that spell their codes in hexadecimal
// alone (/C20 at 32, /C41 at 65) are hexadecimal too. Control codes get no
// text.
EncodingText numbered_glyph_text(const std::map<uint32_t, std::string_view>& unknown) {
  EncodingText out;
  if (unknown.empty()) return out;
  auto letters = [](std::string_view n) {
    size_t k = 0;
    while (k < n.size() && ((n[k] >= 'A' && n[k] <= 'Z') || (n[k] >= 'a' && n[k] <= 'z'))) ++k;
    return k;
  };
  // The prefix: the leading letters of the name with the fewest, since hex
  // digits may be letters too (/Cff beside /C24).
  std::string_view prefix;
  bool first = true;
  for (const auto& [code, name] : unknown) {
    const std::string_view lead = name.substr(0, letters(name));
    if (first || lead.size() < prefix.size()) prefix = lead;
    first = false;
  }
  if (prefix.empty()) return out;
  bool hex_letter = false;
  for (const auto& [code, name] : unknown) {
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() - prefix.size() > 8) return out;
    for (char c : name.substr(prefix.size())) {
      if (hex_digit(c) < 0) return out;
      hex_letter = hex_letter || c > '9';
    }
  }
  auto spells_codes = [&](uint32_t base) {
    for (const auto& [code, name] : unknown) {
      uint64_t v = 0;
      for (char c : name.substr(prefix.size())) {
        const int d = hex_digit(c);
        if (d >= static_cast<int>(base)) return false;
        v = v * base + static_cast<uint64_t>(d);
      }
      if (v != code) return false;
    }
    return true;
  };
  if (!(!hex_letter && spells_codes(10)) && !spells_codes(16)) return out;
  for (const auto& [code, name] : unknown)
    if (is_scalar(code) && code >= 0x20 && !(code >= 0x7F && code <= 0x9F)) out.emplace(code, detail::utf8_of(code));
  return out;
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

  // A recognised encoding name decides the base table.
  const char32_t* table = nullptr;
  bool named = false;
  if (encoding_name) {
    named = true;
    if (*encoding_name == "WinAnsiEncoding")
      table = WIN_ANSI_ENCODING;
    else if (*encoding_name == "StandardEncoding")
      table = STANDARD_ENCODING;
    else if (*encoding_name == "MacRomanEncoding")
      table = MAC_ROMAN_ENCODING;
    else if (*encoding_name == "MacExpertEncoding")
      table = nullptr;
    else
      named = false;
  }
  // Otherwise the font's own encoding: that of its embedded program, else
  // that of the standard font it names (StandardEncoding for the Latin ones).
  if (!named) {
    table = STANDARD_ENCODING;
    if (const cos::Object* bf = font.get("BaseFont")) {
      if (auto n = bf->as_name()) {
        auto cls = classify_standard_font(*n);
        if (cls.match != StandardFontMatch::None && cls.font == kSymbol) table = SYMBOL_ENCODING;
        if (cls.match != StandardFontMatch::None && cls.font == kZapfDingbats) table = ZAPF_DINGBATS_ENCODING;
      }
    }
    if (auto own = embedded_encoding(doc, font)) {
      if (own->standard) {
        table = STANDARD_ENCODING;
      } else {
        table = nullptr;
        for (uint32_t code = 0; code < 256; ++code) {
          if (own->names[code].empty()) continue;
          if (auto text = glyph_name_to_unicode(own->names[code])) entries.emplace(code, std::move(*text));
        }
      }
    }
  }
  if (table) {
    for (uint32_t code = 0; code < 256; ++code)
      if (table[code] != 0) entries.emplace(code, detail::utf8_of(table[code]));
  }

  if (encoding && encoding->is_dict()) {
    if (const cos::Object* diffs = encoding->as_dict()->get("Differences")) {
      cos::ObjectRef followed = follow(doc, *diffs);
      if (const cos::Array* arr = followed->as_array()) {
        std::map<uint32_t, std::string_view> unknown;
        uint32_t code = 0;
        for (const cos::Object& el : *arr) {
          if (auto i = el.as_integer()) {
            code = *i < 0 ? 0 : (*i > 4294967295LL ? 4294967295u : static_cast<uint32_t>(*i));
          } else if (auto n = el.as_name()) {
            if (auto text = glyph_name_to_unicode(*n)) {
              entries[code] = std::move(*text);
              unknown.erase(code);
            } else {
              entries.erase(code);
              if (*n != ".notdef")
                unknown[code] = *n;
              else
                unknown.erase(code);
            }
            if (code != 4294967295u) ++code;
          }
        }
        for (const auto& [c, text] : numbered_glyph_text(unknown)) entries[c] = text;
      }
    }
  }
  return entries;
}

}  // namespace quillet::fonts
