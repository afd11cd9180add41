// The process-wide MuPDF base context (real locks, our font hooks), the
// per-thread clones interpretation runs on, and the contexts of their own
// (with copies of the documents) that threads rasterise in.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "interpreter/callbacks.hpp"
#include "log/log.hpp"
#include "mupdf_internal.hpp"

// MuPDF's own choice of the part of an image to decode, not in its headers.
extern "C" void fz_default_image_decode(void* arg, int w, int h, int l2factor, fz_irect* subarea);

namespace quillet::interpreter {
thread_local int t_decode_whole_images = 0;

namespace {

// Where the calling thread's waits for the interpreter are counted.
thread_local LockWaits* t_lock_waits = nullptr;

// MuPDF takes its allocation lock around every allocation and reference
// count change (thousands per page) and its glyph cache lock per glyph, each
// held for a few instructions. A waiter retries for a short while before it
// sleeps, the uncontended path is a single atomic exchange each way, and each
// lock has a cache line of its own so that the busy ones do not slow each
// other down. States: 0 free, 1 held, 2 held with sleepers.
struct alignas(64) InterpreterLock {
  std::atomic<int> state{0};

  void lock() noexcept {
    for (int i = 0; i < 100; ++i) {
      int expected = 0;
      if (state.load(std::memory_order_relaxed) == 0 &&
          state.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    // A thread that sleeps here waits for another thread's use of the
    // interpreter: that counts as waiting for the document.
    LockWaits* waits = t_lock_waits;
    if (waits) waits->begin(LockWaits::Clock::now());
    while (state.exchange(2, std::memory_order_acquire) != 0) state.wait(2, std::memory_order_relaxed);
    if (waits) waits->end(LockWaits::Clock::now());
  }
  void unlock() noexcept {
    if (state.exchange(0, std::memory_order_release) == 2) state.notify_one();
  }
};

using InterpreterLocks = std::array<InterpreterLock, FZ_LOCK_MAX>;

InterpreterLocks g_locks;

// The locks' user data is the set they belong to: the process-wide one for
// the base context and its clones, a thread's own for its render context.
void lock_mupdf(void* user, int lock) {
  (user ? *static_cast<InterpreterLocks*>(user) : g_locks)[static_cast<size_t>(lock)].lock();
}
void unlock_mupdf(void* user, int lock) {
  (user ? *static_cast<InterpreterLocks*>(user) : g_locks)[static_cast<size_t>(lock)].unlock();
}

fz_locks_context g_locks_context{nullptr, lock_mupdf, unlock_mupdf};

void ignore_message(void*, const char*) {}

// A MuPDF warning of the run in progress on this thread.
void on_warning(void* user, const char*) {
  auto* state = static_cast<ThreadState*>(user);
  if (!state || !state->settings || !state->settings->warning_sink) return;
  try {
    state->settings->warning_sink(2);
  } catch (...) {
  }
}

const InterpreterSettings* run_settings(fz_context* ctx) {
  auto* state = static_cast<ThreadState*>(fz_user_context(ctx));
  return state ? state->settings : nullptr;
}

// C-style: a MuPDF font over a copy of the resolver's font file.
fz_font* font_from_file(fz_context* ctx, const char* name, const unsigned char* data, size_t size, int index) {
  fz_buffer* buf = nullptr;
  fz_font* font = nullptr;
  fz_var(buf);
  fz_var(font);
  fz_try(ctx) {
    buf = fz_new_buffer_from_copied_data(ctx, data, size);
    font = fz_new_font_from_buffer(ctx, name, buf, index, 0);
  }
  fz_always(ctx) { fz_drop_buffer(ctx, buf); }
  fz_catch(ctx) { font = nullptr; }
  return font;
}

// Asks the run's resolver; nothing (the interpreter's own face) on any failure.
FontAnswer ask_resolver(fz_context* ctx, const FontQuery& query) {
  const InterpreterSettings* settings = run_settings(ctx);
  if (!settings || !settings->font_resolver) return std::nullopt;
  try {
    return resolve_font(*settings->font_resolver, query);
  } catch (...) {
    return std::nullopt;
  }
}

fz_font* answer_font(fz_context* ctx, const char* name, const FontAnswer& answer) {
  if (!answer || !answer->data || answer->data->empty()) return nullptr;
  return font_from_file(ctx, name ? name : "", reinterpret_cast<const unsigned char*>(answer->data->data()),
                        answer->data->size(), static_cast<int>(answer->face_index));
}

fz_font* hook_simple_font(fz_context* ctx, const char* name, int bold, int italic, int) {
  try {
    FontQuery query;
    query.kind = FontQuery::Kind::Standard;
    if (name) query.postscript_name = name;
    query.bold = bold != 0;
    query.italic = italic != 0;
    return answer_font(ctx, name, ask_resolver(ctx, query));
  } catch (...) {
    return nullptr;
  }
}

fz_font* hook_cid_font(fz_context* ctx, const char* name, int ordering, int serif) {
  try {
    FontQuery query;
    query.kind = FontQuery::Kind::Fallback;
    if (name) query.postscript_name = name;
    switch (ordering) {
      case FZ_ADOBE_CNS:
        query.collection = CharacterCollection::Cns1;
        break;
      case FZ_ADOBE_GB:
        query.collection = CharacterCollection::Gb1;
        break;
      case FZ_ADOBE_JAPAN:
        query.collection = CharacterCollection::Japan1;
        break;
      case FZ_ADOBE_KOREA:
        query.collection = CharacterCollection::Korea1;
        break;
      default:
        break;
    }
    query.serif = serif != 0;
    return answer_font(ctx, name, ask_resolver(ctx, query));
  } catch (...) {
    return nullptr;
  }
}

fz_font* hook_fallback_font(fz_context* ctx, int, int, int serif, int bold, int italic) {
  try {
    FontQuery query;
    query.kind = FontQuery::Kind::Fallback;
    query.serif = serif != 0;
    query.bold = bold != 0;
    query.italic = italic != 0;
    return answer_font(ctx, nullptr, ask_resolver(ctx, query));
  } catch (...) {
    return nullptr;
  }
}

// A whole page decodes images as MuPDF's own tools do (the visible part of
// a large image alone); a part of a page decodes them whole, so that a tile
// does not depend on whether its thread has the page's decoded image cached
// -- unless the decoded image would be so large that decoding all of it for
// every tile costs more than a seam between tiles. At this size it still
// fits a render context's store (three or four bytes a pixel).
constexpr int64_t kWholeImagePixels = int64_t{16} << 20;

void decode_image_part(void* arg, int w, int h, int l2factor, fz_irect* subarea) {
  const int shift = std::clamp(l2factor, 0, 30);
  if (t_decode_whole_images && int64_t{w >> shift} * int64_t{h >> shift} <= kWholeImagePixels) {
    *subarea = fz_make_irect(0, 0, w, h);
  } else {
    fz_default_image_decode(arg, w, h, l2factor, subarea);
  }
}

fz_context* make_context(const fz_locks_context* locks, size_t store) {
  fz_context* ctx = fz_new_context(nullptr, locks, store);
  if (!ctx) return nullptr;
  fz_tune_image_decode(ctx, decode_image_part, nullptr);
  fz_set_warning_callback(ctx, ignore_message, nullptr);
  fz_set_error_callback(ctx, ignore_message, nullptr);
  // The font context is shared by every clone, so the hooks serve all threads;
  // each hook finds the run's resolver through the thread's user context.
  fz_install_load_system_font_funcs(ctx, hook_simple_font, hook_cid_font, hook_fallback_font);
  return ctx;
}

fz_context* make_base() {
  fz_context* base = make_context(&g_locks_context, FZ_STORE_DEFAULT);
  if (!base) QLOG_ERROR("quillet_render::raster", "could not create the page interpreter's context");
  return base;
}

// MuPDF takes its allocation lock for every allocation and reference count
// change, its glyph cache lock for every glyph drawn and its FreeType lock for
// every glyph made: thousands of times per page, so workers rendering side by
// side through one set of locks spend much of their time waiting on each
// other. A worker rasterises in a context of its own instead (own locks,
// store, glyph cache and fonts) on its own copy of the document. The store is
// smaller than the shared one because every rendering thread has one.
constexpr size_t kRenderStoreBytes = size_t{64} << 20;

// Copies a thread keeps at once; the least recently used goes first.
constexpr size_t kMaxDocumentCopies = 4;

// C-style: the document's copy in the thread's render context.
pdf_document* open_copy(fz_context* ctx, const ParsedDocument::Impl& doc) {
  PageTreeFacts tree;
  pdf_document* copy = open_document(ctx, reinterpret_cast<const unsigned char*>(doc.bytes->data()), doc.bytes->size(),
                                     doc.password.empty() ? "" : doc.password.data(), &tree);
  // MuPDF opens the same bytes the same way; a copy that disagrees anyway
  // is not used.
  if (copy && (tree.pages != doc.pages || tree.mapped != doc.tree.mapped)) {
    drop_document(ctx, copy);
    return nullptr;
  }
  return copy;
}

fz_context* base_context() {
  // Never dropped: clones made from it live until their threads end.
  static fz_context* const base = make_base();
  return base;
}

}  // namespace

ThreadState::~ThreadState() {
  for (DocumentCopy& copy : copies) drop_document(render_ctx, copy.doc);
  copies.clear();
  if (render_ctx) fz_drop_context(render_ctx);
  delete static_cast<InterpreterLocks*>(render_locks);
  if (ctx) fz_drop_context(ctx);
}

RenderTarget render_target(ThreadState& state, const ParsedDocument& doc) {
  ParsedDocument::Impl& impl = doc.impl();
  RenderTarget shared{state.ctx, impl.doc, &impl.layer_current, &impl.lock};
  // Copies of documents that are gone are let go first.
  std::erase_if(state.copies, [&](DocumentCopy& c) {
    if (!c.owner.expired()) return false;
    drop_document(state.render_ctx, c.doc);
    return true;
  });
  if (!state.render_ctx) {
    if (state.render_locks) return shared;  // tried before and failed
    auto* locks = new (std::nothrow) InterpreterLocks;
    if (!locks) return shared;
    state.render_locks = locks;
    const fz_locks_context own{locks, lock_mupdf, unlock_mupdf};
    state.render_ctx = make_context(&own, kRenderStoreBytes);
    if (!state.render_ctx) return shared;
    fz_set_user_context(state.render_ctx, &state);
    fz_set_warning_callback(state.render_ctx, on_warning, &state);
  }
  auto it = std::find_if(state.copies.begin(), state.copies.end(),
                         [&](const DocumentCopy& c) { return c.owner.lock() == impl.token; });
  if (it == state.copies.end()) {
    if (state.copies.size() >= kMaxDocumentCopies) {
      drop_document(state.render_ctx, state.copies.front().doc);
      state.copies.erase(state.copies.begin());
    }
    // A copy that cannot be opened is remembered as such (no document), so
    // that later renders go to the shared parse without trying again.
    pdf_document* copy = open_copy(state.render_ctx, impl);
    state.copies.push_back(DocumentCopy{impl.token, copy ? impl.bytes : nullptr, copy, impl.layer_default});
    it = std::prev(state.copies.end());
  } else if (std::next(it) != state.copies.end()) {
    std::rotate(it, std::next(it), state.copies.end());
    it = std::prev(state.copies.end());
  }
  if (!it->doc) return shared;
  return RenderTarget{state.render_ctx, it->doc, &it->layer_current, nullptr};
}

ThreadState* thread_state() {
  thread_local ThreadState state;
  if (!state.ctx) {
    fz_context* base = base_context();
    if (!base) return nullptr;
    state.ctx = fz_clone_context(base);
    if (!state.ctx) return nullptr;
    fz_set_user_context(state.ctx, &state);
    fz_set_warning_callback(state.ctx, on_warning, &state);
    fz_set_error_callback(state.ctx, ignore_message, nullptr);
  }
  return &state;
}

fz_context* new_scratch_context() {
  fz_context* base = base_context();
  if (!base) return nullptr;
  fz_context* ctx = fz_clone_context(base);
  if (!ctx) return nullptr;
  fz_set_user_context(ctx, nullptr);
  fz_set_warning_callback(ctx, ignore_message, nullptr);
  fz_set_error_callback(ctx, ignore_message, nullptr);
  return ctx;
}

void report_run(fz_context* ctx, const InterpreterSettings& settings, const fz_cookie& cookie) {
  fz_flush_warnings(ctx);  // repeated warnings are held back until flushed
  if ((cookie.errors > 0 || cookie.incomplete) && settings.warning_sink) {
    try {
      settings.warning_sink(3);
    } catch (...) {
    }
  }
}

void count_lock_waits(LockWaits* waits) noexcept { t_lock_waits = waits; }

std::unique_lock<std::mutex> lock_document(std::mutex& lock) {
  std::unique_lock held(lock, std::try_to_lock);
  if (held.owns_lock()) return held;
  LockWaits* waits = t_lock_waits;
  if (waits) waits->begin(LockWaits::Clock::now());
  held.lock();
  if (waits) waits->end(LockWaits::Clock::now());
  return held;
}

fz_context* thread_context() {
  ThreadState* state = thread_state();
  return state ? state->ctx : nullptr;
}

Matrix concat(const Matrix& m1, const Matrix& m2) { return from_fz(fz_concat(to_fz(m1), to_fz(m2))); }

}  // namespace quillet::interpreter
