// Document inspection: the report of every file of the folder (what opening
// a document reads), next to `pdfinfo` + `pdffonts` on the same files, which
// together read what the report's pages, information and fonts hold.

#include <cstdio>

#include "common.hpp"
#include "inspect/inspect.hpp"

using namespace quillet;

namespace {

struct Tally {
  size_t reports = 0, load_errors = 0, pages = 0, fonts = 0, comments = 0;
};

Tally inspect_all(const std::vector<bench::PdfFile>& files) {
  Tally t;
  for (const auto& f : files) {
    auto report = inspect::inspect_document(f.bytes, f.password);
    if (!report) {
      ++t.load_errors;
      continue;
    }
    ++t.reports;
    t.pages += report->pages.size();
    t.fonts += report->fonts.size();
    t.comments += report->comments.size();
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);
  std::printf("%zu PDF files in %s\n", files.size(), folder.c_str());
  const Tally t = inspect_all(files);
  std::printf("%zu reports (%zu pages, %zu fonts, %zu comments), %zu load errors\n", t.reports, t.pages, t.fonts,
              t.comments, t.load_errors);

  benchmark::RegisterBenchmark("inspect_corpus",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(inspect_all(files).reports);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  auto ours = bench::run_benchmarks(argc, argv);

  // Poppler tries the owner password, then the user one: the file's one
  // password goes in both places.
  const double startup = 2 * bench::time_peer_startup(files.size(), {"pdfinfo", "-v"});
  const double info = bench::time_peer(files, {"pdfinfo", "-opw", "{password}", "-upw", "{password}", "{file}"});
  const double fonts = bench::time_peer(files, {"pdffonts", "-opw", "{password}", "-upw", "{password}", "{file}"});
  std::printf("\npdfinfo %.3f s, pdffonts %.3f s\n", info, fonts);
  bench::report("inspect all vs pdfinfo + pdffonts", ours["inspect_corpus"], info + fonts, startup);
  return 0;
}
