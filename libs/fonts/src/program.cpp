// Font programs through FreeType: parsing, table access, metrics read from
// the raw tables, the character map, raw cmap lookups and name strings.

#include "fonts/program.hpp"

#include "program_impl.hpp"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_ERRORS_H

#include <array>

#include "cos/text.hpp"
#include "sfnt.hpp"

namespace quillet::fonts {

namespace {

struct FtErrorText {
  int code;
  const char* text;
};

#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
constexpr FtErrorText kFtErrors[] =
#include FT_ERRORS_H

    // The Mac OS Roman characters of the bytes 0x80 to 0xFF.
    constexpr char16_t kMacRomanHigh[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
        0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
        0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
        0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
        0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
        0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
        0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
        0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
        0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

uint32_t tag_of(std::string_view t) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | (i < t.size() ? static_cast<uint8_t>(t[i]) : 0x20);
  return v;
}

// UTF-16BE to UTF-8; none for an unpaired surrogate. An odd last byte is ignored.
std::optional<std::string> decode_utf16be(std::string_view b) {
  std::string out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    char32_t u = sfnt::u16(b, i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= b.size()) return std::nullopt;
      const char32_t lo = sfnt::u16(b, i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    cos::append_utf8(out, u);
  }
  return out;
}

// The text of a name record as the kit decodes it: Unicode and Windows
// records are UTF-16BE, Macintosh Roman records are Mac OS Roman; any other
// encoding cannot be decoded.
std::optional<std::string> decode_name(const FT_SfntName& rec) {
  const std::string_view raw(reinterpret_cast<const char*>(rec.string), rec.string_len);
  if (rec.platform_id == TT_PLATFORM_APPLE_UNICODE) return decode_utf16be(raw);
  if (rec.platform_id == TT_PLATFORM_MICROSOFT &&
      (rec.encoding_id == TT_MS_ID_SYMBOL_CS || rec.encoding_id == TT_MS_ID_UNICODE_CS ||
       rec.encoding_id == TT_MS_ID_UCS_4)) {
    return decode_utf16be(raw);
  }
  if (rec.platform_id == TT_PLATFORM_MACINTOSH && rec.encoding_id == TT_MAC_ID_ROMAN) {
    std::string out;
    for (unsigned char c : raw) cos::append_utf8(out, c < 0x80 ? char32_t(c) : char32_t(kMacRomanHigh[c - 0x80]));
    return out;
  }
  return std::nullopt;
}

// Whether the kit names the record's language exactly "en": a Macintosh
// record in English (language 0), or a language-tag record whose tag is "en".
// Windows language IDs always carry a region ("en-US").
bool language_is_en(FT_Face face, const FT_SfntName& rec) {
  if (rec.platform_id == TT_PLATFORM_MACINTOSH) return rec.language_id == TT_MAC_LANGID_ENGLISH;
  if (rec.language_id >= 0x8000) {
    FT_SfntLangTag lt;
    if (FT_Get_Sfnt_LangTag(face, rec.language_id, &lt) != 0) return false;
    const std::string_view raw(reinterpret_cast<const char*>(lt.string), lt.string_len);
    auto text = decode_utf16be(raw);
    return text && *text == "en";
  }
  return false;
}

struct Tables {
  std::optional<std::string_view> head, maxp, post, os2, hhea, hmtx;
};

}  // namespace

std::string freetype_error_text(FT_Error error) {
  for (const auto& e : kFtErrors) {
    if (e.text && e.code == error) return e.text;
  }
  return "font parsing failed";
}

FontProgram::Impl::~Impl() {
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

void FontProgram::Impl::select(int charmap) const {
  if (charmap >= 0 && charmap < face->num_charmaps) FT_Set_Charmap(face, face->charmaps[charmap]);
}

FontProgram::FontProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontProgram::FontProgram(FontProgram&&) noexcept = default;
FontProgram& FontProgram::operator=(FontProgram&&) noexcept = default;
FontProgram::~FontProgram() = default;

std::expected<FontProgram, std::string> FontProgram::parse(std::string_view bytes, Accept accept) {
  const std::string unknown = freetype_error_text(FT_Err_Unknown_File_Format);
  if (bytes.size() < 12) return std::unexpected(unknown);
  const uint32_t version = sfnt::u32(bytes, 0);
  if (!sfnt::is_single_font_version(version) &&
      !(accept == Accept::FirstOfCollection && version == sfnt::kCollectionVersion)) {
    return std::unexpected(unknown);
  }
  auto directory = sfnt::first_directory(bytes);
  if (!directory) return std::unexpected(freetype_error_text(FT_Err_Invalid_File_Format));

  auto impl = std::make_unique<Impl>();
  impl->bytes = bytes;
  impl->directory = *directory;
  if (FT_Error e = FT_Init_FreeType(&impl->library)) {
    impl->library = nullptr;
    return std::unexpected(freetype_error_text(e));
  }
  if (FT_Error e = FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                      static_cast<FT_Long>(bytes.size()), 0, &impl->face)) {
    impl->face = nullptr;
    return std::unexpected(freetype_error_text(e));
  }
  FT_Face face = impl->face;
  // FreeType selects its preferred Unicode subtable when it opens the face.
  // Charmaps FreeType makes up from glyph names (format -1) are not subtables
  // of the program's cmap and never serve as its character map.
  auto own = [&](int i) { return FT_Get_CMap_Format(face->charmaps[i]) >= 0; };
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i] == face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE && own(i)) {
      impl->unicode_map = i;
    }
  }
  for (int i = 0; i < face->num_charmaps; ++i) {
    const FT_CharMap cm = face->charmaps[i];
    if (!own(i)) continue;
    if (impl->unicode_map < 0 && cm->encoding == FT_ENCODING_UNICODE) impl->unicode_map = i;
    if (impl->symbol_map < 0 && cm->encoding == FT_ENCODING_MS_SYMBOL) impl->symbol_map = i;
  }
  return FontProgram(std::move(impl));
}

