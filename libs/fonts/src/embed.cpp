// Embedding whole font programs as Type0 fonts.

#include "fonts/embed.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/embeddable.hpp"
#include "fonts/markers.hpp"
#include "fonts/program.hpp"

namespace quillet::fonts {

namespace {

using cos::Dictionary;
using cos::Object;

constexpr std::string_view kCMapTrailer =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

std::string cmap_header(std::string_view name, int type) {
  return fmt::format(
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CMapName /{} def\n"
      "/CMapType {} def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n",
      name, type);
}

void append_utf16_hex(std::string& out, std::string_view utf8) {
  for (char32_t ch : cos::utf8_to_code_points(utf8)) {
    if (ch >= 0x10000) {
      const char32_t v = ch - 0x10000;
      fmt::format_to(std::back_inserter(out), "{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
      fmt::format_to(std::back_inserter(out), "{:04X}", static_cast<uint32_t>(ch));
    }
  }
}

Object reference(cos::ObjectId id) { return Object(id); }
Object reference(uint32_t num) { return Object::reference(num, 0); }

std::unexpected<std::string> failure(std::string_view message) { return std::unexpected(std::string(message)); }

// Candidate entries of the caller's dictionary for reuse, in order.
template <class Fn>
void for_each_candidate(const Dictionary& font_resources, Fn&& fn) {
  size_t examined = 0;
  for (const auto& [key, value] : font_resources) {
    if (key.size() < kEmbeddedResourcePrefix.size() || !key.starts_with(kEmbeddedResourcePrefix)) continue;
    if (examined++ == kMaxReuseCandidates) break;
    if (fn(key, value)) break;
  }
}

}  // namespace

std::string pdf_font_name(std::string_view family) {
  std::string out;
  for (char c : family) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    if (keep) out += c;
  }
  return out;
}

std::vector<GlyphMapping> char_mappings(std::string_view program) {
  std::vector<GlyphMapping> out;
  auto parsed = FontProgram::parse(program, FontProgram::Accept::SingleFont);
  if (!parsed) return out;
  auto cursor = parsed->unicode_mappings();
  while (auto m = cursor.next()) {
    if (m->glyph == 0 || m->ch > 0x10FFFF || (m->ch >= 0xD800 && m->ch <= 0xDFFF)) continue;
    std::string text;
    cos::append_utf8(text, m->ch);
    out.push_back(GlyphMapping{std::move(text), m->glyph});
  }
  return out;
}

bool stream_equals(const cos::Document& doc, const Object& object, std::string_view bytes) {
  auto target = doc.resolve(object);
  const cos::Stream* stream = target->as_stream();
  if (!stream) return false;
  auto data = stream->decode_with_limit(bytes.size());
  return data && *data == bytes;
}

cos::ObjectId add_raw_stream(cos::Document& doc, std::string bytes) {
  return cos::ObjectId{doc.add_object(Object(cos::Stream(Dictionary(), std::move(bytes)))), 0};
}

cos::ObjectId add_font_file(cos::Document& doc, std::string_view program, bool cff) {
  Dictionary dict;
  dict.insert("Length1", Object::integer(static_cast<int64_t>(program.size())));
  if (cff) dict.insert("Subtype", Object::name("OpenType"));
  dict.insert(std::string(kFullFontKey), Object::boolean(true));
  return cos::ObjectId{doc.add_object(Object(cos::Stream::new_flate(std::move(dict), program))), 0};
}

std::optional<std::string> find_embedded_font(const cos::Document& doc, const Dictionary& font_resources,
                                              FullFontMatcher& matcher, std::string_view pdf_name,
                                              std::string_view glyph_map, std::string_view to_unicode) {
  std::optional<std::string> found;
  for_each_candidate(font_resources, [&](const std::string& key, const Object& value) {
    auto parts = embedded_font_parts(doc, key, value);
    if (!parts) return false;
    const Object* map = parts->descendant.get("CIDToGIDMap");
    if (!map) map = parts->font.get("Encoding");
    const Object* base_font = parts->font.get("BaseFont");
    const Object* unicode = parts->font.get("ToUnicode");
    if (!base_font || !base_font->is_name(pdf_name)) return false;
    if (!unicode || !stream_equals(doc, *unicode, to_unicode)) return false;
    if (!map || !stream_equals(doc, *map, glyph_map)) return false;
    if (!matcher.matches(doc, parts->font_file, *doc.get_object(parts->font_file.num))) return false;
    found = key;
    return true;
  });
  return found;
}

std::optional<cos::ObjectId> find_font_file(const cos::Document& doc, const Dictionary& font_resources,
                                            FullFontMatcher& matcher) {
  std::optional<cos::ObjectId> found;
  for_each_candidate(font_resources, [&](const std::string& key, const Object& value) {
    auto parts = embedded_font_parts(doc, key, value);
    if (parts && matcher.matches(doc, parts->font_file, *doc.get_object(parts->font_file.num))) {
      found = parts->font_file;
    }
    return found.has_value();
  });
  if (found) return found;

  // Font files of other resource dictionaries: a bounded scan of the objects,
  // through a snapshot so the document's own caches stay as they are.
  cos::DocumentSnapshot snapshot = doc.snapshot();
  const std::vector<uint32_t> numbers = doc.object_numbers();
  const size_t count = std::min(numbers.size(), kMaxScannedObjects);
  for (size_t i = 0; i < count; ++i) {
    const cos::ObjectId id{numbers[i], doc.generation(numbers[i])};
    cos::ObjectRef object = cos::Document::get_object_trimmed(snapshot, id.num);
    if (matcher.matches(doc, id, *object)) return id;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> embed_font(cos::Document& doc, Dictionary& font_resources,
                                                   std::string_view program, std::string_view family) {
  if (auto ok = check_embeddable(program); !ok) return std::unexpected(ok.error());
  const std::vector<GlyphMapping> mappings = char_mappings(program);
  return embed_cid_font(doc, font_resources, program, family, mappings);
}

std::expected<std::string, std::string> embed_cid_font(cos::Document& doc, Dictionary& font_resources,
                                                       std::string_view program, std::string_view family,
                                                       std::span<const GlyphMapping> mappings) {
  if (auto ok = check_embeddable(program); !ok) return std::unexpected(ok.error());
  if (mappings.size() > kMaxGlyphMappingCount) return failure("shaped font mapping exceeds its budget");
  for (const GlyphMapping& m : mappings) {
    if (m.text.size() > kMaxMappingTextBytes) return failure("shaped font mapping exceeds its budget");
  }

  auto parsed = FontProgram::parse(program, FontProgram::Accept::SingleFont);
  if (!parsed) return std::unexpected(parsed.error());
  const bool truetype = parsed->table("glyf").has_value();
  const FontMetrics metrics = parsed->metrics();
  const double scale = 1000.0 / em_divisor(metrics.units_per_em);

  // One pass builds both CMaps, the CID-to-glyph bytes and both width tables.
  std::string glyphs_cmap = cmap_header("QLGlyphs", 1);
  std::string unicode_cmap = cmap_header("QLUnicode", 2);
  std::string cid_to_gid("\0\0", 2);
  std::vector<double> cid_widths;
  std::map<uint32_t, double> glyph_widths;
  cid_widths.reserve(mappings.size());
  for (size_t start = 0; start < mappings.size(); start += kCMapBlockEntries) {
    const size_t end = std::min(mappings.size(), start + kCMapBlockEntries);
    fmt::format_to(std::back_inserter(glyphs_cmap), "{} begincidchar\n", end - start);
    fmt::format_to(std::back_inserter(unicode_cmap), "{} beginbfchar\n", end - start);
    for (size_t i = start; i < end; ++i) {
      const GlyphMapping& m = mappings[i];
      if (m.glyph >= kGlyphIdLimit) return failure("font glyph limit");
      if (m.glyph == 0 || m.glyph >= metrics.glyph_count) return failure("font contains an unavailable shaped glyph");
      const double width = parsed->advance_width(m.glyph).value_or(0) * scale;
      if (!std::isfinite(width) || width < 0 || width > kMaxEmbeddedWidth) {
        return failure("font contains an invalid advance");
      }
      cid_to_gid += static_cast<char>(m.glyph >> 8);
      cid_to_gid += static_cast<char>(m.glyph & 0xFF);
      cid_widths.push_back(width);
      glyph_widths[m.glyph] = width;
      const size_t code = i + 1;
      fmt::format_to(std::back_inserter(glyphs_cmap), "<{:04X}> {}\n", code, m.glyph);
      fmt::format_to(std::back_inserter(unicode_cmap), "<{:04X}> <", code);
      append_utf16_hex(unicode_cmap, m.text);
      unicode_cmap += ">\n";
    }
    glyphs_cmap += "endcidchar\n";
    unicode_cmap += "endbfchar\n";
  }
  glyphs_cmap += kCMapTrailer;
  unicode_cmap += kCMapTrailer;

  const std::string name = pdf_font_name(family);
  if (name.empty() || name.size() > kMaxPdfFontNameBytes) return failure("the font family name is invalid");

  FullFontMatcher matcher{std::string(program)};
  if (auto existing = find_embedded_font(doc, font_resources, matcher, name, truetype ? cid_to_gid : glyphs_cmap,
                                         unicode_cmap)) {
    return *existing;
  }

  Dictionary descriptor;
  descriptor.insert("Type", Object::name("FontDescriptor"));
  descriptor.insert("FontName", Object::name(name));
  descriptor.insert("FontFamily", Object::string(std::string(family)));
  descriptor.insert("Flags", Object::integer(4));
  descriptor.insert("ItalicAngle", Object::real(metrics.italic_angle));
  descriptor.insert("Ascent", Object::real(metrics.ascent * scale));
  descriptor.insert("Descent", Object::real(metrics.descent * scale));
  descriptor.insert("CapHeight", Object::real(metrics.cap_height.value_or(metrics.ascent) * scale));
  descriptor.insert("StemV", Object::integer(80));
  if (!metrics.bounds) return failure("font has no outline bounds");
  const FontBounds& b = *metrics.bounds;
  descriptor.insert("FontBBox", Object(cos::Array{Object::real(b.x_min * scale), Object::real(b.y_min * scale),
                                                  Object::real(b.x_max * scale), Object::real(b.y_max * scale)}));

  // Nothing is added to the document before this point.
  const std::optional<cos::ObjectId> existing_file = find_font_file(doc, font_resources, matcher);
  const cos::ObjectId file = existing_file ? *existing_file : add_font_file(doc, program, !truetype);
  descriptor.insert(truetype ? "FontFile2" : "FontFile3", reference(file));
  const uint32_t descriptor_num = doc.add_dictionary(std::move(descriptor));

  Dictionary system_info;
  system_info.insert("Registry", Object::string("Adobe"));
  system_info.insert("Ordering", Object::string("Identity"));
  system_info.insert("Supplement", Object::integer(0));

  Dictionary cid_font;
  cid_font.insert("Type", Object::name("Font"));
  cid_font.insert("Subtype", Object::name(truetype ? "CIDFontType2" : "CIDFontType0"));
  cid_font.insert("BaseFont", Object::name(name));
  cid_font.insert("CIDSystemInfo", Object(std::move(system_info)));
  cid_font.insert("FontDescriptor", reference(descriptor_num));
  cos::Array widths;
  if (truetype) {
    cid_font.insert("CIDToGIDMap", reference(add_raw_stream(doc, std::move(cid_to_gid))));
    cos::Array per_cid;
    per_cid.reserve(cid_widths.size());
    for (double w : cid_widths) per_cid.push_back(Object::real(w));
    widths.push_back(Object::integer(1));
    widths.push_back(Object(std::move(per_cid)));
  } else {
    for (const auto& [glyph, w] : glyph_widths) {
      widths.push_back(Object::integer(glyph));
      widths.push_back(Object(cos::Array{Object::real(w)}));
    }
  }
  cid_font.insert("W", Object(std::move(widths)));
  const uint32_t cid_font_num = doc.add_dictionary(std::move(cid_font));

  Dictionary type0;
  type0.insert("Type", Object::name("Font"));
  type0.insert("Subtype", Object::name("Type0"));
  type0.insert("BaseFont", Object::name(name));
  type0.insert("Encoding",
               truetype ? Object::name("Identity-H") : reference(add_raw_stream(doc, std::move(glyphs_cmap))));
  type0.insert("DescendantFonts", Object(cos::Array{reference(cid_font_num)}));
  type0.insert("ToUnicode", reference(add_raw_stream(doc, std::move(unicode_cmap))));

  std::string resource;
  for (uint64_t n = 0;; ++n) {
    resource = fmt::format("{}{}", kEmbeddedResourcePrefix, n);
    if (!font_resources.contains(resource)) break;
  }
  const uint32_t type0_num = doc.add_dictionary(std::move(type0));
  font_resources.insert(resource, reference(type0_num));
  return resource;
}

}  // namespace quillet::fonts
