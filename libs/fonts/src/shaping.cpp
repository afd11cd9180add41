// Text shaping with HarfBuzz and bidirectional runs with ICU.

#include "fonts/shaping.hpp"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

#include "cos/text.hpp"
#include "fallback.hpp"
#include "fonts/faces.hpp"
#include "fonts/program.hpp"

namespace quillet::fonts {

namespace {

struct HbFontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct HbBufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using HbFont = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// A shaper over the program bytes (not copied), at the default instance.
HbFont make_shaper(std::string_view program) {
  hb_blob_t* blob = hb_blob_create(program.data(), static_cast<unsigned>(program.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  HbFont font(hb_font_create(face));
  hb_face_destroy(face);
  return font;
}

struct ShapedGlyphRaw {
  uint32_t glyph, cluster;
  int32_t x_advance, x_offset, y_offset;
};

// Shapes one run; the language is never set so that it cannot change glyphs.
std::vector<ShapedGlyphRaw> shape_run(hb_font_t* font, std::string_view run, hb_direction_t direction,
                                      hb_script_t script, hb_buffer_cluster_level_t level) {
  HbBuffer buffer(hb_buffer_create());
  hb_buffer_add_utf8(buffer.get(), run.data(), static_cast<int>(run.size()), 0, static_cast<int>(run.size()));
  hb_buffer_set_cluster_level(buffer.get(), level);
  hb_buffer_set_direction(buffer.get(), direction);
  hb_buffer_set_script(buffer.get(), script);
  hb_shape(font, buffer.get(), nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
  std::vector<ShapedGlyphRaw> out;
  out.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset});
  }
  return out;
}

// The script of the first character that is not Common, Inherited or Unknown.
hb_script_t guessed_script(std::string_view run) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  for (char32_t ch : cos::utf8_to_code_points(run)) {
    const hb_script_t s = hb_unicode_script(funcs, ch);
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) return s;
  }
  return HB_SCRIPT_INVALID;
}

// Sorted, distinct cluster values of a run's glyphs.
std::vector<uint32_t> cluster_starts(const std::vector<ShapedGlyphRaw>& glyphs) {
  std::vector<uint32_t> v;
  v.reserve(glyphs.size());
  for (const auto& g : glyphs) v.push_back(g.cluster);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The text of the cluster starting at c: up to the next greater cluster value
// or the end of the run; empty when the slice is empty or ill-formed.
std::string cluster_text(std::string_view run, const std::vector<uint32_t>& starts, uint32_t c) {
  auto next = std::upper_bound(starts.begin(), starts.end(), c);
  const size_t end = next == starts.end() ? run.size() : *next;
  if (c >= end || end > run.size()) return {};
  std::string_view slice = run.substr(c, end - c);
  if (!cos::is_valid_utf8(slice)) return {};
  return std::string(slice);
}

bool needs_contextual_substitution(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x0FFF) ||
         (c >= 0x1780 && c <= 0x17FF);
}

// Paragraph level by the first strong character outside isolates (UAX #9
// rules P2 and P3); a paragraph separator ends the search.
UBiDiLevel paragraph_level(const std::u32string& chars) {
  int depth = 0;
  for (char32_t ch : chars) {
    if (ch == 0x2066 || ch == 0x2067 || ch == 0x2068) {
      ++depth;
      continue;
    }
    if (ch == 0x2069) {
      if (depth > 0) --depth;
      continue;
    }
    const UCharDirection dir = u_charDirection(static_cast<UChar32>(ch));
    if (dir == U_BLOCK_SEPARATOR) return 0;
    if (depth != 0) continue;
    if (dir == U_LEFT_TO_RIGHT) return 0;
    if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return 1;
  }
  return 0;
}

struct VisualRun {
  size_t begin, end;  // byte offsets
  bool rtl;
};

// The visual runs of the text as one line, in display order, as byte ranges.
std::optional<std::vector<VisualRun>> visual_runs(std::string_view text, UBiDiLevel level) {
  std::u16string utf16;
  std::vector<size_t> byte_of;  // byte offset of each UTF-16 unit
  utf16.reserve(text.size());
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    if (c < 0) c = 0xFFFD;
    if (c > 0xFFFF) {
      utf16 += static_cast<char16_t>(U16_LEAD(c));
      utf16 += static_cast<char16_t>(U16_TRAIL(c));
      byte_of.push_back(start);
      byte_of.push_back(start);
    } else {
      utf16 += static_cast<char16_t>(c);
      byte_of.push_back(start);
    }
  }
  byte_of.push_back(text.size());

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(static_cast<int32_t>(utf16.size()), 0, &status),
                                                ubidi_close);
  if (U_FAILURE(status)) return std::nullopt;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), level,
                nullptr, &status);
  const int32_t count = ubidi_countRuns(bidi.get(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::vector<VisualRun> runs;
  runs.reserve(count);
  for (int32_t r = 0; r < count; ++r) {
    int32_t start = 0, length = 0;
    ubidi_getVisualRun(bidi.get(), r, &start, &length);
    const bool rtl = (ubidi_getLevelAt(bidi.get(), start) & 1) != 0;
    runs.push_back({byte_of[start], byte_of[start + length], rtl});
  }
  return runs;
}

}  // namespace

