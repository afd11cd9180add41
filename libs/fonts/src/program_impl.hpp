#pragma once
// The parsed state behind FontProgram: FreeType's face over the caller's
// bytes. Internal to the fonts library (outlines and the embeddability check
// reach the face through it).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <string_view>

#include "fonts/program.hpp"

namespace quillet::fonts {

struct FontProgram::Impl {
  std::string_view bytes;
  size_t directory = 0;          // offset of the first font's table directory
  FT_Library library = nullptr;  // one per program: faces then never outlive their library
  FT_Face face = nullptr;
  int unicode_map = -1;  // index in face->charmaps
  int symbol_map = -1;
  ~Impl();
  // Selects a charmap (by index) for the lookups that follow.
  void select(int charmap) const;
};

// FreeType's own description of an error code.
std::string freetype_error_text(FT_Error error);

}  // namespace quillet::fonts
