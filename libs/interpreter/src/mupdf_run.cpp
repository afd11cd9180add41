// Running a page through a device: page contents, then annotation
// appearances by our selection rules, optionally reporting marked content;
// and rasterising a page or tile into RGBA pixels.

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cos/decode.hpp"
#include "cos/object.hpp"
#include "filters/filter.hpp"
#include "interpreter/callbacks.hpp"
#include "mupdf_internal.hpp"

namespace quillet::interpreter {
namespace {

using BmcFn = void (*)(fz_context*, pdf_processor*, const char*);
using BdcFn = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using EmcFn = void (*)(fz_context*, pdf_processor*);

// Marked-content reporting of the run in progress on this thread. The run
// processor hands itself to nested form XObjects, so wrapping its three
// operators once covers everything the page draws.
struct MarkedBridge {
  MarkedContentListener* listener = nullptr;
  BmcFn bmc = nullptr;
  BdcFn bdc = nullptr;
  EmcFn emc = nullptr;
};
thread_local MarkedBridge* t_bridge = nullptr;

struct RawFacts {
  int has_mcid;
  int mcid;
  const char* actual_text;
  size_t actual_text_len;
  int has_group;
  unsigned group;
};

// C-style: what a BDC's properties say.
void read_facts(fz_context* ctx, const char* tag, pdf_obj* cooked, RawFacts* f) {
  std::memset(f, 0, sizeof *f);
  fz_try(ctx) {
    if (pdf_is_dict(ctx, cooked)) {
      pdf_obj* mcid = pdf_dict_get(ctx, cooked, PDF_NAME(MCID));
      if (pdf_is_int(ctx, mcid)) {
        f->has_mcid = 1;
        f->mcid = pdf_to_int(ctx, mcid);
      }
      pdf_obj* text = pdf_dict_get(ctx, cooked, PDF_NAME(ActualText));
      if (pdf_is_string(ctx, text)) {
        f->actual_text = pdf_to_str_buf(ctx, text);
        f->actual_text_len = pdf_to_str_len(ctx, text);
      }
      if (tag && std::strcmp(tag, "OC") == 0 && pdf_is_indirect(ctx, cooked)) {
        f->has_group = 1;
        f->group = static_cast<unsigned>(pdf_to_num(ctx, cooked));
      }
    }
  }
  fz_catch(ctx) { std::memset(f, 0, sizeof *f); }
}

void notify_begin(const char* tag, const RawFacts* f) {
  if (!t_bridge || !t_bridge->listener) return;
  try {
    MarkedContent facts;
    facts.tag = tag ? std::string_view(tag) : std::string_view();
    if (f && f->has_mcid) facts.mcid = f->mcid;
    if (f && f->actual_text) facts.actual_text = std::string_view(f->actual_text, f->actual_text_len);
    if (f && f->has_group) facts.optional_content_group = f->group;
    t_bridge->listener->begin_marked_content(facts);
  } catch (...) {
  }
}

void notify_end() {
  if (!t_bridge || !t_bridge->listener) return;
  try {
    t_bridge->listener->end_marked_content();
  } catch (...) {
  }
}

void wrapped_bmc(fz_context* ctx, pdf_processor* proc, const char* tag) {
  notify_begin(tag, nullptr);
  if (t_bridge && t_bridge->bmc) t_bridge->bmc(ctx, proc, tag);
}

void wrapped_bdc(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked) {
  RawFacts facts;
  read_facts(ctx, tag, cooked, &facts);
  notify_begin(tag, &facts);
  if (t_bridge && t_bridge->bdc) t_bridge->bdc(ctx, proc, tag, raw, cooked);
}

void wrapped_emc(fz_context* ctx, pdf_processor* proc) {
  notify_end();
  if (t_bridge && t_bridge->emc) t_bridge->emc(ctx, proc);
}

void wrap_processor(pdf_processor* proc, MarkedBridge* bridge) {
  if (!bridge) return;
  bridge->bmc = proc->op_BMC;
  bridge->bdc = proc->op_BDC;
  bridge->emc = proc->op_EMC;
  proc->op_BMC = wrapped_bmc;
  proc->op_BDC = wrapped_bdc;
  proc->op_EMC = wrapped_emc;
}

// The annotation types of the PDF specification; an Invisible annotation of
// another type is not drawn.
constexpr const char* kStandardAnnotationTypes[] = {
    "Text",        "Link",      "FreeText",       "Line",     "Square",    "Circle",     "Polygon",
    "PolyLine",    "Highlight", "Underline",      "Squiggly", "StrikeOut", "Caret",      "Stamp",
    "Ink",         "Popup",     "FileAttachment", "Sound",    "Movie",     "Screen",     "Widget",
    "PrinterMark", "TrapNet",   "Watermark",      "3D",       "Redact",    "Projection", "RichMedia"};

bool is_standard_type(const char* name) {
  for (const char* t : kStandardAnnotationTypes) {
    if (std::strcmp(t, name) == 0) return true;
  }
  return false;
}

constexpr int kFlagInvisible = 1;
constexpr int kFlagHidden = 2;
constexpr int kFlagNoRotate = 16;
constexpr int kFlagNoView = 32;

struct RunCore {
  pdf_document* doc;
  int page;
  fz_device* dev;
  fz_matrix user_ctm;  // after display space
  fz_matrix own_ctm;   // our display transform
  float width;         // our display size
  float height;
  int rotation;  // quarter turns
  MarkedBridge* bridge;
  int links_and_widgets_only;
  int annotations;
  fz_cookie* cookie;
  char error[256];
};

// C-style: the appearance of annotation `annot` to draw, or null, and the
// matrix that places it.
pdf_obj* select_appearance(fz_context* ctx, RunCore* r, pdf_obj* annot, fz_matrix* placement) {
  if (!pdf_is_dict(ctx, annot)) return nullptr;
  pdf_obj* flags_obj = pdf_dict_get(ctx, annot, PDF_NAME(F));
  const int flags = pdf_is_int(ctx, flags_obj) ? pdf_to_int(ctx, flags_obj) : 0;
  if (flags & (kFlagHidden | kFlagNoView)) return nullptr;
  pdf_obj* subtype = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
  const char* type = pdf_is_name(ctx, subtype) ? pdf_to_name(ctx, subtype) : nullptr;
  if (type && std::strcmp(type, "Popup") == 0) return nullptr;
  if ((flags & kFlagInvisible) && (!type || !is_standard_type(type))) return nullptr;
  const bool link_or_widget = type && (std::strcmp(type, "Link") == 0 || std::strcmp(type, "Widget") == 0);
  if (r->links_and_widgets_only && !link_or_widget) return nullptr;
  pdf_obj* oc = pdf_dict_get(ctx, annot, PDF_NAME(OC));
  if (oc && pdf_is_ocg_hidden(ctx, r->doc, nullptr, "View", oc)) return nullptr;

  pdf_obj* normal = pdf_dict_get(ctx, pdf_dict_get(ctx, annot, PDF_NAME(AP)), PDF_NAME(N));
  pdf_obj* form = nullptr;
  if (pdf_is_stream(ctx, normal)) {
    form = normal;
  } else if (pdf_is_dict(ctx, normal)) {
    pdf_obj* state = pdf_dict_get(ctx, annot, PDF_NAME(AS));
    if (pdf_is_name(ctx, state)) form = pdf_dict_get(ctx, normal, state);
  }
  if (!form || !pdf_is_stream(ctx, form)) return nullptr;

  // The form's box under its matrix is mapped onto Rect.
  const fz_rect rect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
  fz_rect bbox = pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
  bbox = fz_transform_rect(bbox, pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix)));
  if (!(bbox.x1 - bbox.x0 > 0) || !(bbox.y1 - bbox.y0 > 0)) return nullptr;
  const float w = (rect.x1 - rect.x0) / (bbox.x1 - bbox.x0);
  const float h = (rect.y1 - rect.y0) / (bbox.y1 - bbox.y0);
  fz_matrix m = fz_make_matrix(w, 0, 0, h, rect.x0 - bbox.x0 * w, rect.y0 - bbox.y0 * h);
  if ((flags & kFlagNoRotate) && !link_or_widget && r->rotation != 0) {
    // Upright on a rotated page: turned back about Rect's top-left corner.
    const float px = rect.x0;
    const float py = rect.y1;
    m = fz_concat(m, fz_translate(-px, -py));
    m = fz_concat(m, fz_rotate(static_cast<float>(r->rotation * 90)));
    m = fz_concat(m, fz_translate(px, py));
  }
  const float parts[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (float v : parts) {
    if (!std::isfinite(v)) return nullptr;
  }
  *placement = m;
  return form;
}

bool same_size(fz_rect box, float width, float height) {
  const float w = box.x1 - box.x0;
  const float h = box.y1 - box.y0;
  return std::fabs(w - width) <= 1e-3f * std::max(1.0f, width) &&
         std::fabs(h - height) <= 1e-3f * std::max(1.0f, height);
}

// Content streams are text. One coded with an image filter (JBIG2, JPEG,
// JPEG 2000, CCITT) holds no operators anyone can mean, and decoding it can
// take minutes and gigabytes (a 100000 x 100000 bitmap) without the
// interpreter ever looking at the cancel flag. Such streams are left out of
// the page's run, with a warning.
// Called inside MuPDF's frames: no exception may leave it.
bool image_filter(const char* name) noexcept {
  using Kind = filters::Filter::Kind;
  try {
    const Kind kind = filters::Filter::from_name(name).kind();
    return kind == Kind::Dct || kind == Kind::Jpx || kind == Kind::Jbig2 || kind == Kind::CcittFax;
  } catch (...) {
    return false;
  }
}

int image_coded(fz_context* ctx, pdf_obj* stream) {
  pdf_obj* filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
  const int n = pdf_is_array(ctx, filter) ? pdf_array_len(ctx, filter) : 1;
  for (int i = 0; i < n; ++i) {
    pdf_obj* name = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, i) : filter;
    if (image_filter(pdf_to_name(ctx, name))) return 1;
  }
  return 0;
}

