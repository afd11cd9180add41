#pragma once
// Encoding CMaps of composite fonts, embedded or predefined, and the text
// their codes stand for when a font has no ToUnicode map.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cjk_data.hpp"
#include "fonts/encoding.hpp"
#include "fonts/pdf_font.hpp"
#include "fonts/winansi.hpp"

namespace quillet::fonts::detail {

// The code-space ranges (as read) and code-to-CID entries of an encoding
// CMap. A code's CID comes from the earliest entry that covers it.
struct EncodingCMap {
  std::vector<CodeSpaceRange> code_spaces;
  std::vector<CidRange> cid_ranges;
};

// Reads the codespacerange, cidrange and cidchar sections of a CMap, then
// appends those of the predefined CMap it names with usecmap, so that its
// own entries come first and win. Entries past the font record's limits are
// dropped.
EncodingCMap read_encoding_cmap(std::string_view data);

// Appends the entries of `base`, within the limits, after those of `cmap`.
void append_encoding_cmap(EncodingCMap& cmap, const EncodingCMap& base);

// A predefined CMap the library carries (never Identity-H or Identity-V),
// read on first use and kept for the life of the process; none when the
// name is not one.
std::shared_ptr<const EncodingCMap> predefined_cmap(std::string_view name);
// The character collection of a carried predefined CMap; None for others.
CjkCollection predefined_cmap_collection(std::string_view name);
// How the codes of a predefined Unicode CMap (Uni...-UCS2-H, -UTF16-V, ...)
// write their characters; none for other names.
// The Unicode form a CMap name states in one of its dash-separated pieces
// ("UniJIS-UTF16-H": UTF-16), or none.
std::optional<UnicodeCMapEncoding> unicode_form_in_name(std::string_view name);
std::optional<UnicodeCMapEncoding> predefined_unicode_form(std::string_view name);

// The collection named by a registry and an ordering ("Adobe", "Japan1").
CjkCollection collection_of(std::string_view registry, std::string_view ordering);
// The character a collection's table gives a CID, or 0.
char32_t collection_char(CjkCollection collection, uint32_t cid);

// The character a code of a predefined Unicode CMap writes, or 0.
char32_t unicode_code_char(UnicodeCMapEncoding form, uint32_t code);

// Text for the codes of a composite font that has no ToUnicode map: the
// code's own character under a Unicode CMap (`form`; a private-use one is
// replaced by the collection's character for its CID), else the character
// the collection's table gives the code's CID. Codes without a CID entry
// in a CMap that has some get none.
EncodingText composite_encoding_text(const PdfFont& font, std::optional<UnicodeCMapEncoding> form,
                                     CjkCollection collection);

}  // namespace quillet::fonts::detail
