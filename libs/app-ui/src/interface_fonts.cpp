// Interface faces and families, and the toolkit atlas built from them.

#include "freetype_library.hpp"
#include "app-ui/interface_fonts.hpp"

#include <ft2build.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app-ui/shaped_text.hpp"
#include "fonts/faces.hpp"
#include "log/log.hpp"
#include "textutil/utf8.hpp"
#include "window/context.hpp"

namespace quillet::ui::theme {
namespace {

constexpr std::string_view kLogTarget = "quillet_app_ui::theme";

// Latin (Basic Latin to Latin Extended-B and the extended additional block,
// which holds Vietnamese), Greek, Cyrillic and General Punctuation.
constexpr std::array<std::pair<char16_t, char16_t>, 9> kBaseRanges = {{
    {0x0020, 0x024F},
    {0x0300, 0x036F},  // combining diacritics (Vietnamese tone marks)
    {0x0370, 0x03FF},
    {0x0400, 0x052F},
    {0x1E00, 0x1EFF},
    {0x1F00, 0x1FFF},
    {0x2000, 0x206F},
    {0x2DE0, 0x2DFF},
    {0xA640, 0xA69F},
}};

// The toolkit's built-in face covers its default range.
constexpr char16_t kToolkitFirst = 0x0020, kToolkitLast = 0x00FF;

std::u32string chars_of(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  textutil::for_each_code_point(text, [&](char32_t c, bool) { out.push_back(c); });
  return out;
}

bool in_base_ranges(char32_t c) {
  return std::any_of(kBaseRanges.begin(), kBaseRanges.end(),
                     [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// Characters that draw nothing and need no glyph.
bool invisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

int builder_flags(const FaceOptions& options) {
  int flags = 0;
  if (!options.hinting) flags |= ImGuiFreeTypeBuilderFlags_NoHinting;
  if (!options.auto_hint) flags |= ImGuiFreeTypeBuilderFlags_NoAutoHint;
  return flags;
}

void append_unique(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

FontFace system_face(const system_fonts::FaceHandle& handle, uint64_t limit) {
  FontFace face;
  // The handle keeps the file's bytes alive for as long as the face lives.
  face.owner = std::shared_ptr<const std::string>(handle, handle->bytes.get());
  face.bytes = *handle->bytes;
  face.index = handle->index;
  face.size_limit = limit;
  return face;
}

void add_to_every_family(FontDefinitions& definitions, std::string_view name) {
  for (auto& [family, list] : definitions.families) append_unique(list, name);
}

}  // namespace

// Character maps of the faces of some definitions, for coverage questions.
struct Coverage {
  FtLibrary ft;
  std::map<std::string, FT_Face, std::less<>> faces;
  std::map<std::string, bool, std::less<>> toolkit;

  explicit Coverage(const FontDefinitions& definitions) {
    for (const auto& [name, face] : definitions.faces) {
      if (face.toolkit_default) {
        toolkit[name] = true;
        continue;
      }
      FT_Face ft_face = nullptr;
      if (ft.library && FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(face.bytes.data()),
                                           static_cast<FT_Long>(face.bytes.size()),
                                           static_cast<FT_Long>(face.index), &ft_face) == 0) {
        faces[name] = ft_face;
      }
    }
  }
  ~Coverage() {
    for (auto& [name, face] : faces) FT_Done_Face(face);
  }
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  bool face_covers(std::string_view name, char32_t c) const {
    if (toolkit.contains(name)) return c >= kToolkitFirst && c <= kToolkitLast;
    auto it = faces.find(name);
    return it != faces.end() && FT_Get_Char_Index(it->second, static_cast<FT_ULong>(c)) != 0;
  }
  bool family_covers(const FontDefinitions& definitions, std::string_view family, char32_t c) const {
    if (c > 0xFFFF) return false;
    for (const std::string& name : definitions.family(family)) {
      if (face_covers(name, c)) return true;
    }
    return false;
  }
};

const std::vector<std::string>& FontDefinitions::family(std::string_view name) const {
  static const std::vector<std::string> none;
  auto it = families.find(name);
  return it == families.end() ? none : it->second;
}

void add_embedded_font(FontDefinitions& definitions, std::string_view name, std::string_view bytes) {
  FontFace face;
  face.bytes = bytes;
  // Hinting is off for every embedded face; the monospace face also keeps
  // away from the auto-hinter, which narrows its strokes unevenly.
  face.options.hinting = false;
  face.options.auto_hint = name != kJetBrainsMono;
  definitions.faces.insert_or_assign(std::string(name), std::move(face));
}

FontDefinitions font_definitions() {
  FontDefinitions definitions;
  FontFace toolkit;
  toolkit.toolkit_default = true;
  definitions.faces.emplace(std::string(kToolkitFace), toolkit);
  definitions.families[std::string(kProportional)] = {std::string(kToolkitFace)};
  definitions.families[std::string(kMonospace)] = {std::string(kToolkitFace)};

  add_embedded_font(definitions, kInter, fonts::inter_regular_data());
  add_embedded_font(definitions, kInterMedium, fonts::inter_medium_data());
  add_embedded_font(definitions, kInterSemiBold, fonts::inter_semibold_data());
  add_embedded_font(definitions, kJetBrainsMono, fonts::jetbrains_mono_data());

  auto& proportional = definitions.families[std::string(kProportional)];
  proportional.insert(proportional.begin(), std::string(kInter));
  auto& monospace = definitions.families[std::string(kMonospace)];
  monospace.insert(monospace.begin(), std::string(kJetBrainsMono));
  monospace.insert(monospace.begin() + 1, std::string(kInter));
  const std::vector<std::string> p = proportional;
  std::vector<std::string> medium{std::string(kInterMedium)};
  medium.insert(medium.end(), p.begin(), p.end());
  std::vector<std::string> semibold{std::string(kInterSemiBold)};
  semibold.insert(semibold.end(), p.begin(), p.end());
  definitions.families[std::string(kMedium)] = std::move(medium);
  definitions.families[std::string(kSemibold)] = std::move(semibold);
  return definitions;
}

std::optional<FontFace> load_font_file(const std::filesystem::path& folder, std::string_view file) {
  const std::filesystem::path path = folder / file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  FontFace face;
  face.bytes = *bytes;
  face.owner = std::move(bytes);
  return face;
}

FontDefinitions install_fonts(FallbackVariant variant) {
  FontDefinitions definitions = font_definitions();
  using SlotFn = system_fonts::FaceHandle (*)();
  constexpr std::array<SlotFn, 6> kSlots = {system_fonts::devanagari_fallback, system_fonts::telugu_fallback,
                                            system_fonts::sinhala_fallback,    system_fonts::tamil_fallback,
                                            system_fonts::hebrew_fallback,     system_fonts::hangul_fallback};
  const auto slots = system_fonts::script_slots();
  for (size_t i = 0; i < kSlots.size() && i < slots.size(); ++i) {
    if (auto handle = kSlots[i]()) {
      definitions.faces.insert_or_assign(std::string(slots[i].face_name), system_face(handle, slots[i].limit));
      add_to_every_family(definitions, slots[i].face_name);
    }
  }
  if (auto handle = system_fonts::language_fallback(variant)) {
    const auto& slot = system_fonts::language_slot(variant);
    definitions.faces.insert_or_assign(std::string(kLanguageFallbackFace), system_face(handle, slot.limit));
    add_to_every_family(definitions, kLanguageFallbackFace);
  }

  // Arial: the Windows Fonts folder's file (WINDIR only), else the face
  // fontconfig gives for the family "Arial".
  std::optional<FontFace> arial;
  if (system_fonts::windows_mode()) {
    const char* windir = std::getenv("WINDIR");
    arial = load_font_file(std::filesystem::path(windir != nullptr ? windir : "C:\\Windows") / "Fonts", "arial.ttf");
  } else if (auto file = system_fonts::fontconfig_family_file("Arial")) {
    arial = load_font_file(file->parent_path(), file->filename().string());
  }
  if (arial) {
    definitions.faces.insert_or_assign(std::string(kArialFace), std::move(*arial));
    for (std::string_view family : {kProportional, kMedium, kSemibold}) {
      auto& list = definitions.families[std::string(family)];
      std::erase(list, kArialFace);
      list.insert(list.begin(), std::string(kArialFace));
    }
  }
  return definitions;
}

std::optional<std::string> check_face(const FontFace& face) {
  if (face.toolkit_default) return std::nullopt;
  if (face.bytes.size() > face.size_limit) return std::string("the font file is larger than its limit");
  FtLibrary ft;
  if (!ft.library) return std::string("the font library could not start");
  FT_Face ft_face = nullptr;
  if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(face.bytes.data()),
                         static_cast<FT_Long>(face.bytes.size()), static_cast<FT_Long>(face.index), &ft_face) != 0) {
    return std::string("the file is not a font that can be opened");
  }
  FT_ULong cmap_length = 0;
  const bool has_cmap = FT_Load_Sfnt_Table(ft_face, TTAG_cmap, 0, nullptr, &cmap_length) == 0 && cmap_length > 3 &&
                        ft_face->num_charmaps > 0;
  FT_Done_Face(ft_face);
  if (!has_cmap) return std::string("the font has no character map");
  return std::nullopt;
}

bool family_covers(const FontDefinitions& definitions, std::string_view family, char32_t ch) {
  const Coverage coverage(definitions);
  return coverage.family_covers(definitions, family, ch);
}

// ---- the atlas ---------------------------------------------------------------------

InterfaceFonts::InterfaceFonts(ImFontAtlas* atlas) : atlas_(atlas) {}
InterfaceFonts::~InterfaceFonts() = default;

void InterfaceFonts::install(FontDefinitions definitions, FallbackVariant variant) {
  // A face the atlas builders would choke on never reaches them: drop it
  // and its place in every family.
  for (auto it = definitions.faces.begin(); it != definitions.faces.end();) {
    if (auto problem = check_face(it->second)) {
      QLOG_WARN(kLogTarget, "interface face {} left out: {}", it->first, *problem);
      for (auto& [family, list] : definitions.families) std::erase(list, it->first);
      it = definitions.faces.erase(it);
    } else {
      ++it;
    }
  }
  definitions_ = std::move(definitions);
  coverage_ = std::make_unique<Coverage>(definitions_);
  variant_ = variant;
  rejected_.clear();
  fresh_ = true;
}

void InterfaceFonts::set_catalog_text(std::string_view text) {
  std::set<char16_t> chars;
  for (char32_t c : chars_of(text)) {
    if (c <= 0xFFFF && !invisible(c) && !in_base_ranges(c)) chars.insert(static_cast<char16_t>(c));
  }
  if (chars != catalog_) {
    catalog_ = std::move(chars);
    fresh_ = true;
  }
}

ImFont* InterfaceFonts::font(std::string_view family, float size) {
  if (!(size >= kMinFontSize)) size = kMinFontSize;
  if (size > kMaxFontSize) size = kMaxFontSize;
  size = std::round(size * 2) / 2;
  if (!definitions_.families.contains(family)) family = kProportional;
  Key key{std::string(family), size};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (wanted_.insert(key).second) dirty_ = true;
  // Meanwhile: the nearest size of the family, else the default font.
  ImFont* nearest = nullptr;
  float distance = 0;
  for (const auto& [k, f] : fonts_) {
    if (k.family != family) continue;
    const float d = std::abs(k.size - size);
    if (nearest == nullptr || d < distance) {
      nearest = f;
      distance = d;
    }
  }
  if (nearest != nullptr) return nearest;
  auto def = fonts_.find(Key{std::string(kProportional), kDefaultFontSize});
  return def != fonts_.end() ? def->second : nullptr;
}

void InterfaceFonts::note_text(std::string_view text, std::string_view family) {
  if (!coverage_) return;
  for (char32_t c : chars_of(text)) {
    if (invisible(c) || c == ' ') continue;
    if (c > 0xFFFF) {
      ++frame_missing_;  // the toolkit has no glyph outside the 16-bit range
      continue;
    }
    const auto ch = static_cast<char16_t>(c);
    if (baked_.contains(ch)) continue;
    ++frame_missing_;
    if (rejected_.contains(ch)) continue;
    ++missing_;
    if (seen_.contains(ch)) continue;
    if (coverage_->family_covers(definitions_, family, c) || coverage_->family_covers(definitions_, kProportional, c)) {
      seen_.insert(ch);
      dirty_ = true;
    } else {
      rejected_.insert(ch);
    }
  }
}

bool InterfaceFonts::rebuild_pending() const { return fresh_ || dirty_; }

bool InterfaceFonts::rebuild_if_due(std::chrono::steady_clock::time_point now) {
  if (atlas_ == nullptr || !variant_) return false;
  if (fresh_ || (dirty_ && (!last_rebuild_ || now - *last_rebuild_ >= kMinRebuildInterval))) {
    const bool built = rebuild();
    last_rebuild_ = now;
    return built;
  }
  return false;
}

bool InterfaceFonts::rebuild() {
  fresh_ = dirty_ = false;
  if (atlas_ == nullptr) return false;

  // The characters baked: the base ranges, the catalog's, the run's.
  std::set<char16_t> chars = catalog_;
  chars.insert(seen_.begin(), seen_.end());
  std::vector<ImWchar> ranges;
  for (const auto& [first, last] : kBaseRanges) {
    ranges.push_back(first);
    ranges.push_back(last);
  }
  for (auto it = chars.begin(); it != chars.end();) {
    char16_t first = *it, last = *it;
    for (++it; it != chars.end() && *it == last + 1; ++it) last = *it;
    if (in_base_ranges(first) && in_base_ranges(last)) continue;
    ranges.push_back(first);
    ranges.push_back(last);
  }
  ranges.push_back(0);
  ranges_ = std::move(ranges);
  baked_.clear();
  for (size_t i = 0; i + 1 < ranges_.size(); i += 2) {
    for (uint32_t c = ranges_[i]; c <= ranges_[i + 1]; ++c) baked_.insert(static_cast<char16_t>(c));
  }

  // The default font first: the toolkit draws with the atlas's first font
  // unless told otherwise.
  const Key default_key{std::string(kProportional), kDefaultFontSize};
  wanted_.insert(default_key);
  std::vector<Key> order{default_key};
  for (const Key& k : wanted_) {
    if (!(k == default_key)) order.push_back(k);
  }

  // Sources holding our bytes are marked as the atlas's own so that it does
  // not copy them (it copies every other source's file, a Chinese face once
  // per family and size); they are handed back before the atlas lets go of
  // its input, so it never frees them.
  std::vector<int> borrowed;
  auto hand_back = [&] {
    for (int i : borrowed) atlas_->ConfigData[i].FontDataOwnedByAtlas = false;
    borrowed.clear();
  };

  atlas_->Clear();
  atlas_->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas_->FontBuilderFlags = 0;
  fonts_.clear();
  for (const Key& key : order) {
    ImFont* font = nullptr;
    for (const std::string& name : definitions_.family(key.family)) {
      auto face = definitions_.faces.find(name);
      if (face == definitions_.faces.end()) continue;
      ImFontConfig config;
      config.MergeMode = font != nullptr;
      config.FontDataOwnedByAtlas = true;
      config.FontNo = static_cast<int>(face->second.index);
      config.SizePixels = key.size;
      config.GlyphRanges = ranges_.data();
      config.OversampleH = config.OversampleV = 1;
      config.FontBuilderFlags = static_cast<unsigned>(builder_flags(face->second.options));
      std::snprintf(config.Name, sizeof(config.Name), "%s %g", key.family.c_str(), static_cast<double>(key.size));
      ImFont* added = nullptr;
      if (face->second.toolkit_default) {
        added = atlas_->AddFontDefault(&config);
      } else {
        added = atlas_->AddFontFromMemoryTTF(const_cast<char*>(face->second.bytes.data()),
                                             static_cast<int>(face->second.bytes.size()), key.size, &config,
                                             ranges_.data());
        borrowed.push_back(atlas_->ConfigData.Size - 1);
      }
      if (font == nullptr) font = added;
    }
    if (font != nullptr) fonts_[key] = font;
  }
  if (!atlas_->Build()) {
    // Every face was checked, so this should not happen; the toolkit's own
    // face keeps the interface legible if it does.
    QLOG_WARN(kLogTarget, "the interface font atlas could not be built; using the toolkit's face");
    hand_back();
    atlas_->Clear();
    fonts_.clear();
    fonts_[default_key] = atlas_->AddFontDefault();
    atlas_->Build();
  }
  // Once the glyphs are in the texture the sources serve nothing.
  hand_back();
  atlas_->ClearInputData();
  built_fonts_ = atlas_->Fonts.Size;
  if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().Fonts == atlas_) {
    ImGui::GetIO().FontDefault = fonts_[default_key];
  }
  return true;
}

bool InterfaceFonts::can_draw(char32_t c) const {
  if (invisible(c) || c == ' ') return true;
  return coverage_ && coverage_->family_covers(definitions_, kProportional, c);
}

bool InterfaceFonts::can_draw(std::string_view text) const {
  if (!coverage_) return false;
  for (char32_t c : chars_of(text)) {
    if (!can_draw(c)) return false;
  }
  return true;
}

bool InterfaceFonts::atlas_intact() const {
  return atlas_ != nullptr && atlas_->Fonts.Size == built_fonts_ && built_fonts_ > 0;
}

InterfaceFonts& interface_fonts() {
  static std::unique_ptr<InterfaceFonts> fonts;
  ImFontAtlas* atlas = ImGui::GetCurrentContext() != nullptr ? ImGui::GetIO().Fonts : nullptr;
  // A new toolkit context has a new atlas: start over with it.
  if (!fonts || fonts->atlas() != atlas || (fonts->installed_variant() && fonts->built() && !fonts->atlas_intact())) {
    fonts = std::make_unique<InterfaceFonts>(atlas);
  }
  return *fonts;
}

bool prepare_fonts(window::Context& context, std::string_view language) {
  // Complex-script labels of the window's widgets take the shaped path.
  static const bool painter_installed = (text::install_label_painter(), true);
  (void)painter_installed;
  InterfaceFonts& fonts = interface_fonts();
  const FallbackVariant variant = fallback_variant_for(language);
  if (fonts.installed_variant() != variant) {
    fonts.install(install_fonts(variant), variant);
    text::reset_text_caches();
  }
  // Every label and value the widgets recorded last frame passes by the
  // atlas, so characters it lacks are baked in for the next frames.
  // Labels that the shaped path draws come from its glyph cache instead.
  for (const auto& [id, node] : context.widgets().last().nodes) {
    if (node.label && !text::shaped_width(*node.label, kProportional, kDefaultFontSize)) fonts.note_text(*node.label);
    if (node.value) fonts.note_text(*node.value);
  }
  fonts.close_frame_tally();
  const bool changed = fonts.rebuild_if_due(std::chrono::steady_clock::now());
  if (changed) text::reset_text_caches();
  if (fonts.rebuild_pending()) context.request_repaint_after(kMinRebuildInterval);
  return changed;
}

ImFont* font(std::string_view family, float size) { return interface_fonts().font(family, size); }

namespace {
// The process's fonts, installed for the default variant when asked before
// the first frame.
InterfaceFonts& installed_fonts() {
  InterfaceFonts& fonts = interface_fonts();
  if (!fonts.installed_variant()) fonts.install(install_fonts(FallbackVariant::Default), FallbackVariant::Default);
  return fonts;
}
}  // namespace

std::function<bool(std::string_view)> coverage_query() {
  return [](std::string_view text) { return installed_fonts().can_draw(text); };
}

std::function<bool(char32_t)> glyph_coverage() {
  return [](char32_t ch) { return installed_fonts().can_draw(ch); };
}

}  // namespace quillet::ui::theme
