// System fallback faces: the Windows Fonts folder's candidate files when the
// environment names a Windows folder, fontconfig's choice otherwise. Every
// failure is silent and local to one candidate; only the face taken is
// logged.

#include "freetype_library.hpp"
#include "app-ui/system_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "log/log.hpp"

namespace quillet::ui {

FallbackVariant fallback_variant_for(std::string_view language) {
  auto same = [&](std::string_view code) {
    if (language.size() != code.size()) return false;
    for (size_t i = 0; i < code.size(); ++i) {
      char c = language[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != code[i]) return false;
    }
    return true;
  };
  if (same("zh-hans")) return FallbackVariant::SimplifiedChinese;
  if (same("zh-hant")) return FallbackVariant::TraditionalChinese;
  return FallbackVariant::Default;
}

}  // namespace quillet::ui

namespace quillet::ui::system_fonts {
namespace {

constexpr std::array<std::string_view, 5> kDevanagariFiles = {"Nirmala.ttf", "NirmalaB.ttf", "mangal.ttf",
                                                              "aparaj.ttf", "utsah.ttf"};
constexpr std::array<std::string_view, 3> kTeluguFiles = {"Nirmala.ttc", "Nirmala.ttf", "gautami.ttf"};
constexpr std::array<std::string_view, 3> kSinhalaFiles = {"Nirmala.ttc", "Nirmala.ttf", "iskpota.ttf"};
constexpr std::array<std::string_view, 3> kTamilFiles = {"Nirmala.ttc", "Nirmala.ttf", "latha.ttf"};
constexpr std::array<std::string_view, 4> kHebrewFiles = {"segoeui.ttf", "arial.ttf", "tahoma.ttf", "david.ttf"};
constexpr std::array<std::string_view, 3> kHangulFiles = {"malgun.ttf", "gulim.ttc", "batang.ttc"};
constexpr std::array<std::string_view, 3> kArabicFiles = {"segoeui.ttf", "tahoma.ttf", "arial.ttf"};
constexpr std::array<std::string_view, 4> kSimplifiedFiles = {"msyh.ttc", "msjh.ttc", "simsun.ttc", "mingliu.ttc"};
constexpr std::array<std::string_view, 4> kTraditionalFiles = {"msjh.ttc", "msyh.ttc", "mingliu.ttc", "simsun.ttc"};

const std::array<Slot, 6> kScriptSlots = {{
    {"system-devanagari-fallback", U'\u0915', kDevanagariFiles, kScriptFaceLimit, "hi"},
    {"system-telugu-fallback", U'\u0C15', kTeluguFiles, kScriptFaceLimit, "te"},
    {"system-sinhala-fallback", U'\u0D9A', kSinhalaFiles, kScriptFaceLimit, "si"},
    {"system-tamil-fallback", U'\u0B95', kTamilFiles, kScriptFaceLimit, "ta"},
    {"system-hebrew-fallback", U'\u05D0', kHebrewFiles, kScriptFaceLimit, "he"},
    {"system-hangul-fallback", U'\uD7A3', kHangulFiles, kScriptFaceLimit, "ko"},
}};

const std::array<Slot, 3> kLanguageSlots = {{
    {"system-fallback", U'\u0627', kArabicFiles, kScriptFaceLimit, "ar"},
    {"system-fallback", U'\u6B22', kSimplifiedFiles, kChineseFaceLimit, "zh-cn"},
    {"system-fallback", U'\u8AAA', kTraditionalFiles, kChineseFaceLimit, "zh-tw"},
}};

// Whether face i of the bytes opens, has a usable character map and maps
// the probe.
bool face_maps(FT_Library library, const std::string& bytes, uint32_t index, char32_t probe) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                         static_cast<FT_Long>(index), &face) != 0) {
    return false;
  }
  bool maps = false;
  FT_ULong cmap_length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, nullptr, &cmap_length) == 0 && cmap_length > 3 &&
      (face->charmap != nullptr || FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)) {
    maps = FT_Get_Char_Index(face, static_cast<FT_ULong>(probe)) != 0;
  }
  FT_Done_Face(face);
  return maps;
}

// Reads a regular file no larger than the limit; nothing on any failure.
std::shared_ptr<const std::string> read_bounded(const std::filesystem::path& path, uint64_t limit) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return nullptr;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > limit) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
  in.read(bytes->data(), static_cast<std::streamsize>(size));
  if (static_cast<uintmax_t>(in.gcount()) != size) return nullptr;
  return bytes;
}

Face taken(const std::filesystem::path& path, std::shared_ptr<const std::string> bytes, uint32_t index) {
  QLOG_INFO(kLogTarget, "interface font fallback: {} (face {})", path.string(), index);
  return Face{std::move(bytes), index, path};
}

// Like load_face_for_char, trying the preferred face (fontconfig's choice)
// before the others.
std::optional<Face> load_face(const std::filesystem::path& path, char32_t probe, uint64_t limit,
                              std::optional<uint32_t> preferred) {
  auto bytes = read_bounded(path, limit);
  if (!bytes) return std::nullopt;
  FtLibrary ft;
  if (!ft.library) return std::nullopt;
  if (preferred && *preferred < kMaxCollectionFaces && face_maps(ft.library, *bytes, *preferred, probe)) {
    return taken(path, std::move(bytes), *preferred);
  }
  for (uint32_t i = 0; i < kMaxCollectionFaces; ++i) {
    if (face_maps(ft.library, *bytes, i, probe)) return taken(path, std::move(bytes), i);
  }
  return std::nullopt;
}