// MuPDF-style: call inside fz_try.
void leave_out_image_coded_contents(fz_context* ctx, pdf_document* doc, pdf_page* page) {
  pdf_obj* contents = pdf_dict_get(ctx, page->obj, PDF_NAME(Contents));
  if (pdf_is_array(ctx, contents)) {
    const int n = pdf_array_len(ctx, contents);
    int coded = 0;
    for (int i = 0; i < n; ++i) coded += image_coded(ctx, pdf_array_get(ctx, contents, i));
    if (!coded) return;
    pdf_obj* kept = pdf_new_array(ctx, doc, n - coded);
    fz_try(ctx) {
      for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, contents, i);
        if (!image_coded(ctx, item)) pdf_array_push(ctx, kept, item);
      }
      pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), kept);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, kept); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    fz_warn(ctx, "left out %d content streams coded as images", coded);
  } else if (pdf_is_stream(ctx, contents) && image_coded(ctx, contents)) {
    pdf_dict_del(ctx, page->obj, PDF_NAME(Contents));
    fz_warn(ctx, "left out a content stream coded as an image");
  }
}

// The decode budget of one page: MuPDF inflates content streams as it reads
// them and sets no bound of its own, so a few hundred bytes of Flate can
// keep it reading gigabytes of blanks. Before a page runs, the content
// streams it reaches (its contents and the form XObjects and tiling patterns
// of its resources, each counted once) are held to the budget our own
// decoders apply to a page. Most pages pass on their raw lengths alone, times
// the most each filter can expand; only when that bound exceeds the budget
// are the streams decoded and counted.
constexpr uint64_t kPageDecodeBudget = cos::DecodeBudget::kDefaultLimit;
constexpr int kMaxBudgetStreams = static_cast<int>(cos::DecodeBudget::kDefaultExpansions);

