// Link listing: the links of the corpus file with the most links (opening the
// file and listing every link with its target and look), next to MuPDF
// listing the same file's links with their targets (mutool run with the link
// tests' script).

#include <cstdio>

#include "annot/links.hpp"
#include "common.hpp"

using namespace quillet;

namespace {

size_t open_and_list(const bench::PdfFile& file) {
  auto doc = bench::open(file);
  if (!doc) return 0;
  return annot::links::list_links(*doc).size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);
  std::printf("%zu PDF files in %s\n", files.size(), folder.c_str());
  const bench::PdfFile* most = nullptr;
  size_t most_links = 0, all_links = 0;
  for (const auto& f : files) {
    const size_t n = open_and_list(f);
    all_links += n;
    if (n > most_links) {
      most_links = n;
      most = &f;
    }
  }
  if (!most) {
    std::printf("no file with links\n");
    return 0;
  }
  std::printf("%zu links in all; the most in %s: %zu\n", all_links, most->relative.c_str(), most_links);

  benchmark::RegisterBenchmark("list_links",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) benchmark::DoNotOptimize(open_and_list(*most));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
  auto ours = bench::run_benchmarks(argc, argv);

  const std::vector<bench::PdfFile> one{*most};
  const double startup = bench::time_peer_startup(1, {"mutool", "-v"});
  const double peer = bench::time_peer(one, {"mutool", "run", QUILLET_MUTOOL_LINKS_SCRIPT, "{file}", "{password}"});
  bench::report("list_links vs mutool run listing", ours["list_links"], peer, startup);
  return 0;
}
