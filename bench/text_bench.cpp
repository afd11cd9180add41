// Page text of every page of every file in the folder, on one thread, next to
// `pdftotext` on the same files in one run.
//   text_bench [folder]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "common.hpp"
#include "interpreter/callbacks.hpp"
#include "interpreter/interpreter.hpp"
#include "render/page_job.hpp"
#include "render/text_service.hpp"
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

// A book in the standard fonts, written directly: `pages` pages of 46 lines
// of running text with a heading and a page number, uncompressed, one object
// per page, font and content stream.
std::string make_book(uint64_t pages) {
  static const char* const kWords[] = {
      "the",     "of",       "and",      "a",        "to",      "in",       "is",        "you",     "that",
      "it",      "he",       "was",      "for",      "on",      "are",      "as",        "with",    "his",
      "they",    "at",       "be",       "this",     "have",    "from",     "or",        "one",     "had",
      "by",      "word",     "but",      "not",      "what",    "all",      "were",      "we",      "when",
      "your",    "can",      "said",     "there",    "use",     "an",       "each",      "which",   "she",
      "do",      "how",      "their",    "if",       "will",    "up",       "other",     "about",   "out",
      "many",    "then",     "them",     "these",    "so",      "some",     "her",       "would",   "make",
      "like",    "him",      "into",     "time",     "has",     "look",     "two",       "more",    "write",
      "go",      "see",      "number",   "no",       "way",     "could",    "people",    "my",      "than",
      "first",   "water",    "been",     "called",   "who",     "oil",      "sit",       "now",     "find",
      "long",    "down",     "day",      "did",      "get",     "come",     "made",      "may",     "part",
      "harbour", "lantern",  "quietly",  "morning",  "village", "mountain", "carriage",  "letters", "garden",
      "window",  "evening",  "question", "remember", "answer",  "travelled", "afterwards", "certain", "river"};
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;  // by object number - 1
  auto begin_object = [&](uint64_t num) {
    if (offsets.size() < num) offsets.resize(num);
    offsets[num - 1] = out.size();
    out += fmt::format("{} 0 obj\n", num);
  };
  // 1 catalog, 2 pages, 3..6 fonts, then per page: page, content.
  const char* const kFonts[] = {"Times-Roman", "Times-Italic", "Helvetica-Bold", "Courier"};
  const uint64_t first_page = 7;
  begin_object(1);
  out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin_object(2);
  out += "<< /Type /Pages /Kids [";
  for (uint64_t p = 0; p < pages; ++p) out += fmt::format(" {} 0 R", first_page + 2 * p);
  out += fmt::format(" ] /Count {} >>\nendobj\n", pages);
  for (int f = 0; f < 4; ++f) {
    begin_object(3 + f);
    out += fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding >>\nendobj\n",
                       kFonts[f]);
  }
  for (uint64_t p = 0; p < pages; ++p) {
    std::string content = "BT\n/F3 14 Tf 72 740 Td ";
    content += fmt::format("(Chapter {} section {}) Tj\n", p / 20 + 1, p % 20 + 1);
    content += "/F1 11 Tf 13 TL 0 -24 Td\n";
    for (int line = 0; line < 46; ++line) {
      std::string words;
      while (words.size() < 80) {
        if (!words.empty()) words += ' ';
        words += kWords[next() % kWordCount];
      }
      if (line % 9 == 4) {
        // A line set with kerning and an italic phrase, as typeset books do.
        content += fmt::format("[({}) -20 (, and) 30 ( so on.)] TJ /F2 11 Tf ( {}) Tj /F1 11 Tf T*\n",
                               words.substr(0, 50), words.substr(50));
      } else if (line == 45 && p % 7 == 3) {
        content += fmt::format("/F4 9 Tf ({}) Tj /F1 11 Tf T*\n", words);
      } else {
        content += fmt::format("({}) Tj T*\n", words);
      }
    }
    content += fmt::format("/F2 9 Tf 200 -20 Td ({}) Tj\nET\n", p + 1);
    begin_object(first_page + 2 * p);
    out += fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /Resources << /Font << /F1 3 0 R "
        "/F2 4 0 R /F3 5 0 R /F4 6 0 R >> >> >>\nendobj\n",
        first_page + 2 * p + 1);
    begin_object(first_page + 2 * p + 1);
    out += fmt::format("<< /Length {} >>\nstream\n{}\nendstream\nendobj\n", content.size(), content);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  for (size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
  return out;
}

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


