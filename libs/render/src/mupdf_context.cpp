// The process-wide MuPDF base context (real locks, our font hooks) and the
// per-thread clones every interpretation runs on.

#include <array>
#include <atomic>
#include <cstring>

#include "log/log.hpp"
#include "mupdf_internal.hpp"
#include "render/callbacks.hpp"

namespace quillet::render {
namespace mupdf {
namespace {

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
    while (state.exchange(2, std::memory_order_acquire) != 0) state.wait(2, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    if (state.exchange(0, std::memory_order_release) == 2) state.notify_one();
  }
};

std::array<InterpreterLock, FZ_LOCK_MAX> g_locks;

void lock_mupdf(void*, int lock) { g_locks[static_cast<size_t>(lock)].lock(); }
void unlock_mupdf(void*, int lock) { g_locks[static_cast<size_t>(lock)].unlock(); }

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
      case FZ_ADOBE_CNS: query.collection = CharacterCollection::Cns1; break;
      case FZ_ADOBE_GB: query.collection = CharacterCollection::Gb1; break;
      case FZ_ADOBE_JAPAN: query.collection = CharacterCollection::Japan1; break;
      case FZ_ADOBE_KOREA: query.collection = CharacterCollection::Korea1; break;
      default: break;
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

fz_context* make_base() {
  fz_context* base = fz_new_context(nullptr, &g_locks_context, FZ_STORE_DEFAULT);
  if (!base) {
    QLOG_ERROR("quillet_render::raster", "could not create the page interpreter's context");
    return nullptr;
  }
  fz_set_warning_callback(base, ignore_message, nullptr);
  fz_set_error_callback(base, ignore_message, nullptr);
  // The font context is shared by every clone, so the hooks serve all threads;
  // each hook finds the run's resolver through the thread's user context.
  fz_install_load_system_font_funcs(base, hook_simple_font, hook_cid_font, hook_fallback_font);
  return base;
}

fz_context* base_context() {
  // Never dropped: clones made from it live until their threads end.
  static fz_context* const base = make_base();
  return base;
}

}  // namespace

ThreadState::~ThreadState() {
  if (ctx) fz_drop_context(ctx);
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

}  // namespace mupdf

fz_context* thread_context() {
  mupdf::ThreadState* state = mupdf::thread_state();
  return state ? state->ctx : nullptr;
}

Matrix concat(const Matrix& m1, const Matrix& m2) { return mupdf::from_fz(fz_concat(mupdf::to_fz(m1), mupdf::to_fz(m2))); }

}  // namespace quillet::render