const char* budget_message() {
  static const std::string message =
      cos::Error::decode(filters::Error::limit_exceeded(kPageDecodeBudget).message()).message();
  return message.c_str();
}

// The most one filter makes of a byte; 0 when there is no such bound.
// Called inside MuPDF's frames: no exception may leave it.
uint64_t filter_expansion(const char* name) noexcept {
  using Kind = filters::Filter::Kind;
  try {
    switch (filters::Filter::from_name(name).kind()) {
      case Kind::Flate:
        return 1032;  // deflate's longest match per bit spent
      case Kind::Lzw:
        return 4096;  // no code stands for more than the table holds
      case Kind::RunLength:
        return 64;
      case Kind::Ascii85:
        return 4;
      case Kind::AsciiHex:
      case Kind::Crypt:
        return 1;
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// MuPDF-style: an upper bound of the decoded size of `stm`, UINT64_MAX when
// none is known.
uint64_t decoded_bound(fz_context* ctx, pdf_obj* stm) {
  pdf_obj* length_obj = pdf_dict_get(ctx, stm, PDF_NAME(Length));
  if (!pdf_is_int(ctx, length_obj)) return UINT64_MAX;
  const int64_t length = pdf_to_int64(ctx, length_obj);
  if (length < 0) return UINT64_MAX;
  uint64_t bound = static_cast<uint64_t>(length);
  pdf_obj* filter = pdf_dict_get(ctx, stm, PDF_NAME(Filter));
  const int n = pdf_is_array(ctx, filter) ? pdf_array_len(ctx, filter) : (filter ? 1 : 0);
  for (int i = 0; i < n; ++i) {
    pdf_obj* name = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, i) : filter;
    const uint64_t grow = pdf_is_name(ctx, name) ? filter_expansion(pdf_to_name(ctx, name)) : 0;
    if (grow == 0) return UINT64_MAX;
    bound = saturating_mul(bound, grow);
  }
  return bound;
}

struct BudgetWalk {
  pdf_obj** streams;  // content streams found, each once
  int count;
  pdf_obj** pending;  // resource dictionaries still to visit
  int pending_count;
  unsigned char* seen;  // one bit per object number
  int seen_size;
  uint64_t bound;
};

// MuPDF-style.
void note_stream(fz_context* ctx, BudgetWalk* w, pdf_obj* stm, int visit_resources) {
  if (!pdf_is_stream(ctx, stm) || w->count >= kMaxBudgetStreams) return;
  const int num = pdf_to_num(ctx, stm);
  if (num > 0 && num < w->seen_size) {
    if (w->seen[num >> 3] & (1 << (num & 7))) return;
    w->seen[num >> 3] |= static_cast<unsigned char>(1 << (num & 7));
  }
  w->streams[w->count++] = stm;
  const uint64_t b = decoded_bound(ctx, stm);
  w->bound = w->bound > UINT64_MAX - b ? UINT64_MAX : w->bound + b;
  pdf_obj* res = visit_resources ? pdf_dict_get(ctx, stm, PDF_NAME(Resources)) : nullptr;
  if (pdf_is_dict(ctx, res) && w->pending_count < kMaxBudgetStreams) w->pending[w->pending_count++] = res;
}

// MuPDF-style: the decoded bytes of `stm`, counted up to just past `limit`.
uint64_t decoded_size(fz_context* ctx, pdf_obj* stm, uint64_t limit) {
  fz_stream* in = nullptr;
  uint64_t total = 0;
  unsigned char buf[16384];
  fz_var(in);
  fz_var(total);
  fz_try(ctx) {
    in = pdf_open_stream(ctx, stm);
    for (;;) {
      const size_t n = fz_read(ctx, in, buf, sizeof buf);
      if (n == 0) break;
      total += n;
      if (total > limit) break;
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, in); }
  fz_catch(ctx) {}  // damaged data ends there, as it does when the page runs
  return total;
}

// MuPDF-style: throws the budget's message when the page's content streams
// decode to more than the budget.
void check_decode_budget(fz_context* ctx, pdf_document* doc, pdf_page* page) {
  BudgetWalk w;
  std::memset(&w, 0, sizeof w);
  uint64_t total = 0;
  int over = 0;
  fz_var(total);
  fz_var(over);
  fz_try(ctx) {
    w.seen_size = std::max(pdf_xref_len(ctx, doc), 1);
    w.seen = static_cast<unsigned char*>(fz_calloc(ctx, static_cast<size_t>(w.seen_size) / 8 + 1, 1));
    w.streams = static_cast<pdf_obj**>(fz_malloc(ctx, sizeof(pdf_obj*) * kMaxBudgetStreams));
    w.pending = static_cast<pdf_obj**>(fz_malloc(ctx, sizeof(pdf_obj*) * kMaxBudgetStreams));
    pdf_obj* contents = pdf_page_contents(ctx, page);
    if (pdf_is_array(ctx, contents)) {
      const int n = pdf_array_len(ctx, contents);
      for (int i = 0; i < n; ++i) note_stream(ctx, &w, pdf_array_get(ctx, contents, i), 0);
    } else {
      note_stream(ctx, &w, contents, 0);
    }
    pdf_obj* res = pdf_page_resources(ctx, page);
    if (pdf_is_dict(ctx, res)) w.pending[w.pending_count++] = res;
    while (w.pending_count > 0) {
      pdf_obj* r = w.pending[--w.pending_count];
      pdf_obj* xobjects = pdf_dict_get(ctx, r, PDF_NAME(XObject));
      const int nx = pdf_dict_len(ctx, xobjects);
      for (int i = 0; i < nx; ++i) {
        pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form))) note_stream(ctx, &w, x, 1);
      }
      pdf_obj* patterns = pdf_dict_get(ctx, r, PDF_NAME(Pattern));
      const int np = pdf_dict_len(ctx, patterns);
      for (int i = 0; i < np; ++i) note_stream(ctx, &w, pdf_dict_get_val(ctx, patterns, i), 1);
    }
    if (w.bound > kPageDecodeBudget) {
      for (int i = 0; i < w.count && total <= kPageDecodeBudget; ++i)
        total += decoded_size(ctx, w.streams[i], kPageDecodeBudget - total);
      over = total > kPageDecodeBudget;
    }
  }
  fz_always(ctx) {
    fz_free(ctx, w.seen);
    fz_free(ctx, w.streams);
    fz_free(ctx, w.pending);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
  if (over) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", budget_message());
}

