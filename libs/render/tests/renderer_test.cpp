// The render service: queueing by rank, the results store, synchronous mode,
// the time limit with worker recovery, and crashes that stay contained.

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "../src/job_thread.hpp"
#include "../src/renderer_internal.hpp"
#include "pdf_fixture.hpp"
#include "render/renderer.hpp"

namespace quillet::render {
namespace {

using namespace std::chrono_literals;
using interpreter::SharedBytes;
using interpreter::testing::build_pdf;
using interpreter::testing::huge_token_content;
using interpreter::testing::pages_pdf;
using interpreter::testing::shared;

RenderRequest pixels(uint64_t page, uint64_t key = 0, float scale = 0.25f) {
  RenderRequest r;
  r.page = page;
  r.scale = scale;
  r.key = key;
  r.options = 1;
  return r;
}

// Polls until `count` results arrived or the deadline passed.
std::vector<RenderResult> collect(Renderer& renderer, size_t count, std::chrono::milliseconds deadline = 60s) {
  std::vector<RenderResult> out;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (out.size() < count && std::chrono::steady_clock::now() < end) {
    if (auto r = renderer.poll()) {
      out.push_back(std::move(*r));
    } else {
      std::this_thread::sleep_for(2ms);
    }
  }
  return out;
}

// Drops the renderer and waits for its threads, so no test leaves workers behind.
void finish(std::unique_ptr<Renderer> renderer) {
  auto handles = Renderer::shutdown(std::move(renderer));
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (prune_finished_workers(handles) > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(handles.size(), 0u);
}

size_t store_size(const Renderer& r) {
  auto& ex = const_cast<RenderExchange&>(r.exchange());
  std::lock_guard lock(ex.mutex);
  return ex.store.size();
}

SharedBytes small_document(size_t pages) {
  std::vector<std::string> contents;
  for (size_t i = 0; i < pages; ++i) contents.push_back("0 0 1 rg 0 0 100 100 re f");
  return shared(pages_pdf(contents));
}

// A page whose content runs for seconds unless cancelled.
std::string slow_content(int strokes = 400000) {
  std::string s = "0.1 w\n";
  s.reserve(static_cast<size_t>(strokes) * 18 + 8);
  for (int i = 0; i < strokes; ++i) s += "0 0 m 200 200 l S\n";
  return s;
}

TEST(Renderer, SynchronousModeAnswersOnePerPollMostWantedFirst) {
  Renderer r(small_document(3), 4, {}, true);
  EXPECT_TRUE(r.synchronous());
  EXPECT_EQ(r.live_worker_count(), 0u);
  r.submit({pixels(1), pixels(0), pixels(2), pixels(1)});
  std::vector<uint64_t> order;
  while (auto res = r.poll()) {
    EXPECT_FALSE(res->error) << *res->error;
    EXPECT_TRUE(res->has_image());
    EXPECT_EQ(res->width, 50u);
    order.push_back(res->request.page);
  }
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 0, 2}));
  EXPECT_FALSE(r.poll());
}

TEST(Renderer, UnparsableDocumentAnswersEveryRequest) {
  for (bool sync : {true, false}) {
    auto r = std::make_unique<Renderer>(shared("garbage"), 1, RenderOptions{}, sync);
    r->submit({pixels(0), pixels(1)});
    auto results = collect(*r, 2);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& res : results) EXPECT_EQ(res.error, "the document could not be parsed");
    EXPECT_TRUE(r->pool().skip.empty());
    finish(std::move(r));
  }
}

TEST(Renderer, ThreadedRendersDeduplicatesAndNamesWorkers) {
  auto r = std::make_unique<Renderer>(small_document(3), 0, RenderOptions{}, false);  // 0 workers: one starts
  EXPECT_FALSE(r->synchronous());
  r->submit({pixels(2), pixels(0), pixels(2), pixels(1)});
  auto results = collect(*r, 3);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& res : results) {
    EXPECT_FALSE(res.error);
    EXPECT_TRUE(res.has_image());
  }
  EXPECT_EQ(r->pool().counters.jobs.load(), 3u);
  EXPECT_EQ(r->pool().counters.parses.load(), 1u);
  EXPECT_EQ(r->pool().slots.size(), 1u);
  // The worker thread carries the service's name (cut to the system's 15 bytes).
  size_t named = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name.rfind("quillet-render-", 0) == 0) ++named;
    }
    closedir(dir);
  }
  EXPECT_GE(named, 1u);
  finish(std::move(r));
}

