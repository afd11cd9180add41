// Page text of every page of every file in the folder, on one thread, next to
// `pdftotext` on the same files in one run.
//   text_bench [folder]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "common.hpp"
#include "interpreter/callbacks.hpp"
#include "interpreter/interpreter.hpp"
#include "render/page_job.hpp"
#include "text/text_device.hpp"

using namespace quillet;

namespace {

// Files whose page tree claims more pages than this are read up to it; the
// peer is given the same range.
constexpr uint64_t kMaxPagesPerFile = 100'000;

// Each side gets this long per file (some damaged files keep either busy
// for ever).
constexpr int kSecondsPerFile = 30;
// Files that take longer than this on either side are listed.
constexpr double kSlowFileSeconds = 1.0;

struct Tally {
  uint64_t files = 0, pages = 0, failed_pages = 0, glyphs = 0;
};

struct Job {
  const bench::PdfFile* file = nullptr;
  uint64_t pages = 0;
  double ours = 0;       // seconds of the last run
  bool stopped = false;  // ran out of time
};

// Sets a file's cancel flag when the file has had its time, as the render
// service's time limit would.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void arm(std::shared_ptr<interpreter::CancelFlag> flag, std::chrono::seconds limit) {
    {
      std::lock_guard lock(mutex_);
      flag_ = std::move(flag);
      deadline_ = std::chrono::steady_clock::now() + limit;
    }
    cv_.notify_all();
  }
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (!flag_) {
        cv_.wait(lock);
        continue;
      }
      if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && flag_ &&
          std::chrono::steady_clock::now() >= deadline_) {
        flag_->set();
        flag_.reset();
        fired_ = true;
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::shared_ptr<interpreter::CancelFlag> flag_;
  std::chrono::steady_clock::time_point deadline_;
  bool done_ = false, fired_ = false;
  std::thread thread_;
};

// Parse, then the text of every page with the settings the render service
// uses (our font resolver, no hidden layers, all annotations); each file
// gets the time the peer gets.
Tally extract_all(std::vector<Job>& jobs) {
  Tally t;
  const interpreter::InterpreterSettings base = render::interpreter_settings(nullptr, 0);
  Watchdog watchdog;
  for (Job& job : jobs) {
    const auto start = std::chrono::steady_clock::now();
    interpreter::InterpreterSettings settings = base;
    settings.cancel = std::make_shared<interpreter::CancelFlag>();
    watchdog.arm(settings.cancel, std::chrono::seconds(kSecondsPerFile));
    job.stopped = false;
    auto doc = interpreter::open_parsed_document(job.file->bytes, job.file->password.value_or(""));
    if (!doc) continue;
    ++t.files;
    for (uint64_t p = 0; p < job.pages; ++p) {
      if (settings.cancel->is_set()) {
        job.stopped = true;
        break;
      }
      auto text = text::extract_page_text(*doc, p, settings, {});
      ++t.pages;
      if (!text) {
        ++t.failed_pages;
        continue;
      }
      t.glyphs += text->size();
    }
    job.stopped = job.stopped || settings.cancel->is_set();
    watchdog.arm(nullptr, std::chrono::seconds(0));
    job.ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);
  std::vector<Job> jobs;
  for (const auto& f : files) {
    auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
    if (!doc || doc->page_count() == 0) continue;
    jobs.push_back({&f, std::min<uint64_t>(doc->page_count(), kMaxPagesPerFile)});
  }
  std::printf("%zu PDF files in %s, %zu with pages\n", files.size(), folder.c_str(), jobs.size());

  Tally tally;
  benchmark::RegisterBenchmark("page_text_all_pages",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) tally = extract_all(jobs);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  auto ours = bench::run_benchmarks(argc, argv);

  const double startup = bench::time_peer_startup(jobs.size(), {"pdftotext", "-v"});
  double peer = 0;
  size_t peer_timeouts = 0;
  std::vector<std::string> slow;
  for (const Job& job : jobs) {
    std::vector<std::string> args = {"timeout", std::to_string(kSecondsPerFile), "pdftotext", "-q", "-enc", "UTF-8",
                                     "-l",      std::to_string(job.pages)};
    if (job.file->password) args.insert(args.end(), {"-upw", *job.file->password});
    args.insert(args.end(), {job.file->path, "/dev/null"});
    int status = 0;
    const double t = bench::time_seconds([&] { status = bench::run_quiet(args); });
    peer += t;
    if (status == 124) ++peer_timeouts;
    if (t > kSlowFileSeconds || job.ours > kSlowFileSeconds)
      slow.push_back(fmt::format("{}: ours {:.2f} s{}, pdftotext {:.2f} s{}", job.file->relative, job.ours,
                                 job.stopped ? " (stopped)" : "", t, status == 124 ? " (stopped)" : ""));
  }
  for (const auto& line : slow) std::printf("  slow file: %s\n", line.c_str());
  if (peer_timeouts)
    std::printf("  pdftotext was stopped after %d s on %zu files (counted at that time)\n", kSecondsPerFile,
                peer_timeouts);
  std::printf("\n%llu files, %llu pages (%llu without text for an error), %llu glyphs\n",
              (unsigned long long)tally.files, (unsigned long long)tally.pages, (unsigned long long)tally.failed_pages,
              (unsigned long long)tally.glyphs);
  size_t ours_stopped = 0;
  double ours_capped = 0;
  for (const Job& job : jobs) {
    ours_stopped += job.stopped;
    ours_capped += std::min(job.ours, double(kSecondsPerFile));
  }
  bench::report("page text of every page vs pdftotext", ours["page_text_all_pages"], peer, startup);
  if (ours_stopped) {
    // The interpreter checks the cancel flag between operators only: a page
    // stuck inside one huge token runs on past the limit. The render service
    // abandons such a job at its time limit; counted that way:
    std::printf(
        "  our cancel flag was set on %zu files after %d s; with every file counted at most %d s on both sides:\n",
        ours_stopped, kSecondsPerFile, kSecondsPerFile);
    bench::report("page text, files capped at the limit", ours_capped, peer, startup);
  }
  std::printf("    goal: faster than pdftotext, i.e. peer/ours > 1\n");
  return 0;
}