// C-style: the whole run. Returns 1 on success; 0 with r->error set.
int run_core(fz_context* ctx, RunCore* r) {
  pdf_page* page = nullptr;
  pdf_processor* proc = nullptr;
  fz_default_colorspaces* default_cs = nullptr;
  int ok = 1;
  fz_var(page);
  fz_var(proc);
  fz_var(default_cs);
  fz_var(ok);
  fz_try(ctx) {
    page = load_mapped_page(ctx, r->doc, r->page);
    leave_out_image_coded_contents(ctx, r->doc, page);
    check_decode_budget(ctx, r->doc, page);
    // The page's default colour spaces, as MuPDF's own page and annotation
    // runs use them (colour conversions fail without).
    default_cs = pdf_load_default_colorspaces(ctx, r->doc, page);
    fz_rect mu_box;
    fz_matrix mu_ctm;
    pdf_page_transform(ctx, page, &mu_box, &mu_ctm);
    // MuPDF's own page transform where it agrees with our page size (so
    // pages draw exactly as MuPDF's tools draw them), ours otherwise.
    const bool mupdf_transform = same_size(mu_box, r->width, r->height);
    const fz_matrix page_ctm = mupdf_transform ? mu_ctm : r->own_ctm;
    const fz_matrix ctm = fz_concat(page_ctm, r->user_ctm);

    if (!r->bridge) {
      const fz_matrix arg = mupdf_transform ? r->user_ctm : fz_concat(fz_invert_matrix(mu_ctm), ctm);
      pdf_run_page_contents(ctx, page, r->dev, arg, r->cookie);
    } else {
      if (default_cs) fz_set_default_colorspaces(ctx, r->dev, default_cs);
      proc = pdf_new_run_processor(ctx, r->dev, ctm, "View", nullptr, default_cs, r->cookie);
      wrap_processor(proc, r->bridge);
      pdf_process_contents(ctx, proc, r->doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), r->cookie);
      pdf_close_processor(ctx, proc);
      pdf_drop_processor(ctx, proc);
      proc = nullptr;
    }

    pdf_obj* annots = r->annotations ? pdf_dict_get(ctx, page->obj, PDF_NAME(Annots)) : nullptr;
    const int count = pdf_array_len(ctx, annots);
    for (int i = 0; i < count && !(r->cookie && r->cookie->abort); ++i) {
      fz_matrix placement;
      pdf_obj* form = select_appearance(ctx, r, pdf_array_get(ctx, annots, i), &placement);
      if (!form) continue;
      if (default_cs) fz_set_default_colorspaces(ctx, r->dev, default_cs);
      proc = pdf_new_run_processor(ctx, r->dev, ctm, "View", nullptr, default_cs, r->cookie);
      wrap_processor(proc, r->bridge);
      proc->op_q(ctx, proc);
      proc->op_cm(ctx, proc, placement.a, placement.b, placement.c, placement.d, placement.e, placement.f);
      proc->op_Do_form(ctx, proc, "Annot", form, nullptr);
      proc->op_Q(ctx, proc);
      pdf_close_processor(ctx, proc);
      pdf_drop_processor(ctx, proc);
      proc = nullptr;
    }
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    fz_drop_default_colorspaces(ctx, default_cs);
    fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
  }
  fz_catch(ctx) {
    fz_strlcpy(r->error, fz_caught_message(ctx), sizeof r->error);
    ok = 0;
  }
  return ok;
}

