#pragma once
// Shared between the MuPDF layer's sources. Functions marked "C-style" call
// MuPDF inside fz_try and own no C++ object with a destructor, because MuPDF's
// errors are longjmps.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "crypt/secret.hpp"
#include "interpreter/interpreter.hpp"
#include "pages/pages.hpp"

namespace quillet::interpreter {

// What the page walk of load_page_map found.
struct PageTreeFacts {
  uint64_t pages = 0;     // pages in the list
  uint64_t repeated = 0;  // references reached a second time, left out
  bool loop = false;      // one of them led back to a node on its own path
  bool truncated = false; // the walk stopped at pages::kMaxFollowedReferences
  bool mapped = false;    // the list is the document's page map
};

struct ParsedDocument::Impl {
  pdf_document* doc = nullptr;
  SharedBytes bytes;
  crypt::SecretBytes password;  // terminated; workers open their own copies with it
  std::shared_ptr<const int> token = std::make_shared<const int>(0);  // identifies the document to its copies
  std::mutex lock;                                                    // one thread at a time uses `doc`
  uint64_t pages = 0;
  PageTreeFacts tree;
  std::vector<uint32_t> layer_numbers;  // OCG object number per MuPDF layer index
  std::vector<uint8_t> layer_default;   // state after opening (the default configuration)
  std::vector<uint8_t> layer_current;   // state as last applied
  // Boxes of the pages read so far: a page's boxes are read once, so that a
  // render on a copy of its own does not wait for the lock to learn them.
  std::mutex boxes_lock;
  std::unordered_map<uint64_t, PageBoxes> boxes;
};

// The calling thread's MuPDF context: a clone of the process-wide base context
// (which has real locks and our font hooks), made on first use and dropped
// when the thread ends. Null only when MuPDF could not be initialised.
fz_context* thread_context();

// A thread's own copy of a parsed document, opened in the thread's render
// context from the same bytes.
struct DocumentCopy {
  std::weak_ptr<const int> owner;  // the document's token
  SharedBytes bytes;               // kept alive for MuPDF, which reads them in place
  pdf_document* doc = nullptr;
  std::vector<uint8_t> layer_current;
};

// What the calling thread's MuPDF context knows about the run in progress.
struct ThreadState {
  fz_context* ctx = nullptr;
  const InterpreterSettings* settings = nullptr;  // set for the duration of a run
  // Rasterising: a context of the thread's own, sharing nothing with other
  // threads, and the documents opened in it (most recently used last).
  fz_context* render_ctx = nullptr;
  void* render_locks = nullptr;
  std::vector<DocumentCopy> copies;
  ~ThreadState();
};
ThreadState* thread_state();

// Where the calling thread rasterises a document: its own context and copy
// of the document, or (when those cannot be made) the shared ones, whose use
// takes the document's lock.
struct RenderTarget {
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  std::vector<uint8_t>* layer_current = nullptr;
  std::mutex* lock = nullptr;  // null for the thread's own copy
};
RenderTarget render_target(ThreadState& state, const ParsedDocument& doc);

// Takes a parsed document's lock; a wait for it is counted in the calling
// thread's lock-wait clock (count_lock_waits).
std::unique_lock<std::mutex> lock_document(std::mutex& lock);

// Opens a PDF over bytes the caller keeps alive, without copying them.
// MuPDF-style: call inside fz_try; failures are thrown.
pdf_document* open_pdf_bytes(fz_context* ctx, const unsigned char* data, size_t size);

// The caught MuPDF error's text into `out` of `size` bytes, always terminated.
inline void copy_caught_message(fz_context* ctx, char* out, size_t size) {
  fz_strlcpy(out, fz_caught_message(ctx), size);
}

// Nonzero while the thread renders a part of a page: images are then decoded
// whole rather than only the part the render needs.
extern thread_local int t_decode_whole_images;

// A context for short work on any thread (dropping documents); drop it with
// fz_drop_context. Null when MuPDF could not be initialised.
fz_context* new_scratch_context();

inline fz_matrix to_fz(const Matrix& m) { return fz_matrix{m.a, m.b, m.c, m.d, m.e, m.f}; }
inline Matrix from_fz(const fz_matrix& m) { return Matrix{m.a, m.b, m.c, m.d, m.e, m.f}; }

// Applies the settings' hidden layers to the document (its lock held).
void apply_layers(fz_context* ctx, ParsedDocument::Impl& doc, const InterpreterSettings& settings);
// The same for a copy of the document whose layer states are `current`.
void apply_layers(fz_context* ctx, pdf_document* target, std::vector<uint8_t>& current, const ParsedDocument::Impl& doc,
                  const InterpreterSettings& settings);

// C-style: opens and authenticates; walks the page tree into the document's
// page map (load_page_map) and fills what the walk found. Null on failure.
pdf_document* open_document(fz_context* ctx, const unsigned char* data, size_t size, const char* password,
                             PageTreeFacts* tree);
// Drops the page map too.
void drop_document(fz_context* ctx, pdf_document* doc);

// The page list, walked once (linear in the references the tree holds) and
// installed as MuPDF's page map, so that looking a page up by its index no
// longer walks the tree from the root. The walk never throws; a document
// that already has a map keeps it (facts.mapped false).
// At most `max_references` references are followed (tests lower it).
PageTreeFacts load_page_map(fz_context* ctx, pdf_document* doc,
                            uint64_t max_references = pages::kMaxFollowedReferences);
// Releases the map before the document is dropped (MuPDF frees only part of
// it with the document).
void drop_page_map(fz_context* ctx, pdf_document* doc);
// MuPDF-style (throws): page `page`'s object, kept; drop it with pdf_drop_obj.
pdf_obj* keep_page_object(fz_context* ctx, pdf_document* doc, int page);
// MuPDF-style (throws): pdf_load_page by the page map, with the page
// object's reference count as a page expects it.
pdf_page* load_mapped_page(fz_context* ctx, pdf_document* doc, int page);

// Reports warnings of a finished run to the settings' sink: pending MuPDF
// warnings are flushed (value 2 each), page errors give value 3 once.
void report_run(fz_context* ctx, const InterpreterSettings& settings, const fz_cookie& cookie);

// Runs page `page` into `dev`, as run_page does into a listener; with a
// marked-content listener, marked content is reported to it in order with the
// device calls. Device callbacks run inside MuPDF's frames and must catch
// every C++ exception themselves.
std::expected<RunReport, std::string> run_page_on_device(const ParsedDocument& doc, uint64_t page, fz_device* dev,
                                                         const Matrix& ctm, const InterpreterSettings& settings,
                                                         MarkedContentListener* listener = nullptr);

}  // namespace quillet::interpreter
