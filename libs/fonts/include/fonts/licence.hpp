#pragma once
// The program's font policy: licence verdicts on outside font programs,
// the name key fonts are compared by, the (empty) list of known fonts, and
// the verdict on which face stands in for a font a document does not embed.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/standard.hpp"

namespace quillet::fonts {

// Family keys refused whatever their licence (a key beginning with one).
inline constexpr std::array<std::string_view, 5> kExcludedFamilyKeys = {"sourcehan", "sourcesans", "sourceserif",
                                                                        "notosanscjk", "notoserifcjk"};
// Searched in this order, case respected, in the licence description.
inline constexpr std::array<std::string_view, 6> kLicencePatterns = {
    "SIL OPEN FONT", "SIL Open Font", "Apache License", "Ubuntu Font Licence", "Bitstream Vera", "MIT License"};

// Lower-case ASCII letters and digits of the name after its last plus sign.
std::string font_name_key(std::string_view name);

// Accepted, or refused with a message.
std::expected<void, std::string> font_licence(std::string_view program);

struct KnownFont {
  std::string_view family;
  std::string_view style;
  friend bool operator==(const KnownFont&, const KnownFont&) = default;
};
// The built-in list of known fonts: empty in this configuration.
inline constexpr std::array<KnownFont, 0> KNOWN_FONTS{};

// Entries whose family, or family and style joined by a space, has the
// name's key, in list order.
std::vector<KnownFont> find_known_fonts(std::string_view name);

enum class SubstitutionReason : uint8_t {
  Embedded,         // the font is embedded: nothing to substitute
  ExactMetrics,     // a standard-14 name or a well-known alias of one
  NameHint,         // the name only hints at a standard family
  FamilyAvailable,  // the exact family is a known font
  NoFaceForScript,  // no face for the CJK script the font declares
  DescriptorFlags,  // the nearest standard face by the descriptor flags
};

struct FontSubstitution {
  enum class Kind : uint8_t { None, Standard, Known };
  Kind kind = Kind::None;
  StandardFont standard = kNoStandardFont;  // Kind::Standard
  KnownFont known;                          // Kind::Known
  SubstitutionReason reason = SubstitutionReason::Embedded;
};

// What is known of a document font: BaseFont without its subset tag, the
// CIDSystemInfo Ordering, the descriptor Flags and whether it is embedded.
struct FontFacts {
  std::string_view base_font;
  std::optional<std::string_view> ordering;
  uint32_t flags = 0;
  bool embedded = false;
};

FontSubstitution substitution_verdict(const FontFacts& facts);

}  // namespace quillet::fonts
