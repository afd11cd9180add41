// Page text of every page of every file in the folder on this thread and
// nothing else: a target for `perf record`, free of the peer runs and the
// worker passes text_bench adds. Prints the parse and page time per file,
// then the same pages split into the interpreter alone (glyphs dropped), the
// interpreter feeding the text device, and the layout of the device's items.
// With a third argument `layout`, only the layout runs, over the items of
// every page collected beforehand, `runs` times.
//   text_pages [folder] [runs] [layout]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const interpreter::InterpreterSettings settings = render::interpreter_settings(nullptr, 0);
  const bool layout_only = argc > 3 && std::string(argv[3]) == "layout";
  for (const auto& f : bench::load_pdfs(folder)) {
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
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu0 = thread_cpu_seconds();
      auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
      if (!doc) continue;
      uint64_t glyphs = 0;
      for (uint64_t p = 0; p < doc->page_count(); ++p) {
        auto text = text::extract_page_text(*doc, p, settings, {});
        if (text) glyphs += text->glyphs.size();
      }
      const double s = since(start), cpu = thread_cpu_seconds() - cpu0;
      std::printf("%s: %llu pages, %llu glyphs, %.3f s (%.3f ms a page, processor %.3f ms a page)\n",
                  f.relative.c_str(), (unsigned long long)doc->page_count(), (unsigned long long)glyphs, s,
                  1000 * s / double(doc->page_count()), 1000 * cpu / double(doc->page_count()));
    }
    auto doc = interpreter::open_parsed_document(f.bytes, f.password.value_or(""));
    if (!doc) continue;
    double bare = 0, device = 0, layout = 0;
    const double ms = 1000 / double(std::max<uint64_t>(doc->page_count(), 1));
    for (uint64_t p = 0; p < doc->page_count(); ++p) {
      auto start = std::chrono::steady_clock::now();
      NullListener null;
      (void)interpreter::run_page(*doc, p, null, interpreter::Matrix{}, settings);
      bare += since(start);
      start = std::chrono::steady_clock::now();
      text::TextDevice dev({});
      DeviceListener listener(dev);
      auto run = interpreter::run_page(*doc, p, listener, interpreter::Matrix{}, settings);
      dev.flush_run();
      dev.repair_spans();
      device += since(start);
      start = std::chrono::steady_clock::now();
      if (run) (void)text::assemble_page_text(dev.items(), run->width, run->height);
      layout += since(start);
    }
    std::printf("  ms a page: interpreter alone %.3f, with the text device %.3f, layout %.3f\n", ms * bare,
                ms * device, ms * layout);
  }
  return 0;
}
