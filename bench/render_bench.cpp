// Page rendering at 150 dpi through the render service:
// (a) one worker on the first pages of every file, next to `mutool draw -r 150`
//     on the same pages;
// (b) four workers against one on the first 100 pages of a long document.
//   render_bench [folder] [--pages-per-file=N] [--long=relative/path.pdf] [--rounds=N]
// The processor time printed for (b) shows whether the workers shared the
// work or waited: four workers spend more of it than one on the same pages
// where they compete for memory bandwidth, and each opens its own copy of
// the document and fills its own caches (fonts, glyphs, images).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common.hpp"
#include "crypt/secret.hpp"
#include "interpreter/interpreter.hpp"
#include "render/page_job.hpp"
#include "render/renderer.hpp"

using namespace quillet;

namespace {

constexpr float kScale = 150.0f / 72.0f;
constexpr uint64_t kLongDocumentPages = 100;

struct Job {
  const bench::PdfFile* file = nullptr;
  uint64_t pages = 0;       // the first `pages` pages are rendered
  mutable double ours = 0;  // seconds of the last run
};

render::RenderOptions options_for(const bench::PdfFile& f) {
  render::RenderOptions options;
  if (f.password) options.password = std::make_shared<const crypt::SecretBytes>(crypt::ByteView(*f.password));
  return options;
}

struct Tally {
  uint64_t pages = 0, errors = 0, pixels = 0;
  double cpu = 0;  // processor time of the whole process, all threads
};

double cpu_seconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Renders the first `pages` pages with a service of `workers` threads and
// waits for every answer, polling as a frame loop would but without frames.
// Returns the seconds from the service's start to the last answer; the
// job's time also counts the workers' shutdown.
double render_with_service(const Job& job, uint64_t workers, Tally& tally) {
  const double cpu0 = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  auto renderer = std::make_unique<render::Renderer>(job.file->bytes, workers, options_for(*job.file), false);
  std::vector<render::RenderRequest> wanted;
  for (uint64_t p = 0; p < job.pages; ++p) {
    render::RenderRequest r;
    r.page = p;
    r.scale = kScale;
    wanted.push_back(r);
  }
  renderer->submit(wanted);
  for (uint64_t answered = 0; answered < job.pages;) {
    auto result = renderer->poll();
    if (!result) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ++answered;
    ++tally.pages;
    if (result->error) ++tally.errors;
    tally.pixels += uint64_t{result->width} * result->height;
  }
  const double answered_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The workers are detached: wait until they have left, so that no run
  // overlaps the next one's; a worker the time limit gave up on may be stuck
  // in the interpreter and is not waited for.
  auto handles = render::Renderer::shutdown(std::move(renderer));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (render::prune_finished_workers(handles) > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  tally.cpu += cpu_seconds() - cpu0;
  job.ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return answered_after;
}

uint64_t page_count(const bench::PdfFile& f) {
  auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
  return doc ? doc->page_count() : 0;
}

// The peer gets the render service's time limit per page (some damaged
// files keep it busy for ever).
std::vector<std::string> mutool_args(const Job& job) {
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(render::kRenderTimeLimit).count();
  std::vector<std::string> argv = {"timeout", std::to_string(limit * int64_t(job.pages)), "mutool", "draw", "-q", "-r",
                                   "150"};
  if (job.file->password) argv.insert(argv.end(), {"-p", *job.file->password});
  argv.push_back(job.file->path);
  argv.push_back(job.pages == 1 ? std::string("1") : "1-" + std::to_string(job.pages));
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t pages_per_file = 3;
  int rounds = 5;
  std::string long_name;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--long=", 7) == 0) {
      long_name = argv[i] + 7;
      continue;
    }
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
      continue;
    }
    if (std::strncmp(argv[i], "--pages-per-file=", 17) == 0) {
      pages_per_file = std::strtoull(argv[i] + 17, nullptr, 10);
      continue;
    }
    args.push_back(argv[i]);
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);

  // Files whose page tree claims more pages than it holds are capped by the
  // first-pages limit like every other file.
  std::vector<Job> jobs;
  const bench::PdfFile* longest = nullptr;
  uint64_t total_pages = 0;
  for (const auto& f : files) {
    uint64_t n = page_count(f);
    if (n == 0) continue;
    jobs.push_back({&f, std::min(n, pages_per_file)});
    total_pages += jobs.back().pages;
    if (n >= kLongDocumentPages && n < 100'000 && !longest && (long_name.empty() || f.relative == long_name))
      longest = &f;
  }
  std::printf("%zu PDF files in %s; rendering the first %llu pages of each (%llu pages) at 150 dpi\n", files.size(),
              folder.c_str(), (unsigned long long)pages_per_file, (unsigned long long)total_pages);
  if (longest) std::printf("long document: %s\n", longest->relative.c_str());

  Tally one, scaling1, scaling4;
  benchmark::RegisterBenchmark("render_one_worker",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   one = {};
                                   for (const Job& job : jobs) render_with_service(job, 1, one);
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  auto ours = bench::run_benchmarks(argc, argv);
  // On a shared machine one run of each says little: the two are run in turn
  // a few times and each keeps its best time.
  double best1 = 1e300, best4 = 1e300;
  if (longest) {
    const Job long_job{longest, kLongDocumentPages};
    for (int round = 0; round < rounds; ++round) {
      Tally t1, t4;
      // Throughput: pages answered per second, from the document's arrival
      // to its last page; letting the workers go comes after.
      const double s1 = render_with_service(long_job, 1, t1);
      const double s4 = render_with_service(long_job, 4, t4);
      if (s1 < best1) best1 = s1, scaling1 = t1;
      if (s4 < best4) best4 = s4, scaling4 = t4;
    }
  }

  const double startup = bench::time_peer_startup(jobs.size(), {"mutool", "-v"});
  size_t peer_stopped = 0;
  std::vector<std::pair<double, bool>> peer_times;  // seconds, stopped at the limit
  std::vector<std::string> slow;
  double peer = 0;
  for (const Job& job : jobs) {
    int status = 0;
    const double t = bench::time_seconds([&] { status = bench::run_quiet(mutool_args(job)); });
    peer += t;
    peer_stopped += status == 124;
    peer_times.emplace_back(t, status == 124);
    if (t > 2 || job.ours > 2)
      slow.push_back(fmt::format("{}: ours {:.2f} s, mutool {:.2f} s{}", job.file->relative, job.ours, t,
                                 status == 124 ? " (stopped at the time limit)" : ""));
  }
  for (const auto& line : slow) std::printf("  slow file: %s\n", line.c_str());
  if (peer_stopped) std::printf("  mutool was stopped at the time limit on %zu files\n", peer_stopped);
  // Files that ran into the time limit on either side measure the limit, not
  // the renderer (ours may take it twice: a job on the shared parse that
  // overruns is run once more on a parse of its own before it is given up).
  double ours_within = 0, peer_within = 0;
  size_t within = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const double limit = std::chrono::duration<double>(render::kRenderTimeLimit).count();
    if (peer_times[i].second || jobs[i].ours >= limit) continue;
    ours_within += jobs[i].ours;
    peer_within += peer_times[i].first;
    ++within;
  }
  std::printf("\n(a) %llu pages, %llu answered with an error, %.1f Mpixels\n", (unsigned long long)one.pages,
              (unsigned long long)one.errors, double(one.pixels) / 1e6);
  bench::report("(a) one worker vs mutool draw -r 150", ours["render_one_worker"], peer, startup);
  if (within < jobs.size())
    bench::report(fmt::format("(a) the {} files within the limit", within), ours_within, peer_within,
                  startup * double(within) / double(std::max<size_t>(jobs.size(), 1)));
  std::printf("    goal: ours no slower than 0.9x mutool, i.e. peer/ours >= 0.90\n");
  if (longest) {
    const double t1 = best1, t4 = best4;
    std::printf(
        "(b) answers: one worker %llu (%llu errors, %.1f Mpixels, %.3f s processor time), four workers %llu "
        "(%llu errors, %.3f s processor time)\n",
        (unsigned long long)scaling1.pages, (unsigned long long)scaling1.errors, double(scaling1.pixels) / 1e6,
        scaling1.cpu, (unsigned long long)scaling4.pages, (unsigned long long)scaling4.errors, scaling4.cpu);
    std::printf(
        "(b) best of %d runs each: %s, %llu pages: one worker %.3f s, four workers %.3f s, speed-up %.2fx (goal >= 3x; "
        "%u cores)\n",
        rounds, longest->relative.c_str(), (unsigned long long)scaling4.pages, t1, t4, t1 / std::max(t4, 1e-9),
        std::thread::hardware_concurrency());
  } else {
    std::printf("(b) no document of %llu pages or more in the folder\n", (unsigned long long)kLongDocumentPages);
  }
  return 0;
}
