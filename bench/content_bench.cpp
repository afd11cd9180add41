// Parse and serialise every page's content streams, in MB/s, next to the
// time `qpdf --check` takes over the same files (which decodes them too).

#include <cstdio>

#include "common.hpp"
#include "content/content.hpp"
#include "cos/decode.hpp"
#include "cos/page_contents.hpp"
#include "pages/pages.hpp"

using namespace quillet;

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  auto files = bench::load_pdfs(folder);
  // Decoded page contents, gathered once outside the timing.
  std::vector<cos::Bytes> streams;
  uint64_t total = 0;
  for (const auto& f : files) {
    auto doc = bench::open(f);
    if (!doc) continue;
    for (const auto& page : pages::page_list(*doc)) {
      const cos::Object* contents = page.dict.get("Contents");
      if (!contents) continue;
      cos::DecodeBudget budget;
      for (auto& s : cos::page_contents(budget, *doc, *contents)) {
        if (s) {
          total += s->size();
          streams.push_back(std::move(*s));
        }
      }
    }
  }
  std::printf("%zu content streams, %.1f MB decoded, from %zu files in %s\n", streams.size(), total / 1e6, files.size(),
              folder.c_str());

  benchmark::RegisterBenchmark("parse_and_serialise",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   for (const auto& s : streams) {
                                     auto content = content::Content::parse(s);
                                     benchmark::DoNotOptimize(content::serialize(content.operations));
                                   }
                                 }
                                 state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  auto ours = bench::run_benchmarks(argc, argv);

  const double startup = bench::time_peer_startup(files.size(), {"qpdf", "--version"});
  const double check = bench::time_peer(files, {"qpdf", "--password={password}", "--check", "{file}"});
  double secs = ours["parse_and_serialise"];
  std::printf("\nparse + serialise: %.3f s, %.1f MB/s\n", secs, total / 1e6 / std::max(secs, 1e-9));
  bench::report("parse+serialise vs qpdf --check", secs, check, startup);
  return 0;
}
