// The shaped text path: covering faces, bidirectional runs (ICU), OpenType
// shaping (libs/fonts' run shaper), FreeType glyphs in a cache texture drawn
// as quads.

#include "app-ui/shaped_text.hpp"

#include <ft2build.h>
#include <imgui.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "fonts/shaping.hpp"
#include "textutil/utf8.hpp"
#include "window/context.hpp"

namespace quillet::ui::text {
namespace {

// FreeType faces of the definitions' faces, opened once per face bytes.
class FaceCache {
 public:
  FaceCache() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FaceCache() {
    clear();
    if (library_) FT_Done_FreeType(library_);
  }
  FaceCache(const FaceCache&) = delete;
  FaceCache& operator=(const FaceCache&) = delete;

  FT_Face face(std::string_view name, const theme::FontFace& font) {
    if (library_ == nullptr || font.toolkit_default) return nullptr;
    auto it = faces_.find(name);
    if (it != faces_.end() && it->second.data == font.bytes.data() && it->second.index == font.index) {
      return it->second.face;
    }
    if (it != faces_.end()) {
      FT_Done_Face(it->second.face);
      faces_.erase(it);
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(font.bytes.data()),
                           static_cast<FT_Long>(font.bytes.size()), static_cast<FT_Long>(font.index), &face) != 0) {
      return nullptr;
    }
    faces_.emplace(std::string(name), Entry{face, font.bytes.data(), font.index, font.owner});
    return face;
  }
  void clear() {
    for (auto& [name, entry] : faces_) FT_Done_Face(entry.face);
    faces_.clear();
  }

 private:
  struct Entry {
    FT_Face face;
    const char* data;
    uint32_t index;
    std::shared_ptr<const std::string> owner;  // keeps file bytes alive
  };
  FT_Library library_ = nullptr;
  std::map<std::string, Entry, std::less<>> faces_;
};

FaceCache& face_cache() {
  static FaceCache cache;
  return cache;
}

struct Char {
  char32_t c;
  size_t begin, end;  // bytes
};

std::vector<Char> chars_of(std::string_view text) {
  std::vector<Char> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = pos;
    auto c = textutil::decode_utf8(text, pos);
    if (!c) {
      ++pos;
      c = textutil::kReplacementChar;
    }
    out.push_back({*c, begin, pos});
  }
  return out;
}

// Characters that belong with their neighbour's face when it has them:
// marks, joiners, spaces, punctuation and digits.
bool follows_neighbour(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  return U_SUCCESS(status) && (script == USCRIPT_COMMON || script == USCRIPT_INHERITED);
}

// The faces of the family, in order, that can be asked about characters.
struct FamilyFaces {
  std::vector<std::pair<const std::string*, FT_Face>> faces;
  int covering(char32_t c) const {
    for (size_t i = 0; i < faces.size(); ++i) {
      if (FT_Get_Char_Index(faces[i].second, static_cast<FT_ULong>(c)) != 0) return static_cast<int>(i);
    }
    return -1;
  }
  bool covers(int i, char32_t c) const {
    return i >= 0 && FT_Get_Char_Index(faces[static_cast<size_t>(i)].second, static_cast<FT_ULong>(c)) != 0;
  }
};

struct LogicalRun {
  size_t begin, end;  // indices into the characters
  bool rtl;
};

// The text's directional runs in display order, by character index.
std::optional<std::vector<LogicalRun>> visual_runs(const std::vector<Char>& chars) {
  std::u16string utf16;
  std::vector<size_t> char_of;  // character index of each UTF-16 unit
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].c;
    if (c > 0xFFFF) {
      utf16 += static_cast<char16_t>(0xD7C0 + (c >> 10));
      utf16 += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      char_of.push_back(i);
      char_of.push_back(i);
    } else {
      utf16 += static_cast<char16_t>(c);
      char_of.push_back(i);
    }
  }
  char_of.push_back(chars.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(static_cast<int32_t>(utf16.size()), 0, &status),
                                                ubidi_close);
  if (U_FAILURE(status)) return std::nullopt;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                UBIDI_DEFAULT_LTR, nullptr, &status);
  const int32_t count = ubidi_countRuns(bidi.get(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::vector<LogicalRun> runs;
  for (int32_t r = 0; r < count; ++r) {
    int32_t start = 0, length = 0;
    const UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), r, &start, &length);
    runs.push_back({char_of[static_cast<size_t>(start)], char_of[static_cast<size_t>(start + length)],
                    dir == UBIDI_RTL});
  }
  return runs;
}

// ---- glyph cache texture ------------------------------------------------------------

struct CachedGlyph {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int left = 0, top = 0;  // bitmap offset from the pen, top up
  uint32_t width = 0, height = 0;
};

