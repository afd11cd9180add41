#pragma once
// The interface's faces and font families, and the toolkit atlas built from
// them. Four families: the proportional one (ordinary text), the monospace
// one, and "medium" (buttons, emphasised labels) and "semibold" (headings)
// that widgets choose by name. A family is the ordered list of faces in which
// a character is looked up, first face first; each (family, size) is one
// toolkit font merged from those faces.
//
// The toolkit keeps 16-bit characters: characters outside the Basic
// Multilingual Plane are not drawn. The atlas bakes Latin, Vietnamese,
// Cyrillic, Greek and General Punctuation, the characters of the active
// catalog, and the characters the interface was seen drawing without a
// glyph (rebuilt between frames, at most once per kMinRebuildInterval).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app-ui/system_fonts.hpp"

struct ImFont;
struct ImFontAtlas;

namespace quillet::window {
class Context;
}

namespace quillet::ui::theme {

// Family names.
inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";
inline constexpr std::string_view kMedium = "medium";
inline constexpr std::string_view kSemibold = "semibold";

// Face names.
inline constexpr std::string_view kInter = "Inter";
inline constexpr std::string_view kInterMedium = "Inter-Medium";
inline constexpr std::string_view kInterSemiBold = "Inter-SemiBold";
inline constexpr std::string_view kJetBrainsMono = "JetBrainsMono";
inline constexpr std::string_view kArialFace = "ketrel-arial";
inline constexpr std::string_view kLanguageFallbackFace = "system-fallback";
// The toolkit's own default face (its built-in bitmap-style font).
inline constexpr std::string_view kToolkitFace = "ProggyClean";

// The size of ordinary interface text, in points.
inline constexpr float kDefaultFontSize = 13.0f;
// The largest face file that reaches the atlas ("arial.ttf" and the script
// slots; the Chinese slots carry their own larger limit).
inline constexpr uint64_t kMaxFaceFileBytes = system_fonts::kScriptFaceLimit;
// Run-time characters are baked at most this often.
inline constexpr std::chrono::milliseconds kMinRebuildInterval{750};
// Sizes a family may be asked for, in points.
inline constexpr float kMinFontSize = 4.0f;
inline constexpr float kMaxFontSize = 96.0f;

// Per-face rendering switches of the toolkit: the embedded faces turn
// hinting off, and JetBrains Mono also the auto-hinter fallback.
struct FaceOptions {
  bool hinting = true;
  bool auto_hint = true;
  friend bool operator==(const FaceOptions&, const FaceOptions&) = default;
};

// One face of the definitions: bytes (static data, or a shared file), the
// face index within them, the options, and the largest file it may be.
struct FontFace {
  std::string_view bytes;
  std::shared_ptr<const std::string> owner;  // null for static data
  uint32_t index = 0;
  FaceOptions options;
  uint64_t size_limit = kMaxFaceFileBytes;
  bool toolkit_default = false;  // the toolkit's built-in face: no bytes
};

struct FontDefinitions {
  std::map<std::string, FontFace, std::less<>> faces;
  std::map<std::string, std::vector<std::string>, std::less<>> families;
  // The lookup order of a family; empty when it has none.
  const std::vector<std::string>& family(std::string_view name) const;
};

// The toolkit's defaults and the four embedded faces.
FontDefinitions font_definitions();
// Registers static bytes under the name with the embedded faces' options,
// replacing a face of that name.
void add_embedded_font(FontDefinitions& definitions, std::string_view name, std::string_view bytes);
// The whole file as a face (index 0, default options), or nothing when it
// can't be read. Does not check the contents.
std::optional<FontFace> load_font_file(const std::filesystem::path& folder, std::string_view file);
// The complete definitions: embedded faces, the system fallbacks that exist
// (none with QUILLET_SYSTEM_FONTS=0), and Arial in front when available.
FontDefinitions install_fonts(FallbackVariant variant);

// Why a face is kept out of the atlas; nothing when it may go in. FreeType
// must open the face, it must have a character map, and its file must be no
// larger than its limit.
std::optional<std::string> check_face(const FontFace& face);

// Whether the character is drawn with a face of the family (first face that
// maps it); false outside the Basic Multilingual Plane.
bool family_covers(const FontDefinitions& definitions, std::string_view family, char32_t ch);

// Character maps of the faces of some definitions.
struct Coverage;

// The atlas of installed definitions: one toolkit font per (family, size).
class InterfaceFonts {
 public:
  explicit InterfaceFonts(ImFontAtlas* atlas);
  ~InterfaceFonts();
  InterfaceFonts(const InterfaceFonts&) = delete;
  InterfaceFonts& operator=(const InterfaceFonts&) = delete;