bool needs_shaping(std::string_view text) {
  for (char32_t c : cos::utf8_to_code_points(text)) {
    if (c - 0x0300u <= 0x036Fu - 0x0300u || c - 0x0590u <= 0x0FFFu - 0x0590u || c - 0x202Au <= 4u ||
        c - 0x2066u <= 3u || (c & ~char32_t{0x7F}) == 0x1780 || (c & ~char32_t{0x3}) == 0x200C) {
      return true;
    }
  }
  return false;
}

std::expected<ShapedRow, std::string> shape_text(std::string_view program, std::string_view text) {
  if (text.size() > kMaxShapedRowBytes || text.find_first_of("\r\n") != std::string_view::npos) {
    return std::unexpected(std::string("shape one bounded text row at a time"));
  }
  if (text.empty()) return ShapedRow{};
  auto parsed = FontProgram::parse(program, FontProgram::Accept::SingleFont);
  if (!parsed) return std::unexpected(parsed.error());
  const std::u32string chars = cos::utf8_to_code_points(text);
  if (std::any_of(chars.begin(), chars.end(), needs_contextual_substitution) &&
      parsed->table_size("GSUB") < kMinGsubBytes) {
    return std::unexpected(
        std::string("the source subset has no contextual substitution tables; select its full font"));
  }
  HbFont font = make_shaper(program);
  const double units = em_divisor(parsed->units_per_em());

  auto runs = visual_runs(text, paragraph_level(chars));
  if (!runs) return std::unexpected(std::string("shaped row exceeds its geometry budget"));
  ShapedRow row;
  double pen = 0;
  for (const VisualRun& r : *runs) {
    if (r.begin >= r.end || r.end > text.size()) continue;
    const std::string_view run = text.substr(r.begin, r.end - r.begin);
    const auto glyphs = shape_run(font.get(), run, r.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR, guessed_script(run),
                                  HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    const std::vector<uint32_t> starts = cluster_starts(glyphs);
    std::unordered_set<uint32_t> seen;
    for (const auto& g : glyphs) {
      if (g.glyph == 0) {
        return std::unexpected(
            std::string("the full font lacks a required contextual glyph; choose the complete source face"));
      }
      ShapedGlyph out;
      if (seen.insert(g.cluster).second) out.text = cluster_text(run, starts, g.cluster);
      out.x = pen + g.x_offset / units;
      out.y = g.y_offset / units;
      out.glyph = g.glyph;
      row.glyphs.push_back(std::move(out));
      pen += g.x_advance / units;
    }
    if (row.glyphs.size() > kMaxShapedRowGlyphs) break;
  }
  if (!std::isfinite(pen) || row.glyphs.size() > kMaxShapedRowGlyphs) {
    return std::unexpected(std::string("shaped row exceeds its geometry budget"));
  }
  row.width = pen;
  return row;
}

std::expected<std::vector<ShapedPiece>, OutlineError> detail::shape_run_with_face(std::string_view face,
                                                                                  std::string_view text, bool rtl,
                                                                                  uint8_t index) {
  auto parsed = FontProgram::parse(face);
  if (!parsed || index >= kFallbackScripts.size()) return std::unexpected(OutlineError::Unavailable);
  HbFont font = make_shaper(face);
  const double reciprocal = 1.0 / em_divisor(parsed->units_per_em());
  const std::string_view tag = kFallbackScripts[index];
  const hb_script_t script = hb_script_from_string(tag.data(), static_cast<int>(tag.size()));
  const hb_buffer_cluster_level_t level = index == kFallbackArabic ? HB_BUFFER_CLUSTER_LEVEL_CHARACTERS
                                                                   : HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES;
  const auto glyphs = shape_run(font.get(), text, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR, script, level);
  const std::vector<uint32_t> starts = cluster_starts(glyphs);

  std::vector<ShapedPiece> pieces;
  std::optional<uint32_t> piece_cluster;
  for (const auto& g : glyphs) {
    if (g.glyph == 0) return std::unexpected(OutlineError::Unavailable);
    if (!piece_cluster || *piece_cluster != g.cluster) {
      ShapedPiece piece;
      piece.text = cluster_text(text, starts, g.cluster);
      piece.face = index;
      pieces.push_back(std::move(piece));
      piece_cluster = g.cluster;
    }
    ShapedPiece& piece = pieces.back();
    piece.glyphs.push_back({g.glyph, piece.advance + g.x_offset * reciprocal, g.y_offset * reciprocal});
    piece.advance += g.x_advance * reciprocal;
  }
  return pieces;
}

std::expected<std::vector<ShapedPiece>, OutlineError> shape_fallback_run(std::string_view text, bool rtl,
                                                                         uint8_t index) {
  auto face = fallback_face(index);
  if (!face) return std::unexpected(OutlineError::NoFace);
  return detail::shape_run_with_face(*face, text, rtl, index);
}

}  // namespace quillet::fonts
