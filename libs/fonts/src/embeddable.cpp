// The embeddability check of a font program.

#include "fonts/embeddable.hpp"

#include "program_impl.hpp"
#include "sfnt.hpp"

namespace quillet::fonts {

namespace {

std::unexpected<std::string> refuse(std::string_view message) { return std::unexpected(std::string(message)); }

std::optional<std::string_view> table(std::string_view program, const char (&tag)[5]) {
  return sfnt::find_table(program, 0, sfnt::tag(tag));
}

// Whether FreeType reads the bytes of a CFF table as a bare CFF font.
bool reads_as_cff(std::string_view cff) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cff.data()),
                                     static_cast<FT_Long>(cff.size()), 0, &face) == 0;
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

}  // namespace

uint64_t count_glyph_mappings(FontProgram::MappingCursor mappings, uint64_t limit) {
  uint64_t count = 0;
  while (count < limit) {
    auto m = mappings.next();
    if (!m) break;
    if (m->glyph != 0) ++count;
  }
  return count;
}

std::expected<void, std::string> check_embeddable(std::string_view program) {
  if (program.size() > kMaxEmbeddableProgram) return refuse("the selected font exceeds 16 MiB");
  if (program.size() < kMinEmbeddableProgram || !sfnt::is_single_font_version(sfnt::u32(program, 0))) {
    return refuse("select a standalone TrueType/OpenType font (not a font collection)");
  }
  if (auto fvar = table(program, "fvar"); fvar && fvar->size() >= 16) {
    return refuse("select a static instance of this variable font before embedding");
  }
  const bool outlines = table(program, "glyf").has_value() || [&] {
    auto cff = table(program, "CFF ");
    return cff && reads_as_cff(*cff);
  }();
  auto head = table(program, "head");
  auto hhea = table(program, "hhea");
  if (!outlines || !head || head->size() < 54 || !hhea || hhea->size() < 36 || !table(program, "hmtx")) {
    return refuse("the selected font has no usable TrueType/CFF outlines and metrics");
  }
  if (auto os2 = table(program, "OS/2"); os2 && os2->size() >= 78) {
    if ((sfnt::u16(*os2, 8) & kRefusingFsTypeBits) != 0) {
      return refuse("this font's embedding permissions prohibit editable outline embedding");
    }
  }
  constexpr std::string_view kNoMapping = "the selected font has no Unicode mapping or valid units per em";
  auto parsed = FontProgram::parse(program, FontProgram::Accept::SingleFont);
  if (!parsed) return refuse(kNoMapping);
  const FontMetrics metrics = parsed->metrics();
  if (metrics.units_per_em == 0 || !parsed->unicode_mappings().next()) return refuse(kNoMapping);
  if (count_glyph_mappings(parsed->unicode_mappings(), kGlyphMappingCountLimit) >= kGlyphMappingCountLimit) {
    return refuse("the selected font has too many Unicode mappings for one PDF font");
  }
  auto cursor = parsed->unicode_mappings();
  while (auto m = cursor.next()) {
    if (m->glyph != 0 && m->glyph >= metrics.glyph_count) {
      return refuse("the selected font maps Unicode to a glyph outside its program");
    }
  }
  return {};
}

}  // namespace quillet::fonts
