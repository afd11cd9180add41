// Flattened glyph and text outlines from the built-in and fallback faces.

#include "fonts/outline.hpp"

#include "program_impl.hpp"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <optional>

#include "cos/text.hpp"
#include "fallback.hpp"
#include "fonts/faces.hpp"
#include "fonts/program.hpp"
#include "sfnt.hpp"

namespace quillet::fonts {

// ---- the pen ------------------------------------------------------------------

namespace {

OutlinePoint transformed(const OutlinePen& pen, double x, double y) {
  return {x * pen.scale + pen.x_offset + pen.skew * (y * pen.scale), y * pen.scale};
}

void emit(OutlinePen& pen, OutlinePoint p) {
  if (pen.points_emitted >= pen.point_limit) {
    pen.overflowed = true;
    return;
  }
  ++pen.points_emitted;
  pen.current.push_back(p);
}

OutlinePoint start_of_curve(const OutlinePen& pen) {
  return pen.current.empty() ? OutlinePoint{pen.x_offset, 0} : pen.current.back();
}

}  // namespace

void OutlinePen::finish_contour() {
  if (current.size() >= 3) contours.push_back(std::move(current));
  current.clear();
}

void OutlinePen::move_to(float x, float y) {
  finish_contour();
  emit(*this, transformed(*this, x, y));
}

void OutlinePen::line_to(float x, float y) { emit(*this, transformed(*this, x, y)); }

void OutlinePen::quad_to(float cx, float cy, float x, float y) {
  if (points_emitted >= point_limit) {
    overflowed = true;
    return;
  }
  const OutlinePoint p0 = start_of_curve(*this), p1 = transformed(*this, cx, cy), p2 = transformed(*this, x, y);
  for (int i = 1; i <= kCurveSegments; ++i) {
    const double t = double(i) / kCurveSegments, u = 1 - t;
    emit(*this, {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
}

void OutlinePen::curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (points_emitted >= point_limit) {
    overflowed = true;
    return;
  }
  const OutlinePoint p0 = start_of_curve(*this), p1 = transformed(*this, c1x, c1y), p2 = transformed(*this, c2x, c2y),
                     p3 = transformed(*this, x, y);
  for (int i = 1; i <= kCurveSegments; ++i) {
    const double t = double(i) / kCurveSegments, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    emit(*this, {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

void OutlinePen::close() { finish_contour(); }

// ---- walking a glyph with FreeType -------------------------------------------------

namespace {

// Feeds FreeType's decomposition to the pen. FreeType ends every contour with
// an explicit line back to its start; the pen's contours imply that edge, so
// a final line to the start point is dropped.
struct Walk {
  OutlinePen* pen;
  FT_Vector start{};
  std::optional<FT_Vector> pending_line;
  bool open = false;

  void flush_line() {
    if (pending_line) pen->line_to(float(pending_line->x), float(pending_line->y));
    pending_line.reset();
  }
  void end_contour() {
    if (!open) return;
    if (pending_line && (pending_line->x != start.x || pending_line->y != start.y)) flush_line();
    pending_line.reset();
    pen->close();
    open = false;
  }
};

int walk_move(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->end_contour();
  w->pen->move_to(float(to->x), float(to->y));
  w->start = *to;
  w->open = true;
  return 0;
}
int walk_line(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->flush_line();
  w->pending_line = *to;
  return 0;
}
int walk_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->flush_line();
  w->pen->quad_to(float(control->x), float(control->y), float(to->x), float(to->y));
  return 0;
}
int walk_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->flush_line();
  w->pen->curve_to(float(c1->x), float(c1->y), float(c2->x), float(c2->y), float(to->x), float(to->y));
  return 0;
}

// Loads the glyph unhinted, in font units, at the default instance; false
// when FreeType gives no outline for it.
bool load_outline(const FontProgram& program, uint32_t glyph) {
  FT_Face face = program.impl().face;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0;
}

// Walks the glyph's outline into the pen; false when there is none.
bool walk_glyph(const FontProgram& program, uint32_t glyph, OutlinePen& pen) {
  if (!load_outline(program, glyph)) return false;
  FT_Face face = program.impl().face;
  static const FT_Outline_Funcs funcs = {walk_move, walk_line, walk_conic, walk_cubic, 0, 0};
  Walk walk{&pen, {}, std::nullopt, false};
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
  walk.end_contour();
  return true;
}

bool has_char_map(const FontProgram& program) { return program.table_size("cmap") >= 4 && program.has_char_map(); }

}  // namespace

std::expected<GlyphOutline, OutlineError> glyph_outline(const FontProgram& face, uint32_t glyph, double advance) {
  OutlinePen pen;
  pen.scale = 1.0 / em_divisor(face.units_per_em());
  pen.point_limit = kGlyphPointLimit;
  if (!walk_glyph(face, glyph, pen)) return std::unexpected(OutlineError::Unavailable);
  pen.finish_contour();
  if (pen.overflowed || pen.contours.size() > kGlyphContourLimit) return std::unexpected(OutlineError::TooComplex);

  GlyphOutline out;
  out.advance = advance;
  bool any = false;
  for (const Contour& c : pen.contours) {
    for (const OutlinePoint& p : c) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::unexpected(OutlineError::Unavailable);
      if (!any) {
        out.min_x = out.max_x = p.x;
        out.min_y = out.max_y = p.y;
        any = true;
      }
      out.min_x = std::min(out.min_x, p.x), out.max_x = std::max(out.max_x, p.x);
      out.min_y = std::min(out.min_y, p.y), out.max_y = std::max(out.max_y, p.y);
    }
  }
  if (!any) out.max_x = advance;
  out.contours = std::move(pen.contours);
  return out;
}

std::expected<GlyphOutline, OutlineError> measure_with_program(const BuiltinFace& face, char32_t ch) {
  if (face.data.size() < 12 || !sfnt::is_single_font_version(sfnt::u32(face.data, 0))) {
    return std::unexpected(OutlineError::Unavailable);
  }
  auto program = FontProgram::parse(face.data);
  if (!program || !has_char_map(*program)) return std::unexpected(OutlineError::Unavailable);
  const uint32_t glyph = program->glyph_for_char(ch);
  if (glyph == 0) return std::unexpected(OutlineError::Unavailable);
  const double advance = program->advance_width(glyph).value_or(0) / em_divisor(program->units_per_em());
  if (!std::isfinite(advance) || advance <= 0 || advance > kMaxBuiltinAdvanceEm) {
    return std::unexpected(OutlineError::Unavailable);
  }
  return glyph_outline(*program, glyph, advance);
}

std::expected<GlyphOutline, OutlineError> detail::fallback_glyph_of_face(std::string_view face, uint32_t glyph) {
  auto program = FontProgram::parse(face);
  if (!program) return std::unexpected(OutlineError::Unavailable);
  auto maxp = program->table("maxp");
  if (!maxp || maxp->size() < 6 || glyph >= sfnt::u16(*maxp, 4)) return std::unexpected(OutlineError::Unavailable);
  const double advance = program->advance_width(glyph).value_or(0) / em_divisor(program->units_per_em());
  if (!std::isfinite(advance) || advance < 0 || advance > kMaxFallbackAdvanceEm) {
    return std::unexpected(OutlineError::Unavailable);
  }
  if (!load_outline(*program, glyph)) {
    GlyphOutline empty;
    empty.advance = advance;
    empty.max_x = advance;
    return empty;
  }
  return glyph_outline(*program, glyph, advance);
}

std::expected<GlyphOutline, OutlineError> fallback_glyph_advance(uint8_t index, uint32_t glyph) {
  auto face = fallback_face(index);
  if (!face) return std::unexpected(OutlineError::NoFace);
  return detail::fallback_glyph_of_face(*face, glyph);
}

TextOutline text_outlines(std::string_view text) {
  const std::u32string chars = cos::utf8_to_code_points(text);
  if (chars.size() > kTextOutlineMaxChars) return {};
  auto primary = FontProgram::parse(dancing_script_data());
  auto secondary = FontProgram::parse(inter_regular_data());
  if (!primary || !secondary) return {};
  const FontMetrics pm = primary->metrics(), sm = secondary->metrics();
  const double w = 1.0 / em_divisor(pm.units_per_em);
  double v = 1.0 / em_divisor(sm.units_per_em);
  double ratio = 1;
  if (pm.cap_height && sm.cap_height && *pm.cap_height > 0 && *sm.cap_height > 0) {
    ratio = (*pm.cap_height * w) / (*sm.cap_height * v);
  }
  v *= std::min(2.0, std::max(0.5, ratio));
  const bool primary_map = has_char_map(*primary), secondary_map = has_char_map(*secondary);

  OutlinePen pen;
  pen.scale = w;
  pen.point_limit = kTextPointLimit;
  for (char32_t ch : chars) {
    for (auto [face, scale, skew, usable] :
         {std::tuple{&*primary, w, 0.0, primary_map}, std::tuple{&*secondary, v, kSecondarySkew, secondary_map}}) {
      const uint32_t glyph = usable ? face->glyph_for_char(ch) : 0;
      if (glyph == 0) continue;
      pen.scale = scale;
      pen.skew = skew;
      walk_glyph(*face, glyph, pen);
      pen.finish_contour();
      pen.x_offset += face->advance_width(glyph).value_or(0) * scale;
      break;
    }
  }
  pen.finish_contour();
  if (pen.overflowed) return {};
  TextOutline out;
  out.contours = std::move(pen.contours);
  out.advance = pen.x_offset;
  out.ascent = pm.ascent * w;
  out.descent = pm.descent * w;
  return out;
}

}  // namespace quillet::fonts
