#pragma once
// The encoding a font program carries in itself, read through FreeType:
// which glyph, by name, each one-byte code selects.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::fonts::detail {

struct ProgramEncoding {
  // The program names StandardEncoding as its own.
  bool standard = false;
  // Otherwise the glyph name of each code; empty where the code selects no
  // named glyph.
  std::array<std::string, 256> names;
};

// A Type 1 or CFF program's own encoding. A TrueType or OpenType program has
// one only when `symbolic`: the codes of its (3,0) cmap (also looked up in the
// 0xF000, 0xF100 and 0xF200 ranges), else of its (1,0) cmap, with the names of
// their glyphs. None when the program cannot be read, has no such encoding,
// or its encoding names no glyph.
std::optional<ProgramEncoding> program_encoding(std::string_view program, bool symbolic);

}  // namespace quillet::fonts::detail
