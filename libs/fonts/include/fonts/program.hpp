#pragma once
// TrueType and OpenType font programs: whole-program metrics, glyph advances,
// name strings, the character map and raw cmap lookups, and text coverage.
//
// Every value is in the program's own font units, unscaled and unhinted, at
// the default instance of a variable font. Callers wanting em units divide by
// units per em, counting 0 as 1 (see em_divisor).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::fonts {

// Position and thickness of a decoration line.
struct LineMetrics {
  float position = 0;
  float thickness = 0;
};

struct FontBounds {
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// The metrics of a whole program, unscaled.
struct FontMetrics {
  uint16_t units_per_em = 0;  // 0 when head is missing or short
  uint16_t glyph_count = 0;   // maxp numGlyphs; 0 when maxp is short
  bool is_monospace = false;
  float italic_angle = 0;  // degrees
  float ascent = 0;
  float descent = 0;  // normally negative
  float leading = 0;
  std::optional<float> cap_height;
  std::optional<float> x_height;
  std::optional<float> average_width;
  std::optional<float> max_width;
  std::optional<LineMetrics> underline;
  std::optional<LineMetrics> strikeout;
  std::optional<FontBounds> bounds;
};

// Units per em as a divisor: 0 counts as 1.
inline double em_divisor(uint16_t units_per_em) { return units_per_em == 0 ? 1.0 : units_per_em; }

// One (character, glyph) pair of a character map.
struct CharMapping {
  char32_t ch = 0;
  uint32_t glyph = 0;
};

// A parsed font program over bytes it does not own: the bytes must outlive
// it. Not safe for concurrent use (the parsing kit keeps lookup state); parse
// one per thread.
class FontProgram {
 public:
  enum class Accept : uint8_t {
    SingleFont,         // sfnt 0x00010000, "true" or "OTTO"
    FirstOfCollection,  // also "ttcf", reading its first font
  };
  // Fails with the parsing kit's description of the failure.
  static std::expected<FontProgram, std::string> parse(std::string_view bytes,
                                                       Accept accept = Accept::FirstOfCollection);

  FontProgram(FontProgram&&) noexcept;
  FontProgram& operator=(FontProgram&&) noexcept;
  ~FontProgram();

  std::string_view bytes() const;
  // Raw bytes of a table of the (first) font, or none.
  std::optional<std::string_view> table(std::string_view tag) const;
  // Length of a table, 0 when absent.
  size_t table_size(std::string_view tag) const {
    auto t = table(tag);
    return t ? t->size() : 0;
  }

  FontMetrics metrics() const;
  uint16_t units_per_em() const;
  // hmtx advance; absent for a glyph at or above maxp numGlyphs.
  std::optional<uint16_t> advance_width(uint32_t glyph) const;

  // The character map: the kit's Unicode subtable, else a Windows symbol one.
  bool has_char_map() const;
  bool is_symbol_map() const;
  // Glyph of a character in the character map, 0 when unmapped.
  uint32_t map_char(char32_t ch) const;
  // As map_char, retrying ch + 0xF000 for ch <= U+00FF in a symbol map.
  uint32_t glyph_for_char(char32_t ch) const;
  // The Unicode subtable alone (embedding works from it).
  bool has_unicode_map() const;

  // Walks a map's mappings with a glyph other than 0, in ascending character
  // order: next() gives one pair at a time, none at the end.
  class MappingCursor {
   public:
    std::optional<CharMapping> next();

   private:
    friend class FontProgram;
    MappingCursor(const FontProgram* program, int charmap) : program_(program), charmap_(charmap) {}
    const FontProgram* program_;
    int charmap_;  // index in the kit's list, -1 for none
    bool started_ = false;
    unsigned long code_ = 0;
  };
  MappingCursor unicode_mappings() const;
  MappingCursor char_map_mappings() const;

  // The first subtable of the cmap table, in table order, that maps the code.
  std::optional<uint32_t> raw_cmap_lookup(uint32_t code) const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit FontProgram(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A name-table string: the first record of the ID whose language is exactly
// "en", else the first record of the ID; at most 128 bytes of UTF-8, never
// empty.
std::optional<std::string> name_string(const FontProgram& program, uint16_t name_id);

// The texts of the records of one name ID in table order, as the kit decodes
// them, up to the first record it cannot decode.
std::string name_records_text(const FontProgram& program, uint16_t name_id);

// Whether a single font file maps every character of the text to a glyph
// other than 0 (line feeds and carriage returns are skipped).
bool program_covers_text(std::string_view program, std::string_view text);

// Longest name string kept.
inline constexpr size_t kMaxNameBytes = 128;

}  // namespace quillet::fonts
