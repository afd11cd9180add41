// Font licence verdicts, name keys and substitution verdicts.

#include "fonts/licence.hpp"

#include "fonts/embedded_program.hpp"
#include "fonts/program.hpp"

namespace quillet::fonts {

namespace {

std::unexpected<std::string> refuse(std::string_view message) { return std::unexpected(std::string(message)); }

// Descriptor flag bits, numbered from 1 as PDF numbers them.
constexpr uint32_t kFixedPitch = 1u << 0;
constexpr uint32_t kSerif = 1u << 1;
constexpr uint32_t kItalic = 1u << 6;
constexpr uint32_t kForceBold = 1u << 18;

}  // namespace

std::string font_name_key(std::string_view name) {
  if (auto plus = name.rfind('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  std::string key;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key += c;
    }
  }
  return key;
}

std::expected<void, std::string> font_licence(std::string_view bytes) {
  auto names = family_name(bytes);
  if (!names) return std::unexpected(names.error());
  const std::string key = font_name_key(names->family);
  for (std::string_view excluded : kExcludedFamilyKeys) {
    if (key.starts_with(excluded)) return refuse("this font family is excluded by the project's asset policy");
  }
  auto program = FontProgram::parse(bytes, FontProgram::Accept::SingleFont);
  if (!program) return std::unexpected(program.error());
  std::string owner = name_records_text(*program, 0) + name_records_text(*program, 8);
  for (char& c : owner) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (owner.find("adobe") != std::string::npos) {
    return refuse("Adobe-authored font assets are excluded by the project's asset policy");
  }
  const std::string licence = name_records_text(*program, 13);
  for (std::string_view pattern : kLicencePatterns) {
    if (licence.find(pattern) != std::string::npos) return {};
  }
  return refuse(
      "select an openly licensed font whose name table declares its licence (OFL, Apache, Ubuntu, Bitstream Vera or "
      "MIT)");
}

std::vector<KnownFont> find_known_fonts(std::string_view name) {
  const std::string key = font_name_key(name);
  std::vector<KnownFont> out;
  for (const KnownFont& f : KNOWN_FONTS) {
    if (font_name_key(f.family) == key || font_name_key(std::string(f.family) + " " + std::string(f.style)) == key) {
      out.push_back(f);
    }
  }
  return out;
}

FontSubstitution substitution_verdict(const FontFacts& facts) {
  FontSubstitution v;
  if (facts.embedded) return v;
  const StandardClass c = classify_standard_font(facts.base_font);
  if (c.match != StandardFontMatch::None) {
    v.kind = FontSubstitution::Kind::Standard;
    v.standard = c.font;
    v.reason = c.match == StandardFontMatch::Exact ? SubstitutionReason::ExactMetrics : SubstitutionReason::NameHint;
    return v;
  }
  if (auto known = find_known_fonts(facts.base_font); !known.empty()) {
    v.kind = FontSubstitution::Kind::Known;
    v.known = known.front();
    v.reason = SubstitutionReason::FamilyAvailable;
    return v;
  }
  if (facts.ordering) {
    for (std::string_view cjk : {"KR", "GB1", "CNS1", "Japan1", "Korea1"}) {
      if (*facts.ordering == cjk) {
        v.reason = SubstitutionReason::NoFaceForScript;
        return v;
      }
    }
  }
  StandardFont base = kHelvetica;
  if (facts.flags & kFixedPitch) {
    base = kCourier;
  } else if (facts.flags & kSerif) {
    base = kTimesRoman;
  }
  if (facts.flags & kItalic) base = static_cast<StandardFont>(base + 2);
  if (facts.flags & kForceBold) base = static_cast<StandardFont>(base + 1);
  v.kind = FontSubstitution::Kind::Standard;
  v.standard = base;
  v.reason = SubstitutionReason::DescriptorFlags;
  return v;
}

}  // namespace quillet::fonts