struct ReadingColours {
  float text[3];
  float background[3];
  int only_black;
  int line_art;
};

// Reading colours in front of the draw device: its colour callbacks are
// wrapped, every other call goes straight to it.
struct ReadingPatch {
  ReadingColours colours;
  decltype(fz_device::fill_path) fill_path;
  decltype(fz_device::stroke_path) stroke_path;
  decltype(fz_device::fill_text) fill_text;
  decltype(fz_device::stroke_text) stroke_text;
  decltype(fz_device::fill_image_mask) fill_image_mask;
};
thread_local ReadingPatch* t_reading = nullptr;

// C-style: the reading colour for `color`; returns 0 to keep the original.
int reading_colour(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params, float* rgb) {
  if (!cs || !t_reading) return 0;
  int ok = 1;
  fz_try(ctx) { fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params); }
  fz_catch(ctx) { ok = 0; }
  if (!ok) return 0;
  const ReadingColours& c = t_reading->colours;
  const float lum = 0.30f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
  if (c.only_black) {
    if (lum > 0.1f) return 0;
    for (int i = 0; i < 3; ++i) rgb[i] = c.text[i];
    return 1;
  }
  // Dark colours become the text colour, light ones the background colour.
  for (int i = 0; i < 3; ++i) rgb[i] = c.text[i] + (c.background[i] - c.text[i]) * lum;
  return 1;
}

