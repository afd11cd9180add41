#pragma once
// A FreeType library handle for one job: checking faces, reading their maps.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quillet::ui {

struct FtLibrary {
  FT_Library library = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
  FtLibrary(const FtLibrary&) = delete;
  FtLibrary& operator=(const FtLibrary&) = delete;
};

}  // namespace quillet::ui