// Files with more pages than this are also timed one by one.
constexpr uint64_t kLongFilePages = 100;
// Pages of the generated book.
constexpr uint64_t kBookPages = 1200;
// Runs of each long file on each side, ours and the peer's taking turns; the
// best counts (on a shared machine the others' load only ever adds time).
constexpr int kRunsPerSide = 5;

struct LongFile {
  std::string name, path;
  interpreter::SharedBytes bytes;
  std::optional<std::string> password;
  uint64_t pages = 0;
};

// Wall and processor seconds of one run. On a busy machine the wall time
// mostly measures the wait for a processor; the processor time stays fair.
struct Timing {
  double wall = INFINITY, cpu = INFINITY;
  void keep_best(const Timing& t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
double process_cpu_seconds() { return cpu_seconds(RUSAGE_SELF); }

template <class F>
Timing timed(int who, F&& f) {
  const double cpu0 = cpu_seconds(who);
  Timing t;
  t.wall = bench::time_seconds(f);
  t.cpu = cpu_seconds(who) - cpu0;
  return t;
}

// Parse the file and take the text of every page on this thread.
Timing ours_one_file(const LongFile& f, uint64_t* glyphs) {
  const interpreter::InterpreterSettings settings = render::interpreter_settings(nullptr, 0);
  return timed(RUSAGE_SELF, [&] {
    auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
    if (!doc) return;
    for (uint64_t p = 0; p < f.pages; ++p) {
      auto text = text::extract_page_text(*doc, p, settings, {});
      if (text && glyphs) *glyphs += text->size();
    }
  });
}

Timing pdftotext_one_file(const LongFile& f) {
  std::vector<std::string> args = {"timeout", std::to_string(kSecondsPerFile), "pdftotext", "-q", "-enc", "UTF-8",
                                   "-l",      std::to_string(f.pages)};
  if (f.password) args.insert(args.end(), {"-upw", *f.password});
  args.insert(args.end(), {f.path, "/dev/null"});
  return timed(RUSAGE_CHILDREN, [&] { bench::run_quiet(args); });
}

std::string write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// The generated books (plain and with object streams, both compressed by
// qpdf) in a temporary folder.
std::vector<LongFile> generated_books(const std::filesystem::path& dir) {
  std::vector<LongFile> books;
  const std::string raw = write_file(dir / "book-raw.pdf", make_book(kBookPages));
  const struct {
    const char* name;
    const char* object_streams;
  } kinds[] = {{"book-1200.pdf (generated)", "disable"}, {"book-1200-objstm.pdf (generated)", "generate"}};
  int n = 0;
  for (const auto& k : kinds) {
    const std::string path = (dir / fmt::format("book-{}.pdf", n++)).string();
    if (bench::run_quiet({"qpdf", "--compress-streams=y", fmt::format("--object-streams={}", k.object_streams), raw,
                          path}) != 0)
      continue;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    books.push_back({k.name, path, std::make_shared<const std::string>(std::move(bytes)), std::nullopt, kBookPages});
  }
  return books;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);
  // QUILLET_TEXT_BOOKS names a folder to write the generated books to and
  // keep them in (for profiling them alone); otherwise they are temporary.
  char dir_template[] = "/tmp/quillet-text-bench-XXXXXX";
  const char* keep = std::getenv("QUILLET_TEXT_BOOKS");
  const char* dir = keep && *keep ? keep : mkdtemp(dir_template);
  if (keep && *keep) std::filesystem::create_directories(dir);
  std::vector<LongFile> books;
  if (dir) books = generated_books(dir);
  // The books are also timed before any document of the folder is opened:
  // a long-running process must not get slower for the documents it has
  // read, and with both figures from one process the load of the machine
  // does not stand in for what the earlier documents left behind.
  // The peer takes turns with us as in the comparison below, and a fresh
  // process of it runs every time: its own after/before ratio is what the
  // machine alone changes.
  std::vector<Timing> books_fresh(books.size()), books_fresh_peer(books.size());
  for (size_t b = 0; b < books.size(); ++b)
    for (int run = 0; run < kRunsPerSide; ++run) {
      books_fresh[b].keep_best(ours_one_file(books[b], nullptr));
      books_fresh_peer[b].keep_best(pdftotext_one_file(books[b]));
    }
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

  // Long files one by one: the corpus's over kLongFilePages and the generated
  // books; the best of kRunsPerSide runs on each side.
  std::vector<LongFile> long_files;
  for (const Job& job : jobs)
    if (job.pages > kLongFilePages)
      long_files.push_back({job.file->relative, job.file->path, job.file->bytes, job.file->password, job.pages});
  long_files.insert(long_files.end(), books.begin(), books.end());
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf(
      "\nFiles over %llu pages, one thread, best of %d runs, ms per page as wall time / processor time "
      "(load average %.1f on %u processors):\n",
      (unsigned long long)kLongFilePages, kRunsPerSide, load[0], std::thread::hardware_concurrency());
  double worst = INFINITY, worst_cpu = INFINITY;
  std::string worst_name, worst_cpu_name;
  std::vector<Timing> ours_long, peer_long;
  for (const LongFile& f : long_files) {
    Timing ours, peer;
    for (int run = 0; run < kRunsPerSide; ++run) {
      ours.keep_best(ours_one_file(f, nullptr));
      peer.keep_best(pdftotext_one_file(f));
    }
    const double ratio = peer.wall / ours.wall, ratio_cpu = peer.cpu / ours.cpu;
    const double ms = 1000 / double(f.pages);
    std::printf("  %-42s %5llu pages: ours %6.3f / %6.3f, pdftotext %6.3f / %6.3f, peer/ours %.2f / %.2f\n",
                f.name.c_str(), (unsigned long long)f.pages, ms * ours.wall, ms * ours.cpu, ms * peer.wall,
                ms * peer.cpu, ratio, ratio_cpu);
    ours_long.push_back(ours);
    peer_long.push_back(peer);
    if (ratio < worst) {
      worst = ratio;
      worst_name = f.name;
    }
    if (ratio_cpu < worst_cpu) {
      worst_cpu = ratio_cpu;
      worst_cpu_name = f.name;
    }
  }
  if (!long_files.empty()) {
    std::printf("  worst by wall time: %s, peer/ours %.2f (goal: >= 1)\n", worst_name.c_str(), worst);
    std::printf("  worst by processor time: %s, peer/ours %.2f (goal: >= 1)\n", worst_cpu_name.c_str(), worst_cpu);
  }
  if (!books.empty()) std::printf("\nThe generated books before the folder's documents and after them, in one process, ms a page as "
                "wall time / processor time:\n");
  for (size_t b = 0; b < books.size(); ++b) {
    const size_t at = long_files.size() - books.size() + b;
    const double ms = 1000 / double(books[b].pages);
    const auto line = [&](const char* who, const Timing& before, const Timing& after) {
      std::printf("  %-34s %-9s before %6.3f / %6.3f, after %6.3f / %6.3f, after/before %.2f / %.2f\n",
                  books[b].name.c_str(), who, ms * before.wall, ms * before.cpu, ms * after.wall, ms * after.cpu,
                  after.wall / before.wall, after.cpu / before.cpu);
    };
    line("ours", books_fresh[b], ours_long[at]);
    line("pdftotext", books_fresh_peer[b], peer_long[at]);
  }
  // Whole-document text on the render workers' own copies: the generated
  // books with one worker and with four (best of three runs each). The
  // processor time of the pass shows what the threads cost beyond one
  // thread's work when the machine is too busy for the wall time to scale.
  getloadavg(load, 1);
  std::printf("\nWhole-document text, best of three runs (load average %.1f on %u processors):\n", load[0],
              std::thread::hardware_concurrency());
  for (const LongFile& f : long_files) {
    if (f.name.find("(generated)") == std::string::npos) continue;
    render::TextService service(f.bytes, {});
    const uint64_t counts[2] = {1, 4};
    double wall[2], cpu[2];
    for (int k = 0; k < 2; ++k) {
      wall[k] = cpu[k] = INFINITY;
      for (int run = 0; run < 3; ++run) {
        const double cpu0 = process_cpu_seconds();
        const double w = bench::time_seconds([&] {
          uint64_t glyphs = 0;
          service.for_each_page_text(counts[k], {}, [&](uint64_t, render::PageTextResult&& text) {
            if (text) glyphs += text->size();
            return true;
          });
          benchmark::DoNotOptimize(glyphs);
        });
        wall[k] = std::min(wall[k], w);
        cpu[k] = std::min(cpu[k], process_cpu_seconds() - cpu0);
      }
    }
    std::printf("  %-34s 1 worker %.3f s (cpu %.3f s), 4 workers %.3f s (cpu %.3f s): %.2fx (goal: >= 3x)\n",
                f.name.c_str(), wall[0], cpu[0], wall[1], cpu[1], wall[0] / wall[1]);
  }
  if (dir && !(keep && *keep)) std::filesystem::remove_all(dir);
  return 0;
}