void reading_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                       fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  if (t_reading->colours.line_art && reading_colour(ctx, cs, color, params, rgb)) {
    t_reading->fill_path(ctx, dev, path, even_odd, ctm, fz_device_rgb(ctx), rgb, alpha, params);
  } else {
    t_reading->fill_path(ctx, dev, path, even_odd, ctm, cs, color, alpha, params);
  }
}

void reading_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                         fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  if (t_reading->colours.line_art && reading_colour(ctx, cs, color, params, rgb)) {
    t_reading->stroke_path(ctx, dev, path, stroke, ctm, fz_device_rgb(ctx), rgb, alpha, params);
  } else {
    t_reading->stroke_path(ctx, dev, path, stroke, ctm, cs, color, alpha, params);
  }
}

void reading_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  if (reading_colour(ctx, cs, color, params, rgb)) {
    t_reading->fill_text(ctx, dev, text, ctm, fz_device_rgb(ctx), rgb, alpha, params);
  } else {
    t_reading->fill_text(ctx, dev, text, ctm, cs, color, alpha, params);
  }
}

void reading_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                         fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  if (reading_colour(ctx, cs, color, params, rgb)) {
    t_reading->stroke_text(ctx, dev, text, stroke, ctm, fz_device_rgb(ctx), rgb, alpha, params);
  } else {
    t_reading->stroke_text(ctx, dev, text, stroke, ctm, cs, color, alpha, params);
  }
}

void reading_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                             const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  if (reading_colour(ctx, cs, color, params, rgb)) {
    t_reading->fill_image_mask(ctx, dev, image, ctm, fz_device_rgb(ctx), rgb, alpha, params);
  } else {
    t_reading->fill_image_mask(ctx, dev, image, ctm, cs, color, alpha, params);
  }
}

void patch_reading(fz_device* dev, ReadingPatch* patch) {
  patch->fill_path = dev->fill_path;
  patch->stroke_path = dev->stroke_path;
  patch->fill_text = dev->fill_text;
  patch->stroke_text = dev->stroke_text;
  patch->fill_image_mask = dev->fill_image_mask;
  if (patch->fill_path) dev->fill_path = reading_fill_path;
  if (patch->stroke_path) dev->stroke_path = reading_stroke_path;
  if (patch->fill_text) dev->fill_text = reading_fill_text;
  if (patch->stroke_text) dev->stroke_text = reading_stroke_text;
  if (patch->fill_image_mask) dev->fill_image_mask = reading_fill_image_mask;
}

// MuPDF caches rendered pattern cells by an id that two documents can share,
// so a cell of one document could show in another: cells are never cached.
thread_local decltype(fz_device::begin_tile) t_begin_tile = nullptr;

int uncached_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                        fz_matrix ctm, int) {
  return t_begin_tile(ctx, dev, area, view, xstep, ystep, ctm, 0);
}

// C-style: interprets the page into a display list in display space.
fz_display_list* build_list(fz_context* ctx, RunCore* r) {
  fz_display_list* list = nullptr;
  fz_device* dev = nullptr;
  int ok = 1;
  fz_var(list);
  fz_var(dev);
  fz_var(ok);
  fz_try(ctx) {
    list = fz_new_display_list(ctx, fz_transform_rect(fz_make_rect(0, 0, r->width, r->height), r->user_ctm));
    dev = fz_new_list_device(ctx, list);
    r->dev = dev;
    ok = run_core(ctx, r);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) {
    fz_strlcpy(r->error, fz_caught_message(ctx), sizeof r->error);
    ok = 0;
  }
  if (!ok) {
    fz_drop_display_list(ctx, list);
    return nullptr;
  }
  return list;
}

struct RasterCore {
  fz_display_list* list;
  float scale;
  int x, y, w, h;
  float background[4];
  int reading_on;
  ReadingColours reading;
  fz_cookie* cookie;
  uint32_t* out;
  char error[256];
};

// Widens `n` packed RGB pixels at the start of `out` to opaque RGBA in
// place. From the last pixel backwards, each block of source pixels is read
// before its RGBA slots (which never reach an earlier pixel's source) are
// written. Runs once over every rendered page, so it goes 16 pixels a step
// where the processor can shuffle bytes.
void widen_rgb_scalar(uint32_t* out, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(out);
  for (size_t i = n; i-- > 0;) {
    const unsigned char px[4] = {s[3 * i], s[3 * i + 1], s[3 * i + 2], 255};
    std::memcpy(out + i, px, 4);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("ssse3"))) void widen_rgb_ssse3(uint32_t* out, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(out);
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = n;
  while (i >= 16) {
    i -= 16;
    const unsigned char* p = s + 3 * i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i* d = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
    _mm_storeu_si128(d + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), alpha));
    _mm_storeu_si128(d + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), alpha));
    _mm_storeu_si128(d + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), alpha));
  }
  widen_rgb_scalar(out, i);
}
#endif

