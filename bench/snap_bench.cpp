// The snapping geometry of the corpus page with the most path operators,
// next to `mutool trace` of the same page (which interprets it too).

#include <chrono>
#include <cstdio>
#include <string>

#include "common.hpp"
#include "content/content.hpp"
#include "cos/decode.hpp"
#include "cos/page_contents.hpp"
#include "measure/snap.hpp"
#include "pages/pages.hpp"

using namespace quillet;

namespace {

bool is_path_operator(std::string_view op) {
  return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const auto files = bench::load_pdfs(folder);
  // The page of the page content with the most path operators.
  size_t best_file = 0, best_page = 0, best_count = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    auto doc = bench::open(files[i]);
    if (!doc) continue;
    const auto page_list = pages::page_list(*doc);
    for (size_t p = 0; p < page_list.size(); ++p) {
      const cos::Object* contents = page_list[p].dict.get("Contents");
      if (!contents) continue;
      cos::DecodeBudget budget;
      size_t count = 0;
      for (auto& s : cos::page_contents(budget, *doc, *contents)) {
        if (!s) continue;
        for (const auto& op : content::Content::parse(*s).operations) count += is_path_operator(op.operator_);
      }
      if (count > best_count) best_file = i, best_page = p, best_count = count;
    }
  }
  if (best_count == 0) {
    std::printf("no page with paths in %s\n", folder.c_str());
    return 0;
  }
  const bench::PdfFile& file = files[best_file];
  std::printf("%s page %zu: %zu path operators\n", file.relative.c_str(), best_page + 1, best_count);

  auto doc = bench::open(file);
  measure::SnapGeometry geometry;
  const int kRuns = 5;
  const double ours = bench::time_seconds([&] {
                        for (int i = 0; i < kRuns; ++i) geometry = *measure::snap_geometry(*doc, best_page);
                      }) /
                      kRuns;
  std::printf("snap_geometry: %zu segments, %zu endpoints, truncated %d, unreadable %llu\n", geometry.segments.size(),
              geometry.endpoints.size(), geometry.truncated ? 1 : 0,
              static_cast<unsigned long long>(geometry.unreadable));
  const double startup = bench::time_peer_startup(1, {"mutool", "-v"});
  const double trace = bench::time_peer({file}, {"mutool", "trace", "-p", "{password}", "{file}",
                                                 std::to_string(best_page + 1)});
  std::printf("snap_geometry: %.1f ms (budget 100 ms)\n", ours * 1e3);
  bench::report("snap_geometry vs mutool trace (one page)", ours, trace, startup);
  return 0;
}
