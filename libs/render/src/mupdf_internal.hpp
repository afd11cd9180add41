#pragma once
// Shared between the MuPDF layer's sources. Functions marked "C-style" call
// MuPDF inside fz_try and own no C++ object with a destructor, because MuPDF's
// errors are longjmps.

#include <mutex>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "render/interpreter.hpp"

namespace quillet::render {

struct ParsedDocument::Impl {
  pdf_document* doc = nullptr;
  SharedBytes bytes;
  std::mutex lock;  // one thread at a time uses `doc`
  uint64_t pages = 0;
  std::vector<uint32_t> layer_numbers;  // OCG object number per MuPDF layer index
  std::vector<uint8_t> layer_default;   // state after opening (the default configuration)
  std::vector<uint8_t> layer_current;   // state as last applied
};

namespace mupdf {

// What the calling thread's MuPDF context knows about the run in progress.
struct ThreadState {
  fz_context* ctx = nullptr;
  const InterpreterSettings* settings = nullptr;  // set for the duration of a run
  ~ThreadState();
};
ThreadState* thread_state();

// Opens a PDF over bytes the caller keeps alive, without copying them.
// MuPDF-style: call inside fz_try; failures are thrown.
pdf_document* open_pdf_bytes(fz_context* ctx, const unsigned char* data, size_t size);

// The caught MuPDF error's text into `out` of `size` bytes, always terminated.
inline void copy_caught_message(fz_context* ctx, char* out, size_t size) {
  fz_strlcpy(out, fz_caught_message(ctx), size);
}

// A context for short work on any thread (dropping documents); drop it with
// fz_drop_context. Null when MuPDF could not be initialised.
fz_context* new_scratch_context();

inline fz_matrix to_fz(const Matrix& m) { return fz_matrix{m.a, m.b, m.c, m.d, m.e, m.f}; }
inline Matrix from_fz(const fz_matrix& m) { return Matrix{m.a, m.b, m.c, m.d, m.e, m.f}; }

// Applies the settings' hidden layers to the document (its lock held).
void apply_layers(fz_context* ctx, ParsedDocument::Impl& doc, const InterpreterSettings& settings);

// Reports warnings of a finished run to the settings' sink: pending MuPDF
// warnings are flushed (value 2 each), page errors give value 3 once.
void report_run(fz_context* ctx, const InterpreterSettings& settings, const fz_cookie& cookie);

}  // namespace mupdf
}  // namespace quillet::render