void widen_rgb(uint32_t* out, size_t n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return widen_rgb_ssse3(out, n);
#endif
  widen_rgb_scalar(out, n);
}

// C-style: rasterises the display list into r->out.
int rasterise(fz_context* ctx, RasterCore* r) {
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  int ok = 1;
  ReadingPatch patch;
  fz_var(pix);
  fz_var(dev);
  fz_var(ok);
  const bool opaque = r->background[3] >= 1.0f;
  fz_try(ctx) {
    const fz_irect area = fz_make_irect(r->x, r->y, r->x + r->w, r->y + r->h);
    // An opaque background draws into an RGB pixmap, as MuPDF's tools do.
    // Either pixmap lies in the caller's buffer (rows without padding): the
    // RGBA one is the result as it stands, the RGB one fills the first three
    // quarters and is widened in place below. A page's worth of fresh
    // memory less per render.
    pix = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), area, nullptr, opaque ? 0 : 1,
                                           reinterpret_cast<unsigned char*>(r->out));
    if (opaque) {
      if (r->background[0] >= 1 && r->background[1] >= 1 && r->background[2] >= 1) {
        fz_clear_pixmap_with_value(ctx, pix, 255);
      } else {
        fz_fill_pixmap_with_color(ctx, pix, fz_device_rgb(ctx), r->background, fz_default_color_params);
      }
    } else {
      const float a = std::fmax(0.0f, r->background[3]);
      unsigned char px[4];
      for (int i = 0; i < 3; ++i)
        px[i] = static_cast<unsigned char>(std::lround(std::fmin(1.0f, r->background[i] * a) * 255));
      px[3] = static_cast<unsigned char>(std::lround(std::fmin(1.0f, a) * 255));
      unsigned char* s = fz_pixmap_samples(ctx, pix);
      const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
      for (int yy = 0; yy < r->h; ++yy) {
        for (int xx = 0; xx < r->w; ++xx) std::memcpy(s + yy * stride + xx * 4, px, 4);
      }
    }
    const fz_irect page = fz_round_rect(fz_bound_display_list(ctx, r->list));
    const bool whole_page = area.x0 <= page.x0 && area.y0 <= page.y0 && area.x1 >= page.x1 && area.y1 >= page.y1;
    t_decode_whole_images = whole_page ? 0 : 1;
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    if (dev->begin_tile) {
      t_begin_tile = dev->begin_tile;
      dev->begin_tile = uncached_begin_tile;
    }
    if (r->reading_on) {
      patch.colours = r->reading;
      patch_reading(dev, &patch);
      t_reading = &patch;
    }
    fz_run_display_list(ctx, r->list, dev, fz_identity, fz_rect_from_irect(area), r->cookie);
    fz_close_device(ctx, dev);
    if (opaque) widen_rgb(r->out, static_cast<size_t>(r->w) * static_cast<size_t>(r->h));
  }
  fz_always(ctx) {
    t_decode_whole_images = 0;
    t_reading = nullptr;
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) {
    fz_strlcpy(r->error, fz_caught_message(ctx), sizeof r->error);
    ok = 0;
  }
  return ok;
}

void drop_list(fz_context* ctx, fz_display_list* list) { fz_drop_display_list(ctx, list); }

// Everything a run needs from the settings and the page, prepared outside
// MuPDF's frames.
bool prepare(const ParsedDocument& doc, uint64_t page, RunCore& core, std::string& error) {
  std::memset(&core, 0, sizeof core);
  const std::optional<PageBoxes> boxes = page_boxes(doc, page);
  if (!boxes) {
    error = "the page could not be read";
    return false;
  }
  const PageSize size = display_size(*boxes);
  core.doc = doc.impl().doc;
  core.page = static_cast<int>(page);
  core.own_ctm = to_fz(display_transform(*boxes));
  core.width = size.width;
  core.height = size.height;
  core.rotation = boxes->rotation;
  return true;
}

// Installs the run's settings on the thread and attaches the cancel flag;
// undone by the destructor.
class RunScope {
 public:
  RunScope(ThreadState* state, const InterpreterSettings& settings, fz_cookie* cookie)
      : state_(state), settings_(settings) {
    state_->settings = &settings;
    if (settings.cancel) settings.cancel->attach(&cookie->abort);
  }
  ~RunScope() {
    if (settings_.cancel) settings_.cancel->detach();
    state_->settings = nullptr;
  }

 private:
  ThreadState* state_;
  const InterpreterSettings& settings_;
};

}  // namespace

