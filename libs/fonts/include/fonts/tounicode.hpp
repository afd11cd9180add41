#pragma once
// ToUnicode CMaps: the CMap tokenizer and the code-to-text map of a font.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/encoding.hpp"
#include "fonts/range_index.hpp"

namespace quillet::fonts {

using ByteView = std::string_view;

// Entry budget of one CMap parse: a single entry costs 1, a range 2.
inline constexpr uint64_t kCMapEntryBudget = 1048576;
// Longest destination kept, in UTF-16 code units.
inline constexpr size_t kMaxDestinationUnits = 256;
// Codes below this are served by the direct table and the single-code bits.
inline constexpr uint32_t kDirectCodes = 0x10000;
inline constexpr uint32_t kNoRange = 4294967295u;

struct CMapToken {
  enum class Kind : uint8_t { Hex, InvalidHex, ArrayStart, ArrayEnd, Other };
  Kind kind = Kind::Other;
  // Hex: the decoded bytes; Other: the raw text of the token; else empty.
  std::string bytes;

  bool is_other(std::string_view text) const { return kind == Kind::Other && bytes == text; }
  friend bool operator==(const CMapToken&, const CMapToken&) = default;
};

struct CMapCursor {
  ByteView data;
  size_t pos = 0;
};

// The next token, or none at the end of the data.
std::optional<CMapToken> next_cmap_token(CMapCursor& cursor);

// Reads the n tokens of one entry of a CMap section into `group`; false when
// the section's end keyword or the end of data comes first (the incomplete
// entry is dropped).
bool read_cmap_group(CMapCursor& cursor, size_t n, std::string_view end_keyword, std::vector<CMapToken>& group);

// The big-endian number of a hex string's bytes, kept to its low 32 bits.
uint32_t cmap_code(std::string_view bytes);

// Big-endian UTF-16 code units of the bytes, at most kMaxDestinationUnits; an
// odd last byte becomes a unit's high byte.
std::vector<uint16_t> utf16be_units(std::string_view bytes);
// utf16be_units decoded to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16be_text(std::string_view bytes);
// UTF-16 code units decoded to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const std::vector<uint16_t>& units);

struct ToUnicodeRange {
  std::vector<uint16_t> destination;
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t sequence = 0;
  friend bool operator==(const ToUnicodeRange&, const ToUnicodeRange&) = default;
};

// The text a range gives a code: the destination with the code's offset from
// low added to its last unit (wrapping at 65536).
std::string utf16_destination(const ToUnicodeRange& range, uint32_t code);

class ToUnicodeMap {
 public:
  struct Single {
    uint32_t sequence = 0;
    std::string text;
    friend bool operator==(const Single&, const Single&) = default;
  };

  // Reads the bfchar and bfrange sections of a decoded CMap, then rebuilds
  // the lookup tables. Never fails; stops at the entry budget.
  void parse_cmap(ByteView data);
  // The code's text (UTF-8): the later of its single entry and its range,
  // else the encoding text map's entry, else none.
  std::optional<std::string> lookup(uint32_t code) const;

  // Additions during a parse: refused (false) when the budget is spent.
  bool add_single(uint64_t& budget, uint32_t& sequence, uint32_t code, std::string text);
  bool add_range(uint64_t& budget, uint32_t& sequence, uint32_t low, uint32_t high, std::vector<uint16_t> units);
  // Rebuilds the range index, direct table and single-code bits.
  void rebuild_tables();

  const std::vector<ToUnicodeRange>& ranges() const { return ranges_; }
  const std::unordered_map<uint32_t, Single>& singles() const { return singles_; }
  const EncodingText& encoding() const { return encoding_; }
  void set_encoding(EncodingText encoding) { encoding_ = std::move(encoding); }
  bool empty() const { return ranges_.empty() && singles_.empty() && encoding_.empty(); }

  friend bool operator==(const ToUnicodeMap&, const ToUnicodeMap&) = default;

 private:
  std::vector<ToUnicodeRange> ranges_;
  RangeIndex range_index_;
  std::vector<uint32_t> direct_;
  std::vector<uint64_t> single_bits_;
  EncodingText encoding_;
  std::unordered_map<uint32_t, Single> singles_;
};

}  // namespace quillet::fonts
