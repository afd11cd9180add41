#pragma once
// A PDF font resource as the program reads it: how shown strings split into
// codes, the width of each code, the text of codes and the codes of a text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fonts/range_index.hpp"
#include "fonts/standard.hpp"
#include "fonts/tounicode.hpp"

namespace quillet::cos {
class Document;
class Dictionary;
}  // namespace quillet::cos

namespace quillet::fonts {

// Entries kept from a font's CMaps and W array; the rest is read and dropped.
inline constexpr size_t kMaxCodeSpaceRanges = 65536;
inline constexpr size_t kMaxCidEntries = 65536;
inline constexpr size_t kMaxWidthRanges = 1048576;
// Decode caps of the streams a font load reads.
inline constexpr uint64_t kFontStreamCap = 16777216;  // 16 MiB
inline constexpr uint64_t kCidToGidMapCap = 131072;   // 128 KiB

struct CodeSpaceRange {
  std::string low;
  std::string high;
  uint64_t bytes = 0;
  friend bool operator==(const CodeSpaceRange&, const CodeSpaceRange&) = default;
};

struct CodeSpace {
  enum class Kind : uint8_t { OneByte, TwoByte, Ranges };
  Kind kind = Kind::OneByte;
  // Sorted by byte count, shortest first (stable); never empty for Ranges.
  std::vector<CodeSpaceRange> ranges;
  friend bool operator==(const CodeSpace&, const CodeSpace&) = default;
};

struct WidthRange {
  uint32_t first = 0;
  uint32_t last = 0;
  double width = 0;
  friend bool operator==(const WidthRange&, const WidthRange&) = default;
};

// Codes low..high select CIDs first_cid, first_cid + 1, ...
struct CidRange {
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t first_cid = 0;
  friend bool operator==(const CidRange&, const CidRange&) = default;
};

// A character code of a shown string: its value and the bytes it took.
struct CharCode {
  uint32_t value = 0;
  uint64_t bytes = 0;
  friend bool operator==(const CharCode&, const CharCode&) = default;
};

struct PdfFont {
  std::string name = "Helvetica";
  bool cid = false;
  CodeSpace code_space;
  uint64_t code_length = 1;
  uint32_t first_char = 0;
  std::vector<double> widths;
  double default_width = 500;
  bool dw_given = false;
  double width_scale = 0.001;
  double ascent = 0.9;
  double descent = -0.25;
  std::unordered_map<uint32_t, double> cid_widths;
  std::vector<WidthRange> w_ranges;
  RangeIndex w_range_index;
  std::vector<CidRange> cid_ranges;
  RangeIndex cid_range_index;
  ToUnicodeMap to_unicode;
  std::unordered_map<char32_t, uint32_t> reverse;
  bool subset = false;
  std::vector<uint64_t> glyph_present;
  bool bold = false;
  bool italic = false;
  bool legacy_indic = false;
  StandardFont standard = kHelvetica;

  // Reads a font dictionary. Never fails: what cannot be read keeps its default.
  static PdfFont load(const cos::Document& doc, const cos::Dictionary& font);

  // True when the code shows exactly the character and the font has a glyph for it.
  bool maps_code_to_char(uint32_t code, char32_t ch) const;
  // The codes of a shown string, in order; no byte is dropped.
  std::vector<CharCode> split_codes(std::string_view bytes) const;
  // Advance of a code in text space, before multiplication by the font size.
  double glyph_width(uint32_t code) const;
  // The UTF-8 text of all codes of the string that have one.
  std::string decode_codes(std::string_view bytes) const;
  // The bytes that show the UTF-8 text, or none when a character cannot be shown.
  std::optional<std::string> encode_text(std::string_view text) const;

  // The CID a code selects (codes outside every range: CID 0).
  uint32_t cid_of(uint32_t code) const;

  friend bool operator==(const PdfFont&, const PdfFont&) = default;
};

// The Helvetica record used where no font dictionary can be read.
const PdfFont& default_font();

}  // namespace quillet::fonts