TEST(Renderer, StoredResultsFollowTheWantedList) {
  auto r = std::make_unique<Renderer>(small_document(2), 2, RenderOptions{}, false);
  r->submit({pixels(0)});
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (store_size(*r) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(store_size(*r), 1u);
  // Listed again: handed out without rendering again.
  r->submit({pixels(0)});
  auto first = collect(*r, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(r->pool().counters.jobs.load(), 1u);
  // Handed out, then listed again: rendered again.
  r->submit({pixels(0)});
  ASSERT_EQ(collect(*r, 1).size(), 1u);
  EXPECT_EQ(r->pool().counters.jobs.load(), 2u);
  // An empty list drops what is stored.
  r->submit({pixels(1)});
  while (store_size(*r) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  r->submit({});
  EXPECT_EQ(store_size(*r), 0u);
  EXPECT_FALSE(r->poll());
  finish(std::move(r));
}

TEST(Renderer, FullStoreHoldsWorkersBack) {
  auto r = std::make_unique<Renderer>(small_document(1), 2, RenderOptions{}, false);
  std::vector<RenderRequest> wanted;
  for (uint64_t key = 0; key < 40; ++key) wanted.push_back(pixels(0, key, 0.05f));
  r->submit(wanted);
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (store_size(*r) < kStoreMaxEntries && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(store_size(*r), kStoreMaxEntries);
  EXPECT_LE(r->pool().counters.jobs.load(), kStoreMaxEntries + 2);  // at most one held back per worker
  auto all = collect(*r, 40);
  ASSERT_EQ(all.size(), 40u);
  // Handed out from the most wanted down.
  EXPECT_EQ(all.front().request.key, 0u);
  finish(std::move(r));
}

TEST(Renderer, ResultLargerThanTheStoreBudgetFitsAnEmptyStore) {
  // 3000 x 3000 pixels: 36 MB of pixels.
  auto r = std::make_unique<Renderer>(shared(pages_pdf({""}, "", "0 0 3000 3000")), 1, RenderOptions{}, false);
  r->submit({pixels(0, 0, 1.0f)});
  auto res = collect(*r, 1);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_TRUE(res[0].has_image());
  EXPECT_GT(estimated_size(res[0]), kStoreMaxBytes);
  finish(std::move(r));
}

TEST(Renderer, UnwantedRunningJobIsCancelled) {
  auto r = std::make_unique<Renderer>(shared(pages_pdf({slow_content(), "0 0 1 rg 0 0 9 9 re f"})), 1, RenderOptions{},
                                      false);
  r->submit({pixels(0)});
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (r->pool().counters.jobs.load() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  const auto dropped = std::chrono::steady_clock::now();
  r->submit({pixels(1)});
  auto res = collect(*r, 1);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].request.page, 1u);
  EXPECT_FALSE(res[0].error);
  // The slow page stopped inside the interpreter instead of running to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - dropped, 20s);
  finish(std::move(r));
}

TEST(Renderer, OverrunningPageIsReportedWhileOthersRender) {
  // The limit leaves the small page ample time on a loaded machine; the
  // heavy one runs far longer unless stopped.
  const auto limit = 1s;
  auto r = std::make_unique<Renderer>(shared(pages_pdf({slow_content(1500000), "0 0 1 rg 0 0 9 9 re f"})), 3,
                                      RenderOptions{}, false, limit);
  r->submit({pixels(0), pixels(1)});
  auto res = collect(*r, 2);
  ASSERT_EQ(res.size(), 2u);
  const RenderResult& slow = res[0].request.page == 0 ? res[0] : res[1];
  const RenderResult& fast = res[0].request.page == 0 ? res[1] : res[0];
  EXPECT_TRUE(fast.has_image());
  ASSERT_TRUE(slow.error);
  // It overran by itself, so it is reported without a retry.
  EXPECT_EQ(*slow.error, "page 1 took longer than 1 s and was skipped; the page may be damaged or extremely complex");
  EXPECT_EQ(slow.elapsed_ms, 0u);
  // Asked again (another key), the page is skipped at once; its text still runs.
  RenderRequest text = pixels(0, 9);
  text.kind = RenderKind::Text;
  r->submit({pixels(0, 5), text, pixels(1, 5)});
  auto again = collect(*r, 3);
  ASSERT_EQ(again.size(), 3u);
  for (const auto& a : again) {
    if (a.request.kind == RenderKind::Text) {
      EXPECT_NE(a.error, skip_message(0));
    } else if (a.request.page == 0) {
      EXPECT_EQ(a.error, skip_message(0));
    } else {
      EXPECT_TRUE(a.has_image()) << a.error.value_or("");
    }
  }
  // The time-out started a replacement worker.
  EXPECT_GE(r->pool().slots.size(), 4u);
  finish(std::move(r));
}

TEST(Renderer, HugeTokenPageIsAnsweredWithinTheTimeLimit) {
  // The interpreter spends the page in one operator, where it never looks at
  // the cancel flag: the answer comes from the time limit in both modes.
  const auto limit = 1s;
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const auto bytes = shared(pages_pdf({huge_token_content(), "0 0 1 rg 0 0 9 9 re f"}, font));
  RenderRequest text = pixels(0);
  text.kind = RenderKind::Text;

  Renderer sync(bytes, 0, RenderOptions{}, true, limit);
  sync.submit({text, pixels(0), pixels(1)});
  for (const RenderRequest& r : {text, pixels(0)}) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = sync.poll();
    // The margin allows for a machine busy with other tests. Under the
    // address sanitizer MuPDF's allocation lock is held through every copy
    // of the given-up job's growing glyph list, so the next parse waits on
    // it: the bound is only asserted without the sanitizer.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 3s);
#else
    (void)start;
#endif
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->request, r);
    EXPECT_EQ(answer->error, timeout_message(r, limit));
  }
  // Once the jobs given up are gone (sanitised builds let them hold the
  // interpreter's allocation lock), the other page renders.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (JobThread::live_threads() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  auto next = sync.poll();
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->has_image()) << next->error.value_or("");

  // Threaded: given up on the shared parse and reported.
  auto r = std::make_unique<Renderer>(bytes, 3, RenderOptions{}, false, limit);
  const auto start = std::chrono::steady_clock::now();
  r->submit({text});
  auto res = collect(*r, 1, 30s);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].error, timeout_message(text, limit));
  EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 3s);
  // The workers go on: once the one given up is gone, the other page renders
  // and the overrunning one is skipped.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (r->live_worker_count() > 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  RenderRequest again = text;
  again.key = 1;
  r->submit({again, pixels(1)});
  auto later = collect(*r, 2);
  ASSERT_EQ(later.size(), 2u);
  for (const auto& a : later) {
    if (a.request == again) {
      EXPECT_EQ(a.error, skip_message(0));
    } else {
      EXPECT_TRUE(a.has_image()) << a.error.value_or("");
    }
  }
  finish(std::move(r));
}

