#pragma once
// The program's private marks in the files it writes: the character an
// appearance could not draw (QLUndrawn), and font files holding a whole
// embedded program (QLFullFont), with the lookup of an embedded font's parts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::fonts {

inline constexpr std::string_view kUndrawnKey = "QLUndrawn";
inline constexpr std::string_view kFullFontKey = "QLFullFont";
// Streams one matcher decodes at most.
inline constexpr uint64_t kMaxMatcherDecodes = 16;

// The marked character, or none.
std::optional<char32_t> undrawn_char(const cos::Dictionary& dict);
// Sets (or with none removes) the mark.
void set_undrawn_char(cos::Dictionary& dict, std::optional<char32_t> ch);

// Recognises font-file streams that hold one program whole.
struct FullFontMatcher {
  std::string program;
  std::map<cos::ObjectId, bool> verdicts;
  uint64_t decodes = 0;

  explicit FullFontMatcher(std::string program_bytes) : program(std::move(program_bytes)) {}
  bool matches(const cos::Document& doc, cos::ObjectId id, const cos::Object& object);
};

struct EmbeddedFontParts {
  std::string name;
  cos::Dictionary font;
  cos::Dictionary descendant;
  cos::ObjectId font_file;
};

// The parts of a Type0 font resource whose descendant's descriptor refers to
// its FontFile2 (or FontFile3); none for anything else.
std::optional<EmbeddedFontParts> embedded_font_parts(const cos::Document& doc, std::string_view name,
                                                     const cos::Object& value);

}  // namespace quillet::fonts