// fontconfig is initialised once; its configuration is read-only afterwards
// and released at exit.
struct FcConfigHolder {
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~FcConfigHolder() {
    if (config) FcConfigDestroy(config);
  }
};
FcConfig* fc_config() {
  static FcConfigHolder holder;
  return holder.config;
}
std::mutex& fc_mutex() {
  static std::mutex m;
  return m;
}

bool lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const Slot> script_slots() { return kScriptSlots; }
const Slot& language_slot(FallbackVariant variant) {
  const auto i = static_cast<size_t>(variant);
  return kLanguageSlots[i < kLanguageSlots.size() ? i : 0];
}

std::filesystem::path fonts_dir() {
  const char* windir = std::getenv("WINDIR");
  if (windir == nullptr) windir = std::getenv("SystemRoot");
  return std::filesystem::path(windir != nullptr ? windir : "C:\\Windows") / "Fonts";
}

bool windows_mode() { return std::getenv("WINDIR") != nullptr || std::getenv("SystemRoot") != nullptr; }

bool fallbacks_disabled() {
  const char* value = std::getenv("QUILLET_SYSTEM_FONTS");
  return value != nullptr && std::string_view(value) == "0";
}

std::optional<Face> load_face_for_char(const std::filesystem::path& path, char32_t probe, uint64_t limit) {
  return load_face(path, probe, limit, std::nullopt);
}

std::optional<std::pair<std::filesystem::path, uint32_t>> fontconfig_match(char32_t probe,
                                                                            std::string_view language) {
  std::lock_guard lock(fc_mutex());
  FcConfig* config = fc_config();
  if (config == nullptr) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, static_cast<FcChar32>(probe));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  if (!language.empty()) {
    const std::string lang(language);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
  }
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  std::optional<std::pair<std::filesystem::path, uint32_t>> found;
  for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
    FcPattern* font = set->fonts[i];
    FcCharSet* charset = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, static_cast<FcChar32>(probe)) ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
      continue;
    }
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    (void)FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The high half of the index names a variable font's instance.
    found = std::pair{std::filesystem::path(reinterpret_cast<const char*>(file)), static_cast<uint32_t>(index & 0xFFFF)};
  }
  if (set) FcFontSetDestroy(set);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}

std::optional<std::filesystem::path> fontconfig_family_file(std::string_view family) {
  // Faces made to the family's metrics, which fontconfig's own aliases name.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMetricAliases = {{
      {"arial", "liberation sans"},
      {"arial", "arimo"},
      {"arial", "albany amt"},
      {"arial", "albany"},
  }};
  std::lock_guard lock(fc_mutex());
  FcConfig* config = fc_config();
  if (config == nullptr) return std::nullopt;
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::optional<std::filesystem::path> found;
  if (match != nullptr) {
    FcChar8* got = nullptr;
    bool answers = false;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &got) == FcResultMatch && !answers; ++i) {
      const std::string_view g(reinterpret_cast<const char*>(got));
      if (lower_equal(g, family)) answers = true;
      for (const auto& [alias_of, face] : kMetricAliases) {
        if (lower_equal(family, alias_of) && lower_equal(g, face)) answers = true;
      }
    }
    FcChar8* file = nullptr;
    int weight = 0, slant = 0;
    const bool regular = FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
                         weight == FC_WEIGHT_REGULAR && FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch &&
                         slant == FC_SLANT_ROMAN;
    if (answers && regular && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      found = std::filesystem::path(reinterpret_cast<const char*>(file));
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

FaceHandle resolve_slot(const Slot& slot) {
  if (fallbacks_disabled()) return nullptr;
  if (windows_mode()) {
    const std::filesystem::path dir = fonts_dir();
    for (std::string_view file : slot.candidates) {
      if (auto face = load_face_for_char(dir / file, slot.probe, slot.limit)) {
        return std::make_shared<const Face>(std::move(*face));
      }
    }
    return nullptr;
  }
  const auto match = fontconfig_match(slot.probe, slot.language);
  if (!match) return nullptr;
  if (auto face = load_face(match->first, slot.probe, slot.limit, match->second)) {
    return std::make_shared<const Face>(std::move(*face));
  }
  return nullptr;
}

namespace {

template <size_t I>
FaceHandle kept_script_slot() {
  static const FaceHandle kept = resolve_slot(kScriptSlots[I]);
  return kept;
}

}  // namespace

FaceHandle devanagari_fallback() { return kept_script_slot<0>(); }
FaceHandle telugu_fallback() { return kept_script_slot<1>(); }
FaceHandle sinhala_fallback() { return kept_script_slot<2>(); }
FaceHandle tamil_fallback() { return kept_script_slot<3>(); }
FaceHandle hebrew_fallback() { return kept_script_slot<4>(); }
FaceHandle hangul_fallback() { return kept_script_slot<5>(); }

FaceHandle language_fallback(FallbackVariant variant) {
  static std::array<std::once_flag, 3> once;
  static std::array<FaceHandle, 3> kept;
  auto i = static_cast<size_t>(variant);
  if (i >= kept.size()) i = 0;
  std::call_once(once[i], [&] { kept[i] = resolve_slot(kLanguageSlots[i]); });
  return kept[i];
}

}  // namespace quillet::ui::system_fonts
