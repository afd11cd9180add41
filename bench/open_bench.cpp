// Opening documents: (a) open and count pages, next to `qpdf --show-npages`;
// (b) load every object and decode every stream, next to `qpdf --check`.
// Also shows that opening stays lazy: how many objects open loaded.

#include <cstdio>

#include "common.hpp"
#include "pages/pages.hpp"

using namespace quillet;

namespace {

size_t open_and_count(const std::vector<bench::PdfFile>& files) {
  size_t pages = 0;
  for (const auto& f : files) {
    if (auto doc = bench::open(f)) pages += pages::page_list(*doc).size();
  }
  return pages;
}

uint64_t load_everything(const std::vector<bench::PdfFile>& files) {
  uint64_t decoded = 0;
  for (const auto& f : files) {
    auto doc = bench::open(f);
    if (!doc) continue;
    auto snapshot = doc->snapshot();
    for (uint32_t num : doc->object_numbers()) {
      auto obj = cos::Document::get_object_trimmed(snapshot, num);
      if (const auto* s = obj->as_stream()) {
        if (auto data = s->decode_with_limit(cos::kFullDecodeLimit)) decoded += data->size();
      }
    }
  }
  return decoded;
}

size_t cached_objects(const cos::Document& doc) {
  std::lock_guard lock(doc.object_cache->mutex);
  return doc.object_cache->map.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);
  std::printf("%zu PDF files in %s\n", files.size(), folder.c_str());

  // Laziness: the largest file by page count, and what open loaded of it.
  size_t best_pages = 0, loaded = 0, total = 0;
  std::string best;
  for (const auto& f : files) {
    auto doc = bench::open(f);
    if (!doc) continue;
    size_t n = pages::page_list(*doc).size();
    if (n > best_pages) {
      auto fresh = bench::open(f);
      best_pages = n;
      best = f.relative;
      loaded = cached_objects(*fresh);
      total = fresh->object_numbers().size();
    }
  }
  std::printf("largest document: %s, %zu pages; open loaded %zu of its %zu objects\n", best.c_str(), best_pages, loaded,
              total);

  benchmark::RegisterBenchmark("open_and_count_pages",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(open_and_count(files));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("load_objects_decode_streams",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(load_everything(files));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  auto ours = bench::run_benchmarks(argc, argv);

  const double startup = bench::time_peer_startup(files.size(), {"qpdf", "--version"});
  const double npages = bench::time_peer(files, {"qpdf", "--password={password}", "--show-npages", "{file}"});
  const double check = bench::time_peer(files, {"qpdf", "--password={password}", "--check", "{file}"});
  std::printf("\n");
  bench::report("(a) open + count pages vs qpdf --show-npages", ours["open_and_count_pages"], npages, startup);
  bench::report("(b) load + decode all vs qpdf --check", ours["load_objects_decode_streams"], check, startup);
  return 0;
}
