// Page text of every page of every file in the folder on this thread and
// nothing else: a target for `perf record`, free of the peer runs and the
// worker passes text_bench adds. Prints the parse and page time per file,
// then the same pages split into the interpreter alone (glyphs dropped), the
// interpreter feeding the text device, and the layout of the device's items
// (processor time of the thread: on a busy machine the wall time mostly
// measures the wait for a processor).
// With a third argument `layout`, only the layout runs, over the items of
// every page collected beforehand, `runs` times. With `again`, the first
// file is timed once more after the whole folder, in the same process: what
// the earlier documents leave behind (caches, the heap) shows as the
// difference, free of the load of the machine that separate runs compare.
//   text_pages [folder] [runs] [layout|again]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <time.h>

#include "common.hpp"
#include "interpreter/interpreter.hpp"
#include "render/page_job.hpp"
#include "text/text_device.hpp"

using namespace quillet;

namespace {

class NullListener final : public interpreter::PageListener {
 public:
  void draw_glyph(const interpreter::DrawnGlyph&) override { ++glyphs; }
  void begin_marked_content(const interpreter::MarkedContent&) override {}
  void end_marked_content() override {}
  uint64_t glyphs = 0;
};

class DeviceListener final : public interpreter::PageListener {
 public:
  explicit DeviceListener(text::TextDevice& device) : device_(device) {}
  void draw_glyph(const interpreter::DrawnGlyph& glyph) override { device_.draw_glyph(glyph); }
  void begin_marked_content(const interpreter::MarkedContent& m) override {
    device_.begin_marked_content(m.tag, m.mcid, m.optional_content_group);
    if (m.actual_text) device_.begin_actual_text(*m.actual_text);
  }
  void end_marked_content() override { device_.end_marked_content(); }

 private:
  text::TextDevice& device_;
};

// Processor seconds of this thread: on a busy machine the wall time mostly
// measures the wait for a processor.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best per-page times of one file over `runs` runs (ms a page), printed.
struct FileTimes {
  double cpu = INFINITY, bare = INFINITY, device = INFINITY, layout = INFINITY;
};

FileTimes time_file(const bench::PdfFile& f, int runs, const interpreter::InterpreterSettings& settings,
                    const char* label) {
  FileTimes best;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_seconds();
    auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
    if (!doc) return best;
    uint64_t glyphs = 0;
    for (uint64_t p = 0; p < doc->page_count(); ++p) {
      auto text = text::extract_page_text(*doc, p, settings, {});
      if (text) glyphs += text->glyphs.size();
    }
    const double s = since(start), cpu = thread_cpu_seconds() - cpu0;
    const double pages = double(std::max<uint64_t>(doc->page_count(), 1));
    best.cpu = std::min(best.cpu, 1000 * cpu / pages);
    std::printf("%s%s: %llu pages, %llu glyphs, %.3f s (%.3f ms a page, processor %.3f ms a page)\n", label,
                f.relative.c_str(), (unsigned long long)doc->page_count(), (unsigned long long)glyphs, s,
                1000 * s / pages, 1000 * cpu / pages);
  }
  auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
  if (!doc) return best;
  const double ms = 1000 / double(std::max<uint64_t>(doc->page_count(), 1));
  for (int run = 0; run < runs; ++run) {
    double bare = 0, device = 0, layout = 0;
    for (uint64_t p = 0; p < doc->page_count(); ++p) {
      double start = thread_cpu_seconds();
      NullListener null;
      (void)interpreter::run_page(*doc, p, null, interpreter::Matrix{}, settings);
      double now = thread_cpu_seconds();
      bare += now - start;
      start = now;
      text::TextDevice dev({});
      DeviceListener listener(dev);
      auto page_run = interpreter::run_page(*doc, p, listener, interpreter::Matrix{}, settings);
      dev.flush_run();
      dev.repair_spans();
      now = thread_cpu_seconds();
      device += now - start;
      start = now;
      if (page_run) (void)text::assemble_page_text(dev.items(), page_run->width, page_run->height);
      layout += thread_cpu_seconds() - start;
    }
    best.bare = std::min(best.bare, ms * bare);
    best.device = std::min(best.device, ms * device);
    best.layout = std::min(best.layout, ms * layout);
  }
  std::printf("  processor ms a page: interpreter alone %.3f, with the text device %.3f, layout %.3f\n", best.bare,
              best.device, best.layout);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const interpreter::InterpreterSettings settings = render::interpreter_settings(nullptr, 0);
  const bool layout_only = argc > 3 && std::string(argv[3]) == "layout";
  const bool again = argc > 3 && std::string(argv[3]) == "again";
  std::optional<FileTimes> first;
  const bench::PdfFile* first_file = nullptr;
  const std::vector<bench::PdfFile> files = bench::load_pdfs(folder);
  for (const auto& f : files) {
    if (layout_only) {
      auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
      if (!doc) continue;
      struct Page {
        std::vector<text::TextItem> items;
        float width, height;
      };
      std::vector<Page> pages;
      for (uint64_t p = 0; p < doc->page_count(); ++p) {
        text::TextDevice dev({});
        DeviceListener listener(dev);
        auto run = interpreter::run_page(*doc, p, listener, interpreter::Matrix{}, settings);
        dev.flush_run();
        dev.repair_spans();
        if (run) pages.push_back({std::move(dev.items()), run->width, run->height});
      }
      for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        uint64_t glyphs = 0;
        for (const Page& page : pages) glyphs += text::assemble_page_text(page.items, page.width, page.height).size();
        std::printf("%s: layout of %zu pages, %llu glyphs, %.3f ms a page\n", f.relative.c_str(), pages.size(),
                    (unsigned long long)glyphs, 1000 * since(start) / double(std::max<size_t>(pages.size(), 1)));
      }
      continue;
    }
    const FileTimes t = time_file(f, runs, settings, "");
    if (again && !first_file) {
      first = t;
      first_file = &f;
    }
  }
  if (again && first_file) {
    const FileTimes later = time_file(*first_file, runs, settings, "again after the folder: ");
    const auto ratio = [](double after, double before) { return before > 0 ? after / before : 0.0; };
    std::printf(
        "%s after the folder / before, best of %d: processor %.2f, interpreter alone %.2f, with the text device "
        "%.2f, layout %.2f\n",
        first_file->relative.c_str(), runs, ratio(later.cpu, first->cpu), ratio(later.bare, first->bare),
        ratio(later.device, first->device), ratio(later.layout, first->layout));
  }
  return 0;
}
