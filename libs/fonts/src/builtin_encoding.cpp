// Built-in encodings of font programs: Type 1 and CFF programs expose theirs
// as one of FreeType's Adobe charmaps; symbolic TrueType programs select
// glyphs by code through a symbol or Macintosh Roman cmap.

#include "builtin_encoding.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quillet::fonts::detail {

namespace {

// A FreeType library and face that end together.
struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FT_CharMap find_charmap(FT_Face face, auto&& wanted) {
  for (int i = 0; i < face->num_charmaps; ++i)
    if (wanted(face->charmaps[i])) return face->charmaps[i];
  return nullptr;
}

// The glyph's name, empty when it has none (or is .notdef).
std::string glyph_name(FT_Face face, FT_UInt glyph) {
  if (glyph == 0) return {};
  char buf[256] = {};
  if (FT_Get_Glyph_Name(face, glyph, buf, sizeof buf) != 0) return {};
  std::string name(buf);
  return name == ".notdef" ? std::string() : name;
}

}  // namespace

std::optional<ProgramEncoding> program_encoding(std::string_view program, bool symbolic) {
  if (program.empty()) return std::nullopt;
  Face f;
  if (FT_Init_FreeType(&f.library) != 0) {
    f.library = nullptr;
    return std::nullopt;
  }
  if (FT_New_Memory_Face(f.library, reinterpret_cast<const FT_Byte*>(program.data()),
                         static_cast<FT_Long>(program.size()), 0, &f.face) != 0) {
    f.face = nullptr;
    return std::nullopt;
  }
  FT_Face face = f.face;
  if (!FT_HAS_GLYPH_NAMES(face)) return std::nullopt;

  ProgramEncoding enc;
  bool named = false;
  auto set = [&](uint32_t code, FT_UInt glyph) {
    enc.names[code] = glyph_name(face, glyph);
    named = named || !enc.names[code].empty();
  };

  if (FT_IS_SFNT(face)) {
    if (!symbolic) return std::nullopt;
    bool windows = true;
    FT_CharMap map = find_charmap(face, [](FT_CharMap m) { return m->platform_id == 3 && m->encoding_id == 0; });
    if (!map) {
      windows = false;
      map = find_charmap(face, [](FT_CharMap m) { return m->platform_id == 1 && m->encoding_id == 0; });
    }
    if (!map || FT_Set_Charmap(face, map) != 0) return std::nullopt;
    for (uint32_t code = 0; code < 256; ++code) {
      FT_UInt glyph = FT_Get_Char_Index(face, code);
      for (uint32_t base : {0xF000u, 0xF100u, 0xF200u}) {
        if (glyph != 0 || !windows) break;
        glyph = FT_Get_Char_Index(face, base + code);
      }
      set(code, glyph);
    }
  } else {
    if (find_charmap(face, [](FT_CharMap m) { return m->encoding == FT_ENCODING_ADOBE_STANDARD; })) {
      enc.standard = true;
      return enc;
    }
    FT_CharMap map = find_charmap(face, [](FT_CharMap m) {
      return m->encoding == FT_ENCODING_ADOBE_CUSTOM || m->encoding == FT_ENCODING_ADOBE_EXPERT ||
             m->encoding == FT_ENCODING_ADOBE_LATIN_1;
    });
    if (!map || FT_Set_Charmap(face, map) != 0) return std::nullopt;
    for (uint32_t code = 0; code < 256; ++code) set(code, FT_Get_Char_Index(face, code));
  }
  if (!named) return std::nullopt;
  return enc;
}

}  // namespace quillet::fonts::detail
