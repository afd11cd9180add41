// Embedded font programs: location, decoding, acceptance and the cmap repair;
// family and PostScript names.

#include "fonts/embedded_program.hpp"

#include <map>

#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "fonts/embeddable.hpp"
#include "fonts/pdf_font.hpp"
#include "fonts/program.hpp"
#include "sfnt.hpp"

namespace quillet::fonts {

namespace {

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
void set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Wrapping sum of the big-endian 32-bit words (a short tail padded with zeros).
uint32_t word_sum(std::string_view b) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= b.size(); i += 4) sum += sfnt::u32(b, i);
  if (i < b.size()) {
    uint32_t tail = 0;
    for (size_t k = 0; k < 4; ++k) tail = (tail << 8) | (i + k < b.size() ? static_cast<uint8_t>(b[i + k]) : 0);
    sum += tail;
  }
  return sum;
}

// The dictionary a value denotes, a reference followed.
std::optional<cos::Dictionary> dictionary_of(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  return doc.resolve_dictionary(*value);
}

// A program with a Unicode (3,10) format 12 cmap appended in place of its
// own, built from the PDF font's code texts and the program's own cmap.
std::optional<std::string> repaired(const cos::Document& doc, const cos::Dictionary& font, const FontProgram& program) {
  const PdfFont record = PdfFont::load(doc, font);
  if (record.cid) return std::nullopt;  // codes of composite fonts are not single bytes

  std::map<uint32_t, uint32_t> glyphs;  // character -> glyph; the lower code keeps a character
  for (uint32_t code = 0; code < 256; ++code) {
    auto text = record.to_unicode.lookup(code);
    if (!text || text->empty()) continue;
    const std::u32string chars = cos::utf8_to_code_points(*text);
    if (chars.size() != 1) continue;
    auto glyph = program.raw_cmap_lookup(code);
    if (!glyph) glyph = program.raw_cmap_lookup(code + 0xF000);
    if (glyph && *glyph != 0) glyphs.emplace(chars[0], *glyph);
  }
  if (glyphs.empty() || glyphs.size() > kMaxRepairedCharacters) return std::nullopt;

  std::string bytes(program.bytes());
  if (bytes.size() < 6) return std::nullopt;
  const uint16_t tables = sfnt::u16(bytes, 4);
  if (tables < 1 || tables > 256 || bytes.size() < 12 + 16 * size_t(tables)) return std::nullopt;
  std::optional<size_t> cmap_record, head_record;
  for (size_t k = 0; k < tables; ++k) {
    const size_t r = 12 + 16 * k;
    if (sfnt::u32(bytes, r) == sfnt::tag("cmap")) cmap_record = r;
    if (sfnt::u32(bytes, r) == sfnt::tag("head")) head_record = r;
  }
  if (!cmap_record) return std::nullopt;

  const uint32_t n = static_cast<uint32_t>(glyphs.size());
  std::string cmap;
  put16(cmap, 0);
  put16(cmap, 1);
  put16(cmap, 3);
  put16(cmap, 10);
  put32(cmap, 12);
  put16(cmap, 12);
  put16(cmap, 0);
  put32(cmap, 16 + 12 * n);
  put32(cmap, 0);
  put32(cmap, n);
  for (auto [ch, glyph] : glyphs) {
    put32(cmap, ch);
    put32(cmap, ch);
    put32(cmap, glyph);
  }

  while (bytes.size() % 4 != 0) bytes += '\0';
  if (bytes.size() > UINT32_MAX || *cmap_record + 16 > bytes.size()) return std::nullopt;
  set32(bytes, *cmap_record + 4, word_sum(cmap));
  set32(bytes, *cmap_record + 8, static_cast<uint32_t>(bytes.size()));
  set32(bytes, *cmap_record + 12, static_cast<uint32_t>(cmap.size()));
  bytes += cmap;

  if (head_record) {
    const uint64_t head = sfnt::u32(bytes, *head_record + 8);
    if (head + 12 <= bytes.size()) {
      set32(bytes, head + 8, 0);
      set32(bytes, head + 8, 0xB1B0AFBAu - word_sum(bytes));
    }
  }

  auto check = FontProgram::parse(bytes);
  if (!check || !check->char_map_mappings().next()) return std::nullopt;
  return bytes;
}

// The decoded bytes when they are a program the rest of the program can use.
std::optional<std::string> accepted(const cos::Document& doc, const cos::Dictionary& font, std::string bytes) {
  auto program = FontProgram::parse(bytes);
  if (!program || program->units_per_em() == 0) return std::nullopt;
  if (program->char_map_mappings().next()) return bytes;
  if (program->table_size("cmap") < 4) return std::nullopt;
  return repaired(doc, font, *program);
}

}  // namespace

std::optional<std::string> embedded_font_program(const cos::Document& doc, const cos::Dictionary& font,
                                                 cos::DecodeBudget& budget) {
  std::optional<cos::Dictionary> holder;
  if (const cos::Object* value = font.get("DescendantFonts")) {
    cos::ObjectRef descendants = doc.resolve(*value);
    if (const cos::Array* array = descendants->as_array(); array && !array->empty()) {
      holder = doc.resolve_dictionary(array->front());
    }
  }
  const cos::Dictionary& owner = holder ? *holder : font;
  auto descriptor = dictionary_of(doc, owner.get("FontDescriptor"));
  if (!descriptor) return std::nullopt;

  for (std::string_view key : {"FontFile2", "FontFile3"}) {
    const cos::Object* value = descriptor->get(key);
    if (!value) continue;
    cos::ObjectRef target = doc.resolve(*value);
    const cos::Stream* stream = target->as_stream();
    if (!stream) continue;
    auto data = budget.decode(*stream, kEmbeddedFontStreamCap, &cos::Stream::decode_for_budget_strict);
    if (!data) continue;
    if (auto program = accepted(doc, font, std::move(*data))) return program;
  }
  return std::nullopt;
}

std::optional<std::string> read_embedded_font(const cos::Document& doc, const cos::Dictionary& font) {
  cos::DecodeBudget budget;
  budget.limit = kEmbeddedFontReadBudget;
  budget.remaining = kEmbeddedFontReadBudget;
  budget.expansions_left = 0;
  return embedded_font_program(doc, font, budget);
}

std::expected<FontNames, std::string> family_name(std::string_view bytes) {
  if (auto ok = check_embeddable(bytes); !ok) return std::unexpected(ok.error());
  auto program = FontProgram::parse(bytes, FontProgram::Accept::SingleFont);
  if (!program) return std::unexpected(program.error());
  auto family = name_string(*program, 1);
  if (!family) return std::unexpected(std::string("the font has no family name"));
  auto postscript = name_string(*program, 6);
  if (!postscript) {
    postscript = *family;
    std::erase(*postscript, ' ');
  }
  return FontNames{std::move(*family), std::move(*postscript)};
}

}  // namespace quillet::fonts
