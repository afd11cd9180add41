// Opening documents with large flat page trees (one Pages node whose Kids
// list every page) as sessions, next to `qpdf --show-npages` on the same
// files: the open must grow linearly with the page count.
//   build/release/bench/page_tree_bench [rounds]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common.hpp"
#include "engine/session.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"

using namespace quillet;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillet-page-tree-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::printf("session open of a flat page tree vs qpdf --show-npages (median of %d)\n", rounds);
  double open_40k = 0;
  int status = 0;
  for (size_t pages : {size_t{10'000}, size_t{40'000}, size_t{160'000}}) {
    bench::PdfFile file;
    file.relative = "flat-" + std::to_string(pages) + ".pdf";
    file.path = (dir / file.relative).string();
    file.bytes = std::make_shared<const cos::Bytes>(testsupport::flat_page_tree_pdf(pages));
    if (!testsupport::write_file(file.path, *file.bytes)) return 1;

    std::vector<double> ours, qpdf;
    uint64_t listed = 0;
    for (int i = 0; i < rounds; ++i) {
      engine::Session session;
      std::expected<uint64_t, engine::InspectError> opened;
      ours.push_back(bench::time_seconds([&] { opened = session.open(file.relative, file.path, file.bytes, {}); }));
      if (!opened) {
        std::printf("%s did not open: %s\n", file.relative.c_str(), opened.error().message().c_str());
        return 1;
      }
      listed = session.find(*opened)->page_count();
      qpdf.push_back(bench::time_peer({file}, {"qpdf", "--show-npages", "{file}"}));
    }
    const double t = median(ours), peer = median(qpdf);
    if (pages == 40'000) open_40k = t;
    std::printf("  %6zu pages (%5.1f MB): open %.3f s (%llu pages listed), qpdf --show-npages %.3f s, ratio %.2fx",
                pages, file.bytes->size() / 1e6, t, static_cast<unsigned long long>(listed), peer, t / peer);
    if (pages == 160'000) {
      std::printf(", %.2fx the 40,000-page open (goal: at most 4.5x)", t / open_40k);
      if (t > 4.5 * open_40k) status = 1;
    }
    if (pages == 40'000) {
      std::printf(" (goal: under 2 s)");
      if (t >= 2) status = 1;
    }
    std::printf("\n");
    if (listed != pages) status = 1;
  }
  std::filesystem::remove_all(dir);
  return status;
}