std::string_view FontProgram::bytes() const { return impl_->bytes; }

std::optional<std::string_view> FontProgram::table(std::string_view t) const {
  return sfnt::find_table(impl_->bytes, impl_->directory, tag_of(t));
}

uint16_t FontProgram::units_per_em() const {
  auto head = table("head");
  return head && head->size() >= 54 ? sfnt::u16(*head, 18) : 0;
}

FontMetrics FontProgram::metrics() const {
  Tables t{table("head"), table("maxp"), table("post"), table("OS/2"), table("hhea"), std::nullopt};
  FontMetrics m;
  if (t.head && t.head->size() >= 54) {
    const auto h = *t.head;
    m.units_per_em = sfnt::u16(h, 18);
    m.bounds = FontBounds{float(sfnt::i16(h, 36)), float(sfnt::i16(h, 38)), float(sfnt::i16(h, 40)),
                          float(sfnt::i16(h, 42))};
  }
  if (t.maxp && t.maxp->size() >= 6) m.glyph_count = sfnt::u16(*t.maxp, 4);
  if (t.post && t.post->size() >= 32) {
    const auto p = *t.post;
    m.italic_angle = float(double(sfnt::i32(p, 4)) / 65536.0);
    m.underline = LineMetrics{float(sfnt::i16(p, 8)), float(sfnt::i16(p, 10))};
    m.is_monospace = sfnt::u32(p, 12) != 0;
  }
  const bool os2_ok = t.os2 && t.os2->size() >= 78;
  const bool hhea_ok = t.hhea && t.hhea->size() >= 36;
  if (hhea_ok) m.max_width = float(sfnt::u16(*t.hhea, 10));
  if (os2_ok) {
    const auto o = *t.os2;
    const uint16_t version = sfnt::u16(o, 0);
    m.average_width = float(sfnt::i16(o, 2));
    m.strikeout = LineMetrics{float(sfnt::i16(o, 28)), float(sfnt::i16(o, 26))};
    if (version >= 2 && o.size() >= 88) m.x_height = float(sfnt::i16(o, 86));
    if (version >= 2 && o.size() >= 90) m.cap_height = float(sfnt::i16(o, 88));
  }
  // Ascent, descent and leading: typographic values when the font asks for
  // them, else hhea, else (both zero) typographic or Windows values.
  if (os2_ok && (sfnt::u16(*t.os2, 62) & 0x80) != 0) {
    const auto o = *t.os2;
    m.ascent = sfnt::i16(o, 68);
    m.descent = sfnt::i16(o, 70);
    m.leading = sfnt::i16(o, 72);
  } else {
    if (hhea_ok) {
      m.ascent = sfnt::i16(*t.hhea, 4);
      m.descent = sfnt::i16(*t.hhea, 6);
      m.leading = sfnt::i16(*t.hhea, 8);
    }
    if (m.ascent == 0 && m.descent == 0 && os2_ok) {
      const auto o = *t.os2;
      const int16_t typo_asc = sfnt::i16(o, 68), typo_desc = sfnt::i16(o, 70);
      if (typo_asc != 0 || typo_desc != 0) {
        m.ascent = typo_asc;
        m.descent = typo_desc;
        m.leading = sfnt::i16(o, 72);
      } else {
        m.ascent = sfnt::u16(o, 74);
        m.descent = -float(sfnt::u16(o, 76));
      }
    }
  }
  return m;
}

