// Glyph presence and widths read from a font's embedded program.

#include "fonts/embedded_data.hpp"

#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/program.hpp"
#include "sfnt.hpp"

namespace quillet::fonts {

namespace {

// The value with a reference replaced by the object it names.
cos::ObjectRef follow(const cos::Document& doc, const cos::Object& value) {
  if (auto id = value.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const cos::Object>(value);
}

// The dictionary (or stream dictionary) a followed value denotes.
std::optional<cos::Dictionary> followed_dictionary(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  auto target = follow(doc, *value);
  if (const cos::Dictionary* d = target->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

// The decoded bytes of a font-file entry of a descriptor, or none.
std::optional<cos::Bytes> decoded_font_file(const cos::Document& doc, const cos::Dictionary& descriptor,
                                            std::string_view key) {
  const cos::Object* value = descriptor.get(key);
  if (!value) return std::nullopt;
  auto target = follow(doc, *value);
  const cos::Stream* stream = target->as_stream();
  if (!stream) return std::nullopt;
  auto data = stream->decode_with_limit(kEmbeddedProgramDecodeCap);
  if (!data) return std::nullopt;
  return std::move(*data);
}

double glyph_width(const FontProgram& program, uint32_t glyph, double units_per_em) {
  auto advance = program.advance_width(glyph);
  return advance ? *advance * 1000.0 / units_per_em : 0.0;
}

}  // namespace

std::vector<uint64_t> subset_glyph_presence(const cos::Document& doc, const cos::Dictionary& font) {
  const cos::Object* descendants_value = font.get("DescendantFonts");
  if (!descendants_value) return {};
  auto descendants = follow(doc, *descendants_value);
  const cos::Array* array = descendants->as_array();
  if (!array || array->empty()) return {};
  auto descendant = followed_dictionary(doc, &array->front());
  if (!descendant) return {};
  auto descriptor = followed_dictionary(doc, descendant->get("FontDescriptor"));
  if (!descriptor) return {};
  auto bytes = decoded_font_file(doc, *descriptor, "FontFile2");
  if (!bytes) return {};

  auto program = FontProgram::parse(*bytes);
  if (!program) return {};
  auto head = program->table("head");
  if (!head || head->size() < 54) return {};
  const bool long_offsets = sfnt::i16(*head, 50) == 1;
  const size_t entry_size = long_offsets ? 4 : 2;
  auto loca = program->table("loca");
  if (!loca || loca->size() % entry_size != 0) return {};
  const size_t entries = loca->size() / entry_size;
  auto loca_at = [&](size_t i) -> uint32_t { return long_offsets ? sfnt::u32(*loca, i * 4) : sfnt::u16(*loca, i * 2); };
  auto has_outline = [&](uint32_t glyph) {
    return size_t(glyph) + 1 < entries && loca_at(glyph) < loca_at(size_t(glyph) + 1);
  };

  std::vector<uint64_t> bits;
  auto mark = [&](uint32_t cid) {
    const size_t word = cid / 64;
    if (bits.size() <= word) bits.resize(word + 1, 0);
    bits[word] |= uint64_t{1} << (cid % 64);
  };

  const cos::Object* map_value = descendant->get("CIDToGIDMap");
  auto map = map_value ? doc.resolve(*map_value) : nullptr;
  if (!map || map->is_name()) {
    // Each CID is its own glyph.
    for (uint32_t cid = 0; cid < kMaxPresenceCid && size_t(cid) + 1 < entries; ++cid) {
      if (has_outline(cid)) mark(cid);
    }
  } else if (const cos::Stream* stream = map->as_stream()) {
    auto data = stream->decode_with_limit(kCidToGidMapDecodeCap);
    if (!data) return {};
    const size_t pairs = data->size() / 2;
    for (size_t cid = 0; cid < pairs && cid < kMaxPresenceCid; ++cid) {
      if (has_outline(sfnt::u16(*data, cid * 2))) mark(static_cast<uint32_t>(cid));
    }
  } else {
    return {};
  }
  return bits;
}

std::optional<std::array<double, 256>> program_widths(const cos::Document& doc, const cos::Dictionary& font,
                                                      const EncodingText& encoding, bool subset) {
  auto descriptor = followed_dictionary(doc, font.get("FontDescriptor"));
  if (!descriptor) return std::nullopt;

  cos::Bytes bytes;
  std::optional<FontProgram> program;
  for (std::string_view key : {"FontFile2", "FontFile3"}) {
    auto data = decoded_font_file(doc, *descriptor, key);
    if (!data) continue;
    bytes = std::move(*data);
    auto parsed = FontProgram::parse(bytes);
    if (parsed && parsed->units_per_em() != 0) {
      program.emplace(std::move(*parsed));
      break;
    }
  }
  if (!program) return std::nullopt;

  const double units_per_em = program->units_per_em();
  const bool char_map = program->table_size("cmap") >= 4 && program->has_char_map();
  std::array<double, 256> widths{};
  for (uint32_t code = 0; code < 256; ++code) {
    uint32_t glyph = 0;
    if (char_map) {
      if (auto it = encoding.find(code); it != encoding.end()) {
        const std::u32string chars = cos::utf8_to_code_points(it->second);
        if (chars.size() == 1) glyph = program->glyph_for_char(chars[0]);
      }
    }
    // The program's own cmap, by code and in the symbol-font ranges.
    for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
      if (glyph != 0) break;
      glyph = program->raw_cmap_lookup(code + base).value_or(0);
    }
    if (glyph != 0) {
      widths[code] = glyph_width(*program, glyph, units_per_em);
    } else {
      widths[code] = subset ? 0.0 : glyph_width(*program, 0, units_per_em);
    }
  }
  return widths;
}

}  // namespace quillet::fonts
