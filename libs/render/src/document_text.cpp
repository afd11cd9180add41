// Whole-document text: the pages shared out over threads that each run on
// their own copy of the document, so that no thread waits for another's
// turn on the shared parse, and handed out in page order.

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "interpreter/callbacks.hpp"
#include "render/text_service.hpp"

namespace quillet::render {
namespace {

// The pages of one pass between the threads that make them and the caller
// that hands them out.
struct Pass {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t next = 0;       // next page a thread takes
  uint64_t delivered = 0;  // pages handed out so far
  uint64_t window = 0;     // pages taken may run this far ahead of delivered
  uint64_t live = 0;       // threads still taking pages
  bool stop = false;
  std::vector<std::optional<PageTextResult>> ready;  // by page, until handed out
};

}  // namespace

void TextService::for_each_page_text(uint64_t workers, const text::TextExclusions& device_options,
                                     const std::function<bool(uint64_t page, PageTextResult&& text)>& on_page,
                                     const std::shared_ptr<const interpreter::CancelFlag>& cancel) {
  if (!document_) return;
  const uint64_t pages = document_->page_count();
  if (pages == 0) return;
  counters_.text_requests = counters_.text_requests > UINT64_MAX - pages ? UINT64_MAX : counters_.text_requests + pages;
  interpreter::InterpreterSettings settings = settings_;
  settings.thread_copy = true;
  const interpreter::ParsedDocument& doc = *document_;
  const uint64_t n = std::min({std::max<uint64_t>(workers, 1), kMaxTextWorkers, pages});
  Pass pass;
  pass.window = n * kTextPassWindow;
  pass.ready.resize(pages);
  auto cancelled = [&] { return cancel && cancel->is_set(); };
  // Pages are taken one at a time: they differ too much in cost for fixed
  // shares to keep every thread busy.
  auto work = [&]() noexcept {
    for (;;) {
      uint64_t page = 0;
      {
        std::unique_lock lock(pass.mutex);
        pass.changed.wait(lock, [&] { return pass.stop || pass.next < pass.delivered + pass.window; });
        if (pass.stop || pass.next >= pages || cancelled()) {
          --pass.live;
          lock.unlock();
          pass.changed.notify_all();
          return;
        }
        page = pass.next++;
      }
      PageTextResult result = std::unexpected(std::string());
      try {
        result = text::extract_page_text(doc, page, settings, device_options);
      } catch (...) {
        try {
          result = std::unexpected("text extraction failed: " + interpreter::panic_message(std::current_exception()));
        } catch (...) {
        }
      }
      {
        std::lock_guard lock(pass.mutex);
        pass.ready[page] = std::move(result);
      }
      pass.changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n);
  pass.live = n;
  for (uint64_t i = 0; i < n; ++i) {
    try {
      threads.emplace_back(work);
    } catch (...) {
      break;  // fewer threads than asked
    }
  }
  if (threads.size() < n) {
    std::lock_guard lock(pass.mutex);
    pass.live -= n - threads.size();
  }
  if (threads.empty()) {
    // No thread could be started: the pass runs on the caller's thread.
    pass.live = 1;
    pass.window = pages;
    work();
  }
  for (uint64_t page = 0; page < pages; ++page) {
    std::optional<PageTextResult> result;
    {
      std::unique_lock lock(pass.mutex);
      // Every thread gone with the page not made: the pass was cancelled.
      pass.changed.wait(lock, [&] { return pass.ready[page].has_value() || pass.live == 0; });
      if (!pass.ready[page]) break;
      result = std::move(pass.ready[page]);
      pass.ready[page].reset();
      ++pass.delivered;
    }
    pass.changed.notify_all();
    bool go_on = false;
    try {
      go_on = on_page(page, std::move(*result)) && !cancelled();
    } catch (...) {
    }
    if (!go_on) break;
  }
  {
    std::lock_guard lock(pass.mutex);
    pass.stop = true;
  }
  pass.changed.notify_all();
  for (std::thread& t : threads) t.join();
}

std::vector<PageTextResult> TextService::all_pages_text(uint64_t workers, const text::TextExclusions& device_options,
                                                        const std::shared_ptr<const interpreter::CancelFlag>& cancel) {
  const uint64_t pages = document_ ? document_->page_count() : 0;
  std::vector<PageTextResult> out(pages, std::unexpected(std::string(kTextPassCancelled)));
  for_each_page_text(
      workers, device_options,
      [&](uint64_t page, PageTextResult&& text) {
        out[page] = std::move(text);
        return true;
      },
      cancel);
  return out;
}

}  // namespace quillet::render
