// Full save of every file, next to `qpdf in.pdf out.pdf` on the same files.
// Untouched Flate streams pass through; nothing is re-encoded.

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common.hpp"
#include "cos/writer.hpp"

using namespace quillet;

namespace {

uint64_t save_all(const std::vector<cos::Document>& docs, bool object_streams) {
  uint64_t bytes = 0;
  cos::SaveOptions options;
  options.use_object_streams = object_streams;
  for (const auto& doc : docs) {
    if (auto out = doc.save_full(options)) bytes += out->size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  auto files = bench::load_pdfs(folder);
  // Saving is what is measured: open once, outside the timing.
  std::vector<cos::Document> docs;
  std::vector<bench::PdfFile> opened;
  for (auto& f : files) {
    if (auto doc = bench::open(f)) {
      docs.push_back(std::move(*doc));
      opened.push_back(f);
    }
  }
  std::printf("%zu of %zu PDF files in %s open\n", docs.size(), files.size(), folder.c_str());

  benchmark::RegisterBenchmark("save_full",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(save_all(docs, false));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("save_full_object_streams",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(save_all(docs, true));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  auto ours = bench::run_benchmarks(argc, argv);

  // qpdf reads and writes the file; count our open too for that comparison.
  double open_time = bench::time_seconds([&] {
    for (const auto& f : opened) benchmark::DoNotOptimize(bench::open(f));
  });
  const std::string out =
      (std::filesystem::temp_directory_path() / ("quillet-save-bench-" + std::to_string(getpid()) + ".pdf")).string();
  const double startup = bench::time_peer_startup(opened.size(), {"qpdf", "--version"});
  const double qpdf = bench::time_peer(opened, {"qpdf", "--password={password}", "{file}", out});
  const double qpdf_os = bench::time_peer(
      opened, {"qpdf", "--password={password}", "--object-streams=generate", "{file}", out});
  std::filesystem::remove(out);
  std::printf("\n");
  bench::report("open + full save vs qpdf in out", open_time + ours["save_full"], qpdf, startup);
  bench::report("open + save, object streams vs qpdf", open_time + ours["save_full_object_streams"], qpdf_os, startup);
  return 0;
}