class GlyphCache {
 public:
  // The glyph's place in the texture, rasterising it when new; nothing for
  // a glyph that can't be drawn (or has no ink).
  std::optional<CachedGlyph> glyph(FT_Face face, const std::string& face_name, uint32_t glyph, float size,
                                   bool hinting) {
    const Key key{face_name, glyph, static_cast<int>(std::lround(size * 4))};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0) return std::nullopt;
    const FT_Int32 flags = FT_LOAD_DEFAULT | (hinting ? 0 : FT_LOAD_NO_HINTING);
    if (FT_Load_Glyph(face, glyph, flags) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      return std::nullopt;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    CachedGlyph cached;
    cached.left = face->glyph->bitmap_left;
    cached.top = face->glyph->bitmap_top;
    cached.width = bitmap.width;
    cached.height = bitmap.rows;
    if (bitmap.width > 0 && bitmap.rows > 0) {
      if (bitmap.width + 2 > kGlyphCacheSide || bitmap.rows + 2 > kGlyphCacheSide) return std::nullopt;
      if (pen_x_ + bitmap.width + 1 > kGlyphCacheSide) {
        pen_x_ = 1;
        pen_y_ += row_height_ + 1;
        row_height_ = 0;
      }
      if (pen_y_ + bitmap.rows + 1 > kGlyphCacheSide) {
        // Full: start over; glyphs come back as they are drawn again.
        reset_pixels();
        full_ = true;
      }
      pixels_.resize(static_cast<size_t>(kGlyphCacheSide) * kGlyphCacheSide * 4, 0);
      for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        uint8_t* dst = pixels_.data() + ((pen_y_ + row) * kGlyphCacheSide + pen_x_) * 4;
        for (uint32_t col = 0; col < bitmap.width; ++col) {
          dst[col * 4 + 0] = dst[col * 4 + 1] = dst[col * 4 + 2] = 255;
          dst[col * 4 + 3] = src[col];
        }
      }
      const float side = static_cast<float>(kGlyphCacheSide);
      cached.u0 = static_cast<float>(pen_x_) / side;
      cached.v0 = static_cast<float>(pen_y_) / side;
      cached.u1 = static_cast<float>(pen_x_ + bitmap.width) / side;
      cached.v1 = static_cast<float>(pen_y_ + bitmap.rows) / side;
      pen_x_ += bitmap.width + 1;
      row_height_ = std::max(row_height_, bitmap.rows);
      dirty_ = true;
    }
    glyphs_.emplace(key, cached);
    return cached;
  }

  // The texture to draw with, uploaded when glyphs were added.
  window::TextureId texture(window::Context& context) {
    if (pixels_.empty()) pixels_.resize(static_cast<size_t>(kGlyphCacheSide) * kGlyphCacheSide * 4, 0);
    if (texture_ == 0 || !context.textures().size(texture_) || texture_owner_ != &context) {
      if (auto id = context.textures().create(kGlyphCacheSide, kGlyphCacheSide, pixels_)) texture_ = *id;
      texture_owner_ = &context;
      dirty_ = false;
    } else if (dirty_) {
      context.textures().update(texture_, kGlyphCacheSide, kGlyphCacheSide, pixels_);
      dirty_ = false;
    }
    return texture_;
  }

  bool take_full() { return std::exchange(full_, false); }

  void clear() {
    glyphs_.clear();
    reset_pixels();
  }

 private:
  struct Key {
    std::string face;
    uint32_t glyph;
    int size;
    auto operator<=>(const Key&) const = default;
  };
  void reset_pixels() {
    glyphs_.clear();
    std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
    pen_x_ = pen_y_ = 1;
    row_height_ = 0;
    dirty_ = true;
  }
  std::map<Key, CachedGlyph> glyphs_;
  std::vector<uint8_t> pixels_;
  uint32_t pen_x_ = 1, pen_y_ = 1, row_height_ = 0;
  bool dirty_ = true;
  bool full_ = false;
  window::TextureId texture_ = 0;
  const window::Context* texture_owner_ = nullptr;
};

GlyphCache& glyph_cache() {
  static GlyphCache cache;
  return cache;
}

std::unordered_map<std::string, std::optional<ShapedLine>>& line_cache() {
  static std::unordered_map<std::string, std::optional<ShapedLine>> cache;
  return cache;
}

const std::optional<ShapedLine>& cached_line(std::string_view family, std::string_view text, float size) {
  auto& cache = line_cache();
  std::string key;
  key.reserve(family.size() + text.size() + 16);
  key.append(family).push_back('\0');
  key.append(std::to_string(std::lround(size * 4))).push_back('\0');
  key.append(text);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= kMaxCachedLines) cache.clear();
  auto line = shape_line(theme::interface_fonts().definitions(), family, text, size);
  return cache.emplace(std::move(key), std::move(line)).first->second;
}

}  // namespace

bool needs_shaping(std::string_view text) { return fonts::needs_shaping(text); }

