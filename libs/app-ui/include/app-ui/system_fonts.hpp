#pragma once
// Fallback faces borrowed from the system's fonts for the scripts the
// compiled-in faces lack: six script slots and one language slot (Arabic, or
// Simplified or Traditional Chinese). With WINDIR or SystemRoot set, the
// candidates are exactly the Windows Fonts folder's files; otherwise
// fontconfig chooses each slot's face by its probe character and language.
// Each slot is resolved once per process and then shared.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::ui {

// Which list fills the language slot: Arabic for every interface language but
// the two Chinese ones.
enum class FallbackVariant : uint8_t { Default = 0, SimplifiedChinese = 1, TraditionalChinese = 2 };

// "zh-hans" and "zh-hant" (ASCII case ignored) give their variants, every
// other language code Default.
FallbackVariant fallback_variant_for(std::string_view language);

}  // namespace quillet::ui

namespace quillet::ui::system_fonts {

inline constexpr std::string_view kLogTarget = "quillet_app_ui::system_fonts";
// File-size limits: exact byte counts, a file of exactly the limit is taken.
inline constexpr uint64_t kScriptFaceLimit = 33'554'432;   // 32 MiB
inline constexpr uint64_t kChineseFaceLimit = 100'663'296;  // 96 MiB
// Faces of a collection looked at, from index 0.
inline constexpr uint32_t kMaxCollectionFaces = 16;

// A loaded face: the whole file (shared, read-only), the face's index in it.
struct Face {
  std::shared_ptr<const std::string> bytes;
  uint32_t index = 0;
  std::filesystem::path path;
};
// A slot's kept result: a shared handle, or null for an empty slot.
using FaceHandle = std::shared_ptr<const Face>;

// One slot's candidates and test.
struct Slot {
  std::string_view face_name;  // the name the interface fonts register it under
  char32_t probe = 0;
  std::span<const std::string_view> candidates;  // Windows Fonts folder file names, in order
  uint64_t limit = 0;
  std::string_view language;  // for fontconfig: the language whose face is preferred
};

// The six script slots in installation order: devanagari, telugu, sinhala,
// tamil, hebrew, hangul.
std::span<const Slot> script_slots();
// The language slot's row of a variant.
const Slot& language_slot(FallbackVariant variant);

// WINDIR, else SystemRoot, else "C:\Windows", joined with "Fonts".
std::filesystem::path fonts_dir();
// Whether the Windows candidate files are used (WINDIR or SystemRoot is set).
bool windows_mode();
// Whether QUILLET_SYSTEM_FONTS turns the fallbacks off (exactly "0").
bool fallbacks_disabled();

// The first of the file's first 16 faces that maps the probe character, when
// the path names a regular file no larger than the limit; nothing on every
// failure. Logs the face taken.
std::optional<Face> load_face_for_char(const std::filesystem::path& path, char32_t probe, uint64_t limit);

// fontconfig's file and face index for a character and a language (an empty
// language: any); nothing when no installed face maps the character.
std::optional<std::pair<std::filesystem::path, uint32_t>> fontconfig_match(char32_t probe,
                                                                            std::string_view language);
// fontconfig's file for a family name, when an installed face answers to
// that family (directly or as its metric alias, e.g. "Arial" to Liberation
// Sans); nothing when fontconfig would substitute an unrelated face.
std::optional<std::filesystem::path> fontconfig_family_file(std::string_view family);

// Resolves a slot now, without keeping the result (the kept slots below call
// this once each).
FaceHandle resolve_slot(const Slot& slot);

FaceHandle devanagari_fallback();
FaceHandle telugu_fallback();
FaceHandle sinhala_fallback();
FaceHandle tamil_fallback();
FaceHandle hebrew_fallback();
FaceHandle hangul_fallback();
FaceHandle language_fallback(FallbackVariant variant);

}  // namespace quillet::ui::system_fonts