  // New definitions: the atlas is rebuilt at the next frame boundary.
  void install(FontDefinitions definitions, FallbackVariant variant);
  std::optional<FallbackVariant> installed_variant() const { return variant_; }
  const FontDefinitions& definitions() const { return definitions_; }

  // The characters of the active catalog's texts, baked at every rebuild.
  void set_catalog_text(std::string_view text);

  // The toolkit font of a family at a size: baked at the next boundary when
  // new (meanwhile the nearest size of the family, or the default font).
  ImFont* font(std::string_view family, float size);

  // The text layer reports texts it draws; characters the family lacks in
  // the atlas but a face covers are counted and baked at the next rebuild.
  void note_text(std::string_view text, std::string_view family = kProportional);
  // Characters drawn without a glyph since the start (each waiting
  // character counted each time it is drawn, one that no face has once).
  uint64_t missing_glyphs() const { return missing_; }
  // The texts of one frame have all been reported: the characters of that
  // frame drawn without a glyph (every time, whether or not a face has
  // them) are counted apart and a new frame's count begins.
  void close_frame_tally() { last_frame_missing_ = std::exchange(frame_missing_, 0); }
  // Characters the last closed frame drew without a glyph.
  uint64_t last_frame_missing() const { return last_frame_missing_; }

  // Between frames: rebuilds the atlas when something is pending and the
  // rate allows. True when the atlas changed (the painter must upload it).
  bool rebuild_if_due(std::chrono::steady_clock::time_point now);
  // Rebuilds now, whatever is pending.
  bool rebuild();
  bool rebuild_pending() const;

  // Whether the installed faces can draw every character of the text.
  bool can_draw(std::string_view text) const;
  bool can_draw(char32_t ch) const;

  // The characters baked by the last rebuild.
  const std::set<char16_t>& baked_characters() const { return baked_; }

  ImFontAtlas* atlas() const { return atlas_; }
  // Whether the atlas was built, and still holds the fonts built into it.
  bool built() const { return built_fonts_ > 0; }
  bool atlas_intact() const;

 private:
  struct Key {
    std::string family;
    float size = 0;
    auto operator<=>(const Key&) const = default;
  };
  ImFontAtlas* atlas_;
  FontDefinitions definitions_;
  std::unique_ptr<Coverage> coverage_;
  std::vector<uint16_t> ranges_;  // the toolkit's glyph ranges, kept while the atlas lives
  int built_fonts_ = 0;
  std::optional<FallbackVariant> variant_;
  std::set<char16_t> catalog_;
  std::set<char16_t> seen_;      // run-time characters waiting or baked
  std::set<char16_t> rejected_;  // no face covers them: never asked again
  std::set<char16_t> baked_;
  std::set<Key> wanted_;
  std::map<Key, ImFont*> fonts_;
  bool dirty_ = false;
  bool fresh_ = false;  // definitions changed: rebuild at once
  uint64_t missing_ = 0;
  uint64_t frame_missing_ = 0;
  uint64_t last_frame_missing_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_rebuild_;
};

// The process's interface fonts, over the current toolkit context's atlas;
// interface thread only.
InterfaceFonts& interface_fonts();

// The frame boundary step: installs the fonts for the interface language on
// the first call and whenever the language moves into or out of Simplified
// or Traditional Chinese, then rebuilds the atlas when due. True when the
// atlas changed.
bool prepare_fonts(window::Context& context, std::string_view language);

// The toolkit font of a family and size in the process's atlas (for
// ImGui::PushFont); "medium" and "semibold" for emphasis and headings.
ImFont* font(std::string_view family, float size = kDefaultFontSize);

// A coverage query for callers that choose texts by what can be drawn (the
// language names): whether the installed faces draw every character.
std::function<bool(std::string_view)> coverage_query();
// The same for one character (the language names ask character by character).
std::function<bool(char32_t)> glyph_coverage();

}  // namespace quillet::ui::theme