std::optional<ShapedLine> shape_line(const theme::FontDefinitions& definitions, std::string_view family,
                                     std::string_view text, float size) {
  if (text.empty()) return ShapedLine{};
  if (text.size() > kMaxShapedTextBytes || text.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  FamilyFaces faces;
  for (const std::string& name : definitions.family(family)) {
    auto it = definitions.faces.find(name);
    if (it == definitions.faces.end()) continue;
    if (FT_Face face = face_cache().face(name, it->second)) faces.faces.emplace_back(&it->first, face);
  }
  if (faces.faces.empty()) return std::nullopt;

  // The covering face of each character; marks, spaces and punctuation stay
  // with the face before them when it has them, so a word is shaped whole.
  const std::vector<Char> chars = chars_of(text);
  std::vector<int> face_of(chars.size(), 0);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].c;
    if (i > 0 && follows_neighbour(c) && (faces.covers(face_of[i - 1], c) || c == 0x200C || c == 0x200D)) {
      face_of[i] = face_of[i - 1];
      continue;
    }
    const int found = faces.covering(c);
    face_of[i] = found >= 0 ? found : (i > 0 ? face_of[i - 1] : 0);
  }

  const auto runs = visual_runs(chars);
  if (!runs) return std::nullopt;
  ShapedLine line;
  float pen = 0;
  for (const LogicalRun& run : *runs) {
    // Same-face pieces of the run, in display order.
    std::vector<std::pair<size_t, size_t>> pieces;
    for (size_t i = run.begin; i < run.end;) {
      size_t j = i + 1;
      while (j < run.end && face_of[j] == face_of[i]) ++j;
      pieces.emplace_back(i, j);
      i = j;
    }
    if (run.rtl) std::reverse(pieces.begin(), pieces.end());
    for (const auto& [first, last] : pieces) {
      const auto& [name, ft_face] = faces.faces[static_cast<size_t>(face_of[first])];
      const theme::FontFace& font = definitions.faces.find(*name)->second;
      if (font.index != 0) return std::nullopt;  // the run shaper takes single fonts only
      const std::string_view piece = text.substr(chars[first].begin, chars[last - 1].end - chars[first].begin);
      auto shaped = fonts::shape_text(font.bytes, piece);
      if (!shaped) return std::nullopt;
      for (const fonts::ShapedGlyph& g : shaped->glyphs) {
        line.glyphs.push_back({*name, g.glyph, pen + static_cast<float>(g.x) * size, -static_cast<float>(g.y) * size});
      }
      pen += static_cast<float>(shaped->width) * size;
    }
  }
  line.width = pen;
  return line;
}

float text_width(window::Context&, std::string_view text, std::string_view family, float size) {
  if (needs_shaping(text)) {
    if (const auto& line = cached_line(family, text, size)) return line->width;
  }
  ImFont* font = theme::font(family, size);
  if (font == nullptr || !font->IsLoaded()) return 0;
  return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

void draw_text(window::Context& context, ImDrawList* list, float x, float y, uint32_t color, std::string_view text,
               std::string_view family, float size) {
  theme::InterfaceFonts& fonts = theme::interface_fonts();
  ImFont* font = fonts.font(family, size);
  if (needs_shaping(text)) {
    const auto& line = cached_line(family, text, size);
    if (line) {
      const theme::FontDefinitions& definitions = fonts.definitions();
      const float ascent = font != nullptr && font->IsLoaded() ? font->Ascent * size / font->FontSize : size * 0.8f;
      const float baseline = std::round(y + ascent);
      GlyphCache& cache = glyph_cache();
      struct Quad {
        ImVec2 p0, p1, uv0, uv1;
      };
      std::vector<Quad> quads;
      quads.reserve(line->glyphs.size());
      for (const LineGlyph& g : line->glyphs) {
        auto it = definitions.faces.find(g.face);
        if (it == definitions.faces.end()) continue;
        FT_Face face = face_cache().face(g.face, it->second);
        if (face == nullptr) continue;
        auto cached = cache.glyph(face, g.face, g.glyph, size, it->second.options.hinting);
        if (!cached || cached->width == 0) continue;
        const float gx = std::round(x + g.x) + static_cast<float>(cached->left);
        const float gy = baseline + std::round(g.y) - static_cast<float>(cached->top);
        quads.push_back({ImVec2(gx, gy),
                         ImVec2(gx + static_cast<float>(cached->width), gy + static_cast<float>(cached->height)),
                         ImVec2(cached->u0, cached->v0), ImVec2(cached->u1, cached->v1)});
      }
      if (cache.take_full()) context.request_repaint();
      const auto texture = reinterpret_cast<ImTextureID>(context.textures().handle(cache.texture(context)));
      if (list != nullptr) {
        for (const Quad& q : quads) list->AddImage(texture, q.p0, q.p1, q.uv0, q.uv1, color);
      }
      return;
    }
  }
  fonts.note_text(text, family);
  if (list != nullptr && font != nullptr && font->IsLoaded()) {
    list->AddText(font, size, ImVec2(x, y), color, text.data(), text.data() + text.size());
  }
}

void reset_text_caches() {
  line_cache().clear();
  glyph_cache().clear();
  face_cache().clear();
}

}  // namespace quillet::ui::text