TEST(Renderer, OverrunIsAnsweredAtOnceAndJobsWaitingBehindItAreRetried) {
  // Page 1's text holds the shared parse far past the limit without looking
  // at its cancel flag; page 2's text waits for the parse behind it. The
  // limit is long enough that a retry of page 1 would show: its answer would
  // come after twice the limit.
  const auto limit = 4s;
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const auto bytes = shared(
      pages_pdf({huge_token_content(), "BT /F1 12 Tf 10 10 Td (behind) Tj ET", "0 0 1 rg 0 0 9 9 re f"}, font));
  RenderRequest culprit = pixels(0);
  culprit.kind = RenderKind::Text;
  RenderRequest waiter = pixels(1);
  waiter.kind = RenderKind::Text;

  auto r = std::make_unique<Renderer>(bytes, 2, RenderOptions{}, false, limit);
  const auto start = std::chrono::steady_clock::now();
  r->submit({culprit});
  auto running_on_shared_parse = [&] {
    auto& pool = const_cast<WorkerPool&>(r->pool());
    std::lock_guard lock(pool.slots_mutex);
    return std::any_of(pool.slots.begin(), pool.slots.end(), [&](const std::optional<RenderJob>& job) {
      return job && job->request == culprit && job->phase == JobPhase::SharedDocument;
    });
  };
  while (!running_on_shared_parse() && std::chrono::steady_clock::now() - start < 30s) {
    ASSERT_FALSE(r->poll());
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(300ms);
  r->submit({culprit, waiter, pixels(2)});

  std::map<uint64_t, std::pair<RenderResult, std::chrono::steady_clock::duration>> answers;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (answers.size() < 3 && std::chrono::steady_clock::now() < end) {
    if (auto a = r->poll()) {
      const uint64_t page = a->request.page;
      answers.emplace(page, std::pair{std::move(*a), std::chrono::steady_clock::now() - start});
    } else {
      std::this_thread::sleep_for(2ms);
    }
  }
  ASSERT_EQ(answers.size(), 3u);
  // The culprit is answered when its limit runs out, and not run again;
  // the job that only waited is run again on a parse of its own.
  EXPECT_EQ(answers[0].first.error, timeout_message(culprit, limit));
  EXPECT_LT(answers[0].second, limit + 3s);
  EXPECT_EQ(r->pool().counters.text_jobs.load(), 3u);
  EXPECT_TRUE(r->pool().skip.contains({0, RenderKind::Text}));
  // Its retry reads the page, unless it runs out of time itself: under the
  // address sanitizer the culprit, still running, holds the interpreter's
  // allocation lock most of the time.
  if (answers[1].first.error) {
    EXPECT_EQ(answers[1].first.error, timeout_message(waiter, limit));
  } else {
    EXPECT_TRUE(answers[1].first.text);
  }
  // The page nobody had started yet renders.
  EXPECT_TRUE(answers[2].first.has_image()) << answers[2].first.error.value_or("");
  finish(std::move(r));
}

TEST(Renderer, AllWorkersStuckAnswersWithAMessage) {
  // Two heavy pages: the first overruns on the shared parse, the second on
  // the replacement's own parse; then the one replacement is spent.
  auto r = std::make_unique<Renderer>(shared(pages_pdf({slow_content(), slow_content(), "0 0 1 rg 0 0 9 9 re f"})), 1,
                                      RenderOptions{}, false, 200ms);
  r->submit({pixels(0), pixels(1), pixels(2), pixels(2, 1)});
  auto res = collect(*r, 4);
  ASSERT_EQ(res.size(), 4u);
  for (uint64_t page : {0, 1}) {
    EXPECT_EQ(res[page].request, pixels(page));
    EXPECT_EQ(res[page].error, fmt::format("page {} took longer than 1 s and was skipped; the page may be damaged or "
                                           "extremely complex",
                                           page + 1));
  }
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(res[i].error,
              "all render workers exceeded their time limits; close and reopen the document to try again");
  }
  EXPECT_EQ(r->pool().slots.size(), 2u);  // one replacement, then the budget is spent
  finish(std::move(r));
}

