#pragma once
// Page text on the calling thread: one parse of a document, the page
// interpreter's settings kept ready, and one request answered at a time.
// Owned by one thread; feature code builds its own for a one-off pass.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/callbacks.hpp"
#include "interpreter/interpreter.hpp"
#include "render/request.hpp"
#include "text/page_text.hpp"
#include "text/text_device.hpp"

namespace quillet::render {

inline constexpr std::string_view kDocumentUnparsable = "the document could not be parsed";
inline constexpr std::string_view kTextPassCancelled = "the text pass was cancelled";
// Threads of one whole-document text pass, at most.
inline constexpr uint64_t kMaxTextWorkers = 8;
// Pages a whole-document text pass works ahead of the page it hands out, per thread.
inline constexpr uint64_t kTextPassWindow = 4;

using PageTextResult = std::expected<text::PageText, std::string>;

struct TextServiceCounters {
  uint64_t requests = 0;
  uint64_t tile_requests = 0;
  uint64_t pixel_requests = 0;
  uint64_t page_requests = 0;
  uint64_t text_requests = 0;
};

class JobThread;

class TextService {
 public:
  // Parses the bytes with the options' password; a failed parse is kept and
  // answers every request with kDocumentUnparsable. Each page job runs on a
  // thread of the service's own for at most `time_limit`: one that overruns
  // is given up and answered with the time-out message, the document is
  // parsed afresh, and that page and kind are skipped from then on.
  TextService(interpreter::SharedBytes bytes, RenderOptions options,
              std::chrono::nanoseconds time_limit = kRenderTimeLimit);
  ~TextService();
  TextService(TextService&&) noexcept;
  TextService& operator=(TextService&&) noexcept;

  // Answers one request; after a crash of the interpreter or a time-out the
  // document is parsed again for the next request.
  RenderResult page_text(const RenderRequest& request);
  // The page text alone, with the caller's exclusions (the word count).
  std::expected<text::PageText, std::string> page_text_only(uint64_t page, const text::TextExclusions& device_options);
  // The text of every page (copy all, the word count, search): each page's
  // text or its error as page_text_only gives them, handed to `on_page` on
  // the calling thread in page order. The pages are shared out over
  // `workers` threads (raised to 1, capped at kMaxTextWorkers and the page
  // count), each running on its own copy of the document; they work at most
  // kTextPassWindow pages ahead of the page handed out last, so a pass over
  // a long document holds a few pages at a time. `on_page` returning false,
  // or a set `cancel` (checked between pages), ends the pass.
  void for_each_page_text(uint64_t workers, const text::TextExclusions& device_options,
                          const std::function<bool(uint64_t page, PageTextResult&& text)>& on_page,
                          const std::shared_ptr<const interpreter::CancelFlag>& cancel = nullptr);
  // All pages of for_each_page_text in a list; the pages a cancelled pass
  // did not reach answer kTextPassCancelled.
  std::vector<PageTextResult> all_pages_text(uint64_t workers, const text::TextExclusions& device_options,
                                             const std::shared_ptr<const interpreter::CancelFlag>& cancel = nullptr);

  bool parsed() const noexcept { return stale_ || document_ != nullptr; }
  uint64_t parses() const noexcept { return parses_; }
  const TextServiceCounters& counters() const noexcept { return counters_; }

 private:
  std::shared_ptr<interpreter::ParsedDocument> document_;
  RenderOptions options_;
  interpreter::InterpreterSettings settings_;
  interpreter::SharedBytes bytes_;
  uint64_t parses_ = 1;
  TextServiceCounters counters_;
  std::chrono::nanoseconds time_limit_;
  std::unique_ptr<JobThread> thread_;
  std::set<std::pair<uint64_t, RenderKind>> skip_;
  bool stale_ = false;  // a job given up may still use the parse

  void reparse();
  // Runs the job within the time limit (here, when there is no job thread).
  // False when it overran: it is then cancelled and given up, its page
  // skipped from now on and the parse renewed.
  bool run_bounded(std::function<void()> job, interpreter::CancelFlag& cancel, uint64_t page, RenderKind kind);
};

}  // namespace quillet::render