std::optional<uint16_t> FontProgram::advance_width(uint32_t glyph) const {
  auto maxp = table("maxp");
  if (!maxp || maxp->size() < 6 || glyph >= sfnt::u16(*maxp, 4)) return std::nullopt;
  auto hhea = table("hhea");
  auto hmtx = table("hmtx");
  if (!hhea || hhea->size() < 36 || !hmtx) return std::nullopt;
  const uint16_t metrics = sfnt::u16(*hhea, 34);
  if (metrics == 0) return std::nullopt;
  const uint32_t entry = glyph < metrics ? glyph : metrics - 1u;
  const size_t at = size_t(entry) * 4;
  if (at + 2 > hmtx->size()) return std::nullopt;
  return sfnt::u16(*hmtx, at);
}

bool FontProgram::has_char_map() const { return impl_->unicode_map >= 0 || impl_->symbol_map >= 0; }
bool FontProgram::is_symbol_map() const { return impl_->unicode_map < 0 && impl_->symbol_map >= 0; }
bool FontProgram::has_unicode_map() const { return impl_->unicode_map >= 0; }

uint32_t FontProgram::map_char(char32_t ch) const {
  const int cm = impl_->unicode_map >= 0 ? impl_->unicode_map : impl_->symbol_map;
  if (cm < 0) return 0;
  impl_->select(cm);
  return FT_Get_Char_Index(impl_->face, ch);
}

uint32_t FontProgram::glyph_for_char(char32_t ch) const {
  uint32_t g = map_char(ch);
  if (g == 0 && ch <= 0xFF && is_symbol_map()) g = map_char(ch + 0xF000);
  return g;
}

std::optional<CharMapping> FontProgram::MappingCursor::next() {
  if (!program_ || charmap_ < 0) return std::nullopt;
  const auto& impl = program_->impl();
  impl.select(charmap_);
  FT_UInt glyph = 0;
  code_ = started_ ? FT_Get_Next_Char(impl.face, code_, &glyph) : FT_Get_First_Char(impl.face, &glyph);
  started_ = true;
  if (glyph == 0) {
    program_ = nullptr;
    return std::nullopt;
  }
  return CharMapping{static_cast<char32_t>(code_), glyph};
}

FontProgram::MappingCursor FontProgram::unicode_mappings() const { return MappingCursor(this, impl_->unicode_map); }

FontProgram::MappingCursor FontProgram::char_map_mappings() const {
  return MappingCursor(this, impl_->unicode_map >= 0 ? impl_->unicode_map : impl_->symbol_map);
}

std::optional<uint32_t> FontProgram::raw_cmap_lookup(uint32_t code) const {
  const FT_Face face = impl_->face;
  std::optional<uint32_t> found;
  for (int i = 0; i < face->num_charmaps && !found; ++i) {
    if (FT_Get_CMap_Format(face->charmaps[i]) < 0) continue;  // made up, not in the file
    impl_->select(i);
    if (FT_UInt g = FT_Get_Char_Index(face, code); g != 0) found = g;
  }
  return found;
}

std::optional<std::string> name_string(const FontProgram& program, uint16_t name_id) {
  const FT_Face face = program.impl().face;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  std::optional<FT_SfntName> chosen;
  for (FT_UInt i = 0; i < count && !chosen; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face, i, &rec) == 0 && rec.name_id == name_id && language_is_en(face, rec)) chosen = rec;
  }
  for (FT_UInt i = 0; i < count && !chosen; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face, i, &rec) == 0 && rec.name_id == name_id) chosen = rec;
  }
  if (!chosen) return std::nullopt;
  auto text = decode_name(*chosen);
  if (!text || text->empty() || text->size() > kMaxNameBytes) return std::nullopt;
  return text;
}

std::string name_records_text(const FontProgram& program, uint16_t name_id) {
  const FT_Face face = program.impl().face;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  std::string out;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face, i, &rec) != 0 || rec.name_id != name_id) continue;
    auto text = decode_name(rec);
    if (!text) break;
    out += *text;
  }
  return out;
}

bool program_covers_text(std::string_view bytes, std::string_view text) {
  auto program = FontProgram::parse(bytes, FontProgram::Accept::SingleFont);
  if (!program || !program->has_char_map()) return false;
  for (char32_t ch : cos::utf8_to_code_points(text)) {
    if (ch == U'\n' || ch == U'\r') continue;
    if (program->glyph_for_char(ch) == 0) return false;
  }
  return true;
}

}  // namespace quillet::fonts
