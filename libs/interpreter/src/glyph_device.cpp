// The MuPDF device that turns drawn text into DrawnGlyph records for a page
// listener, and the run of one page into a listener.
//
// MuPDF reports errors by longjmp: the functions that call MuPDF own no C++
// object with a destructor, and everything that does (the listener) is
// reached through noexcept helpers that catch every exception.

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "interpreter/callbacks.hpp"
#include "mupdf_internal.hpp"

namespace quillet::interpreter {
namespace {

// Identity of one painted glyph, to take a clip-mode glyph only when no fill
// or stroke delivered it (text rendering modes 4 to 6 deliver both).
struct GlyphKey {
  const void* font;
  int gid;
  float m[6];
  bool operator==(const GlyphKey& o) const {
    return font == o.font && gid == o.gid && std::memcmp(m, o.m, sizeof m) == 0;
  }
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const noexcept {
    size_t h = std::hash<const void*>()(k.font) ^ (size_t(k.gid) * 0x9E3779B97F4A7C15ull);
    uint32_t bits[6];
    std::memcpy(bits, k.m, sizeof bits);
    for (uint32_t b : bits) h = (h ^ b) * 0x100000001b3ull;
    return h;
  }
};

// Filled and stroked glyphs are only listed as they come: most pages have no
// clip-mode text, and hashing every glyph of them would cost more than the
// rest of the device. The first clip-mode glyph moves the list into the set.
//
// Glyph advances are remembered per font and glyph for the page (the font
// lookup takes a MuPDF frame per glyph); a remembered font is kept alive
// until the run ends, so that its address cannot come back as another font.
constexpr size_t kAdvanceSlots = 256;  // sets of two
struct AdvanceSlot {
  fz_font* font;
  int gid;
  double advance;
};
struct DeviceState {
  PageListener* listener = nullptr;
  std::vector<GlyphKey> unhashed;
  std::unordered_set<GlyphKey, GlyphKeyHash> painted;
  fz_context* font_ctx = nullptr;  // the context the remembered fonts were kept in
  AdvanceSlot advances[kAdvanceSlots][2] = {};  // two ways a set, the newer first
  bool cancelled = false;
};

// The listed keys of the thread's last page, emptied: a long document's pages
// reuse their room. Lists past this many keys are not kept.
constexpr size_t kKeptKeyCapacity = 1 << 16;
thread_local std::vector<GlyphKey> t_spare_keys;

// Glyphs delivered between two looks at the cancel flag.
constexpr int kGlyphsPerCancelCheck = 1024;

// MuPDF looks at the cancel flag between operators only, and one text
// operator can show millions of glyphs: the device looks too.
bool run_cancelled(fz_context* ctx) noexcept {
  const auto* thread = static_cast<const ThreadState*>(fz_user_context(ctx));
  return thread && thread->settings && thread->settings->cancel && thread->settings->cancel->is_set();
}

struct GlyphDevice {
  fz_device super;
  DeviceState* state;
};

// Code points of one glyph as UTF-8, in a fixed buffer (no destructor).
struct GlyphText {
  char bytes[256];
  size_t len;
  bool present;
};

// MuPDF gives U+FFFD for a glyph it has no Unicode for: that glyph has none.
constexpr int kNoUnicode = 0xFFFD;

[[gnu::always_inline]] inline void append_code_point(GlyphText* t, int c) {
  if (c < 0 || c > 0x10FFFF || c == kNoUnicode || t->len + 4 > sizeof t->bytes) return;
  auto u = static_cast<uint32_t>(c);
  char* p = t->bytes + t->len;
  if (u < 0x80) {
    p[0] = static_cast<char>(u);
    t->len += 1;
  } else if (u < 0x800) {
    p[0] = static_cast<char>(0xC0 | (u >> 6));
    p[1] = static_cast<char>(0x80 | (u & 0x3F));
    t->len += 2;
  } else if (u < 0x10000) {
    p[0] = static_cast<char>(0xE0 | (u >> 12));
    p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    p[2] = static_cast<char>(0x80 | (u & 0x3F));
    t->len += 3;
  } else {
    p[0] = static_cast<char>(0xF0 | (u >> 18));
    p[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (u & 0x3F));
    t->len += 4;
  }
  t->present = true;
}

// Advance of a glyph in glyph units (1000 per em): the font's width when
// positive, else the outline's width (at least 500); 600 for Type3 glyphs
// without a usable width.
double glyph_advance(fz_context* ctx, fz_font* font, int gid, int is_type3) {
  double adv = 0;
  fz_var(adv);
  fz_try(ctx) {
    adv = fz_advance_glyph(ctx, font, gid, 0) * 1000.0;
    if (!is_type3 && !(adv > 0 && std::isfinite(adv))) {
      const fz_rect r = fz_bound_glyph(ctx, font, gid, fz_identity);
      adv = (double(r.x1) - double(r.x0)) * 1000.0;
      if (!(std::isfinite(adv) && adv > 500)) adv = 500;
    }
  }
  fz_catch(ctx) { adv = is_type3 ? 600 : 500; }
  if (is_type3 && !(adv > 0 && std::isfinite(adv))) adv = 600;
  return adv;
}

// Two ways a set: a page's fonts share glyph numbers, and two glyphs of
// one set taking turns would each miss every time in a single way.
double remembered_advance(fz_context* ctx, DeviceState* state, fz_font* font, int gid, int is_type3) {
  const size_t set =
      ((reinterpret_cast<uintptr_t>(font) >> 4) ^ (static_cast<size_t>(static_cast<unsigned>(gid)) * 2654435761u)) %
      kAdvanceSlots;
  AdvanceSlot* ways = state->advances[set];
  if (ways[0].font == font && ways[0].gid == gid) return ways[0].advance;
  if (ways[1].font == font && ways[1].gid == gid) return ways[1].advance;
  const double adv = glyph_advance(ctx, font, gid, is_type3);
  // Fonts are only remembered in the run's own context.
  if (state->font_ctx && state->font_ctx != ctx) return adv;
  state->font_ctx = ctx;
  // The older way leaves; the newer one moves down with its font.
  if (ways[1].font) fz_drop_font(ctx, ways[1].font);
  ways[1] = ways[0];
  ways[0].font = fz_keep_font(ctx, font);
  ways[0].gid = gid;
  ways[0].advance = adv;
  return adv;
}

void forget_advances(DeviceState* state) {
  if (!state->font_ctx) return;
  for (AdvanceSlot(&ways)[2] : state->advances)
    for (AdvanceSlot& s : ways)
      if (s.font) fz_drop_font(state->font_ctx, s.font);
}

// Returns true when the glyph is new (for fills and strokes: records it).
// The key is written where it is kept: a key built on the stack and copied
// stalls on its own just-written parts.
bool note_painted(DeviceState* state, const fz_text_span* span, const fz_text_item* item, DrawMode mode) noexcept {
  try {
    auto fill = [&](GlyphKey& key) {
      key.font = span->font;
      key.gid = item->gid;
      key.m[0] = span->trm.a;
      key.m[1] = span->trm.b;
      key.m[2] = span->trm.c;
      key.m[3] = span->trm.d;
      key.m[4] = item->x;
      key.m[5] = item->y;
    };
    if (mode == DrawMode::Clip) {
      if (!state->unhashed.empty()) {
        state->painted.insert(state->unhashed.begin(), state->unhashed.end());
        state->unhashed.clear();
      }
      GlyphKey key;
      fill(key);
      return !state->painted.contains(key);
    }
    if (mode != DrawMode::Invisible) fill(state->unhashed.emplace_back());
  } catch (...) {
  }
  return true;
}

// The glyph record is made once per run and rewritten for every glyph.
void deliver(DeviceState* state, DrawnGlyph& g, const GlyphText* text, const fz_text_item* item, double advance) noexcept {
  try {
    if (text->present)
      g.text = std::string_view(text->bytes, text->len);
    else
      g.text.reset();
    g.glyph_transform.e = item->x;
    g.glyph_transform.f = item->y;
    g.advance = advance;
    state->listener->draw_glyph(g);
  } catch (...) {
  }
}

void collect(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, DrawMode mode) {
  DeviceState* state = reinterpret_cast<GlyphDevice*>(dev)->state;
  if (!state || !text || state->cancelled) return;
  int until_check = kGlyphsPerCancelCheck;
  DrawnGlyph g;
  g.transform = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
  g.mode = mode;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    const int type3 = fz_font_t3_procs(ctx, span->font) != nullptr;
    // The span's glyphs share all of their transform but the origin.
    const fz_matrix& trm = span->trm;
    g.glyph_transform = {trm.a / 1000.0, trm.b / 1000.0, trm.c / 1000.0, trm.d / 1000.0, 0, 0};
    g.vertical = span->wmode != 0;
    g.type3 = type3 != 0;
    for (int i = 0; i < span->len; ++i) {
      if (--until_check == 0) {
        until_check = kGlyphsPerCancelCheck;
        if (run_cancelled(ctx)) {
          state->cancelled = true;
          return;
        }
      }
      const fz_text_item* item = &span->items[i];
      if (item->gid < 0) continue;  // further characters of the glyph before
      GlyphText t;
      t.len = 0;
      t.present = false;
      append_code_point(&t, item->ucs);
      for (int j = i + 1; j < span->len && span->items[j].gid < 0; ++j) append_code_point(&t, span->items[j].ucs);
      if (!note_painted(state, span, item, mode)) continue;
      double adv = remembered_advance(ctx, state, span->font, item->gid, type3);
      deliver(state, g, &t, item, adv);
    }
  }
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*, float,
               fz_color_params) {
  collect(ctx, dev, text, ctm, DrawMode::Fill);
}
void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
  collect(ctx, dev, text, ctm, DrawMode::Stroke);
}
void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  collect(ctx, dev, text, ctm, DrawMode::Clip);
}
void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                      fz_rect) {
  collect(ctx, dev, text, ctm, DrawMode::Clip);
}
void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  collect(ctx, dev, text, ctm, DrawMode::Invisible);
}