std::expected<RunReport, std::string> run_page_on_device(const ParsedDocument& doc, uint64_t page, fz_device* dev,
                                                         const Matrix& ctm, const InterpreterSettings& settings,
                                                         MarkedContentListener* listener) {
  ThreadState* state = thread_state();
  if (!state) return std::unexpected(std::string("the page interpreter could not be initialised"));
  if (page >= doc.page_count()) return std::unexpected(std::string("the page could not be read"));
  RunCore core;
  std::string error;
  if (!prepare(doc, page, core, error)) return std::unexpected(error);
  MarkedBridge bridge;
  bridge.listener = listener;
  core.dev = dev;
  core.user_ctm = to_fz(ctm);
  core.bridge = listener ? &bridge : nullptr;
  core.links_and_widgets_only = settings.links_and_widgets_only != 0;
  core.annotations = settings.annotations ? 1 : 0;
  fz_cookie cookie{};
  core.cookie = &cookie;
  int ok = 0;
  {
    RunScope scope(state, settings, &cookie);
    // The device was made in the thread's context; both contexts allocate
    // with the same allocator, so it serves a run in the copy's context.
    const RenderTarget target = settings.thread_copy
                                    ? render_target(*state, doc)
                                    : RenderTarget{state->ctx, doc.impl().doc, &doc.impl().layer_current, &doc.impl().lock};
    core.doc = target.doc;
    std::unique_lock<std::mutex> lock;
    if (target.lock) lock = lock_document(*target.lock);
    apply_layers(target.ctx, target.doc, *target.layer_current, doc.impl(), settings);
    MarkedBridge* outer = t_bridge;
    t_bridge = core.bridge;
    ok = run_core(target.ctx, &core);
    t_bridge = outer;
    report_run(target.ctx, settings, cookie);
  }
  if (!ok) return std::unexpected(std::string(core.error));
  return RunReport{cookie.abort != 0, cookie.errors, cookie.incomplete != 0, core.width, core.height};
}

std::expected<RunReport, std::string> render_page(const ParsedDocument& doc, uint64_t page, const RasterParams& params,
                                                  const InterpreterSettings& settings, uint32_t* out) {
  ThreadState* state = thread_state();
  if (!state) return std::unexpected(std::string("the page interpreter could not be initialised"));
  if (page >= doc.page_count()) return std::unexpected(std::string("the page could not be read"));
  RunCore core;
  std::string error;
  if (!prepare(doc, page, core, error)) return std::unexpected(error);
  // The list is recorded with the final transform and replayed unchanged, so
  // every matrix is computed exactly as a direct run computes it.
  core.user_ctm = fz_scale(params.scale, params.scale);
  core.links_and_widgets_only = settings.links_and_widgets_only != 0;
  core.annotations = settings.annotations ? 1 : 0;
  fz_cookie cookie{};
  core.cookie = &cookie;
  RasterCore raster;
  std::memset(&raster, 0, sizeof raster);
  int ok = 0;
  {
    RunScope scope(state, settings, &cookie);
    const RenderTarget target = render_target(*state, doc);
    fz_context* ctx = target.ctx;
    core.doc = target.doc;
    {
      std::unique_lock<std::mutex> lock;
      if (target.lock) lock = lock_document(*target.lock);
      apply_layers(ctx, target.doc, *target.layer_current, doc.impl(), settings);
      raster.list = build_list(ctx, &core);
    }
    if (raster.list) {
      raster.scale = params.scale;
      raster.x = static_cast<int>(params.origin_x);
      raster.y = static_cast<int>(params.origin_y);
      raster.w = static_cast<int>(params.width);
      raster.h = static_cast<int>(params.height);
      std::memcpy(raster.background, params.background, sizeof raster.background);
      if ((params.reading & 0xFF) != 2) {
        const uint64_t r = params.reading;
        raster.reading_on = 1;
        raster.reading.only_black = (r & 0xFF) != 0;
        raster.reading.line_art = ((r >> 8) & 0xFF) != 0;
        for (int i = 0; i < 3; ++i) {
          raster.reading.text[i] = static_cast<float>((r >> (16 + 8 * i)) & 0xFF) / 255.0f;
          raster.reading.background[i] = static_cast<float>((r >> (40 + 8 * i)) & 0xFF) / 255.0f;
        }
      }
      raster.cookie = &cookie;
      raster.out = out;
      ok = rasterise(ctx, &raster);
      drop_list(ctx, raster.list);
      if (!ok) std::memcpy(core.error, raster.error, sizeof core.error);
    }
    report_run(ctx, settings, cookie);
  }
  if (!ok) return std::unexpected(std::string(core.error));
  return RunReport{cookie.abort != 0, cookie.errors, cookie.incomplete != 0};
}

}  // namespace quillet::interpreter
