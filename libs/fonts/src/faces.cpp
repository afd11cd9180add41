// Built-in faces, measurement in Inter Regular and the fallback face cells.

#include "fonts/faces.hpp"

#include <mutex>

#include "cos/text.hpp"
#include "fonts/program.hpp"

namespace quillet::fonts {

namespace faces {
// Generated at build time (generated.cmake).
extern const unsigned char inter_regular[];
extern const std::size_t inter_regular_size;
extern const unsigned char inter_semibold[];
extern const std::size_t inter_semibold_size;
extern const unsigned char dancing_script_regular[];
extern const std::size_t dancing_script_regular_size;
extern const unsigned char inter_medium[];
extern const std::size_t inter_medium_size;
extern const unsigned char jetbrains_mono_regular[];
extern const std::size_t jetbrains_mono_regular_size;
}  // namespace faces

namespace {

std::string_view view(const unsigned char* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

constexpr std::string_view kInterScripts[] = {"Latn", "Cyrl", "Grek"};

const std::array<BuiltinFace, 2>& face_records() {
  static const std::array<BuiltinFace, 2> records = {
      BuiltinFace{"Inter", "Regular", kInterScripts, view(faces::inter_regular, faces::inter_regular_size)},
      BuiltinFace{"Inter", "SemiBold", kInterScripts, view(faces::inter_semibold, faces::inter_semibold_size)},
  };
  return records;
}

// One process-wide cell per fallback script, filled once on first use.
struct FallbackCell {
  std::once_flag once;
  std::optional<std::string_view> face;
};
FallbackCell g_cells[kFallbackScripts.size()];

// This build carries no fallback faces: every initialiser leaves its cell
// without one.
std::optional<std::string_view> initial_fallback_face(uint8_t /*index*/) { return std::nullopt; }

bool fallback_has_char(uint8_t index, char32_t ch) {
  auto face = fallback_face(index);
  if (!face) return false;
  auto program = FontProgram::parse(*face);
  if (!program || program->table_size("cmap") < 4 || !program->has_char_map()) return false;
  return program->glyph_for_char(ch) != 0;
}

bool lists_japanese(const BuiltinFace& face) {
  for (std::string_view s : face.scripts) {
    if (s == "Japn") return true;
  }
  return false;
}

}  // namespace

std::span<const BuiltinFace> builtin_faces() { return face_records(); }
const BuiltinFace& inter_regular_face() { return face_records()[0]; }
const BuiltinFace& inter_semibold_face() { return face_records()[1]; }

std::string_view inter_regular_data() { return view(faces::inter_regular, faces::inter_regular_size); }
std::string_view inter_semibold_data() { return view(faces::inter_semibold, faces::inter_semibold_size); }
std::string_view dancing_script_data() {
  return view(faces::dancing_script_regular, faces::dancing_script_regular_size);
}
std::string_view inter_medium_data() { return view(faces::inter_medium, faces::inter_medium_size); }
std::string_view jetbrains_mono_data() {
  return view(faces::jetbrains_mono_regular, faces::jetbrains_mono_regular_size);
}

double builtin_text_width(std::string_view text, double size) {
  auto program = FontProgram::parse(inter_regular_data());
  if (!program) return 0;
  const double scale = size / em_divisor(program->units_per_em());
  double width = 0;
  for (char32_t ch : cos::utf8_to_code_points(text)) {
    const uint32_t glyph = program->glyph_for_char(ch);
    if (glyph == 0) continue;
    width += program->advance_width(glyph).value_or(0) * scale;
  }
  return width;
}

std::optional<std::string_view> fallback_face(uint8_t index) {
  if (index >= kFallbackScripts.size()) return std::nullopt;
  FallbackCell& cell = g_cells[index];
  std::call_once(cell.once, [&] { cell.face = initial_fallback_face(index); });
  return cell.face;
}

bool fallback_a_has_char(char32_t ch) { return fallback_has_char(kFallbackArabic, ch); }
bool fallback_b_has_char(char32_t ch) { return fallback_has_char(kFallbackHebrew, ch); }
bool fallback_c_has_char(char32_t ch) { return fallback_has_char(kFallbackThai, ch); }

std::vector<const BuiltinFace*> japanese_fallback_faces() {
  std::vector<const BuiltinFace*> out;
  for (const BuiltinFace& f : builtin_faces()) {
    if (lists_japanese(f) && f.style == "Regular") out.push_back(&f);
  }
  for (const BuiltinFace& f : builtin_faces()) {
    if (lists_japanese(f) && f.style != "Regular") out.push_back(&f);
  }
  return out;
}

}  // namespace quillet::fonts