TEST(Renderer, UnreadablePageIsAnErrorNotACrash) {
  const std::string pdf = build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                     interpreter::testing::stream("", "0 0 1 rg 0 0 9 9 re f"), "(not a page)"});
  for (bool sync : {false, true}) {
    auto r = std::make_unique<Renderer>(shared(pdf), 2, RenderOptions{}, sync);
    r->submit({pixels(1), pixels(0)});
    auto res = collect(*r, 2);
    ASSERT_EQ(res.size(), 2u);
    for (const auto& a : res) {
      if (a.request.page == 1) {
        ASSERT_TRUE(a.error);
        EXPECT_EQ(a.error->rfind("page 2 could not be drawn: ", 0), 0u) << *a.error;
      } else {
        EXPECT_TRUE(a.has_image()) << a.error.value_or("");
      }
    }
    // Nothing is remembered as crashed: asked again, the page answers the
    // same error (its text too) and the shared parse stays in use.
    if (!sync) {
      EXPECT_TRUE(r->pool().document_valid->load());
    }
    RenderRequest text = pixels(1, 3);
    text.kind = RenderKind::Text;
    r->submit({pixels(1, 3), text, pixels(0, 3)});
    auto again = collect(*r, 3);
    ASSERT_EQ(again.size(), 3u);
    for (const auto& a : again) {
      if (a.request == text) {
        ASSERT_TRUE(a.error);
        EXPECT_EQ(a.error->rfind("the text of page 2 could not be read: ", 0), 0u) << *a.error;
      } else if (a.request.page == 1) {
        ASSERT_TRUE(a.error);
        EXPECT_EQ(a.error->rfind("page 2 could not be drawn: ", 0), 0u) << *a.error;
      } else {
        EXPECT_TRUE(a.has_image());
      }
    }
    finish(std::move(r));
  }
}

TEST(Renderer, DroppedRendererEndsItsWorkers) {
  auto r = std::make_unique<Renderer>(shared(pages_pdf({slow_content()})), 3, RenderOptions{}, false);
  r->submit({pixels(0)});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r->live_worker_count(), 3u);
  finish(std::move(r));  // a busy worker stops through its cancel flag, idle ones at once
}

}  // namespace
}  // namespace quillet::render