fz_device* new_glyph_device(fz_context* ctx, DeviceState* state) {
  GlyphDevice* dev = nullptr;
  fz_var(dev);
  fz_try(ctx) {
    dev = fz_new_derived_device(ctx, GlyphDevice);
    dev->state = state;
    dev->super.fill_text = fill_text;
    dev->super.stroke_text = stroke_text;
    dev->super.clip_text = clip_text;
    dev->super.clip_stroke_text = clip_stroke_text;
    dev->super.ignore_text = ignore_text;
  }
  fz_catch(ctx) { dev = nullptr; }
  return dev ? &dev->super : nullptr;
}

void close_and_drop(fz_context* ctx, fz_device* dev) {
  fz_var(dev);
  fz_try(ctx) { fz_close_device(ctx, dev); }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) {}
}

}  // namespace

std::expected<RunReport, std::string> run_page(const ParsedDocument& doc, uint64_t page, PageListener& listener,
                                               const Matrix& ctm, const InterpreterSettings& settings) {
  fz_context* ctx = thread_context();
  if (!ctx) return std::unexpected(std::string("the page interpreter could not be initialised"));
  DeviceState state;
  state.listener = &listener;
  // A nested run on this thread finds the spare list taken and makes its own.
  state.unhashed.swap(t_spare_keys);
  fz_device* dev = new_glyph_device(ctx, &state);
  if (!dev) return std::unexpected(std::string("the glyph device could not be made"));
  auto run = run_page_on_device(doc, page, dev, ctm, settings, &listener);
  close_and_drop(ctx, dev);
  forget_advances(&state);
  if (state.unhashed.capacity() <= kKeptKeyCapacity && state.unhashed.capacity() > t_spare_keys.capacity()) {
    state.unhashed.clear();
    state.unhashed.swap(t_spare_keys);
  }
  return run;
}

}  // namespace quillet::interpreter
