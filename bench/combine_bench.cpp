// Combining corpus files into one document, written in full, next to
// `qpdf --empty --pages <files> -- out.pdf` on the same files.
//   build/release/bench/combine_bench [folder] [count]   (count: 100)
// QUILLET_BENCH_OUT=<file> keeps our combined document, to compare runs.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common.hpp"
#include "cos/writer.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"

using namespace quillet;

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const size_t wanted = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 100;
  std::vector<bench::PdfFile> files;
  std::vector<cos::Document> docs;
  for (auto& file : bench::load_pdfs(folder)) {
    if (files.size() == wanted) break;
    if (file.password) continue;
    auto doc = bench::open(file);
    if (!doc) continue;
    auto count = organize::page_count(*doc);
    if (!count || *count == 0) continue;
    // qpdf must be able to take the same file, or the comparison is unfair.
    const std::string probe =
        (std::filesystem::temp_directory_path() / ("quillet-combine-probe-" + std::to_string(getpid()) + ".pdf"))
            .string();
    const int status = bench::run_quiet({"qpdf", "--empty", "--pages", file.path, "--", probe});
    std::filesystem::remove(probe);
    if (status != 0 && status != 3) continue;
    files.push_back(std::move(file));
    docs.push_back(std::move(*doc));
  }
  if (files.empty()) {
    std::printf("no usable PDF files in %s\n", folder.c_str());
    return 1;
  }
  size_t written = 0;
  std::string kept;
  const double ours = bench::time_seconds([&] {
    // Opened again inside the timing: qpdf reads its files too.
    docs.clear();
    for (const auto& f : files) docs.push_back(std::move(*bench::open(f)));
    std::vector<organize::import::CombineSource> sources;
    for (size_t i = 0; i < docs.size(); ++i) sources.push_back({files[i].relative, &docs[i], i, std::nullopt});
    auto combined = organize::import::combine_documents(sources, false);
    if (!combined) {
      std::printf("combine failed: %s\n", combined.error().message().c_str());
      std::exit(1);
    }
    auto bytes = combined->document.save(cos::SaveOptions{});
    if (!bytes) {
      std::printf("save failed: %s\n", bytes.error().message().c_str());
      std::exit(1);
    }
    written = bytes->size();
    kept = std::move(*bytes);
  });
  if (const char* keep = std::getenv("QUILLET_BENCH_OUT")) {
    std::FILE* f = std::fopen(keep, "wb");
    if (f) {
      std::fwrite(kept.data(), 1, kept.size(), f);
      std::fclose(f);
    }
  }

  const std::string out =
      (std::filesystem::temp_directory_path() / ("quillet-combine-bench-" + std::to_string(getpid()) + ".pdf")).string();
  std::vector<std::string> argv_qpdf = {"qpdf", "--empty", "--pages"};
  for (const auto& f : files) argv_qpdf.push_back(f.path);
  argv_qpdf.push_back("--");
  argv_qpdf.push_back(out);
  const double peer = bench::time_seconds([&] { bench::run_quiet(argv_qpdf); });
  const auto peer_size = std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0;
  std::filesystem::remove(out);
  std::printf("combine %zu files (read from memory): ours %.3f s, %zu bytes; qpdf %.3f s, %llu bytes; ratio %.2fx"
              " (goal: no slower)\n",
              files.size(), ours, written, peer, static_cast<unsigned long long>(peer_size), ours / peer);
  return 0;
}
