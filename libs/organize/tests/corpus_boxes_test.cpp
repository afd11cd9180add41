// The five boxes of every page against `pdfinfo -box`, which prints them to
// two decimals: equal within 0.01 point on every file both of us read with
// the same number of pages.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "organize/boxes.hpp"
#include "organize/pages.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

constexpr size_t kPagesPerFile = 20;  // unless QUILLET_CORPUS_FULL=1
constexpr double kTolerance = 0.01;

std::optional<cos::Document> open_document(const fs::path& path, const std::optional<std::string>& password) {
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<cos::Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  cos::Bytes given = password.value_or("");
  auto credentials = password ? cos::OpenCredentials::password(std::move(given)) : cos::OpenCredentials::none();
  auto doc = cos::Document::open(bytes, std::move(credentials), cos::kFullDecodeLimit);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

// What one run of pdfinfo -box over pages 1..last prints: the page count and
// each page's boxes in the order media, crop, bleed, trim, art (none when a
// page lacks one).
struct PdfinfoBoxes {
  int pages = 0;
  std::vector<std::array<organize::Rect, 5>> boxes;
};

std::optional<PdfinfoBoxes> pdfinfo_boxes(const fs::path& path, const std::optional<std::string>& password,
                                          size_t last) {
  std::vector<std::string> args{"pdfinfo", "-box", "-f", "1", "-l", std::to_string(last)};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.push_back(path.string());
  const auto result = testsupport::run(args, {.timeout_seconds = 60, .error_output = testsupport::ErrorOutput::Discard});
  if (result.exit_code != 0) return std::nullopt;
  PdfinfoBoxes info;
  const size_t at = result.out.find("Pages:");
  if (at == std::string::npos) return std::nullopt;
  info.pages = std::atoi(result.out.c_str() + at + 6);
  if (info.pages < 0 || static_cast<size_t>(info.pages) < last) return info;
  info.boxes.resize(last);
  std::vector<int> seen(last, 0);
  std::istringstream lines(result.out);
  std::string line;
  const char* names[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  while (std::getline(lines, line)) {
    unsigned page = 0;
    char name[16] = {};
    organize::Rect r;
    if (std::sscanf(line.c_str(), "Page %u %15[A-Za-z]: %lf %lf %lf %lf", &page, name, &r.x0, &r.y0, &r.x1, &r.y1) != 6)
      continue;
    if (page == 0 || page > last) continue;
    for (int k = 0; k < 5; ++k) {
      if (std::string_view(name) == names[k]) {
        info.boxes[page - 1][k] = r;
        seen[page - 1] |= 1 << k;
      }
    }
  }
  for (int s : seen) {
    if (s != 31) info.boxes.clear();
  }
  return info;
}

bool close(const organize::Rect& a, const organize::Rect& b) {
  return std::fabs(a.x0 - b.x0) <= kTolerance && std::fabs(a.y0 - b.y0) <= kTolerance &&
         std::fabs(a.x1 - b.x1) <= kTolerance && std::fabs(a.y1 - b.y1) <= kTolerance;
}

std::string show(const organize::Rect& r) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "[%.2f %.2f %.2f %.2f]", r.x0, r.y0, r.x1, r.y1);
  return buffer;
}

}  // namespace

TEST(CorpusBoxes, PageBoxesMatchPdfinfo) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  if (!testsupport::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const bool full = testsupport::full_run();
  const auto files = testsupport::corpus_files(dir);
  testsupport::Tally tally;

  testsupport::parallel_for(files.size(), 2 * testsupport::cores(), [&](size_t i) {
    const testsupport::CorpusFile& file = files[i];
    const std::optional<std::string> password = file.listed_password();
    std::optional<cos::Document> doc = open_document(file.path, password);
    if (!doc) {
      tally.count("files we do not open");
      return;
    }
    auto boxes = organize::boxes::page_boxes(*doc);
    if (!boxes || boxes->empty()) {
      tally.count("files without pages in their tree");
      return;
    }
    const size_t last = full ? boxes->size() : std::min(boxes->size(), kPagesPerFile);
    const auto theirs = pdfinfo_boxes(file.path, password, last);
    if (!theirs) {
      tally.count("files pdfinfo does not read");
      return;
    }
    if (static_cast<size_t>(theirs->pages) != boxes->size()) {
      // A damaged tree each of us reads its own way; boxes would be compared
      // on different pages.
      tally.note(file.name,
                 "pdfinfo counts " + std::to_string(theirs->pages) + " pages, we " + std::to_string(boxes->size()),
                 "files whose page count differs from pdfinfo's");
      return;
    }
    if (theirs->boxes.empty()) {
      tally.count("files pdfinfo gives no boxes for");
      return;
    }
    const char* names[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
    for (size_t p = 0; p < last; ++p) {
      const organize::boxes::PageBoxes& ours = (*boxes)[p];
      const organize::Rect mine[] = {ours.media, ours.crop, ours.bleed, ours.trim, ours.art};
      const auto& peer = theirs->boxes[p];
      // A media box without area is a rectangle to us; pdfinfo takes US
      // Letter in its place, and the other boxes follow from that.
      if ((ours.media.width() == 0 || ours.media.height() == 0) && close(peer[0], {0, 0, 612, 792})) {
        tally.note(file.name, "page " + std::to_string(p + 1) + " has an empty MediaBox; pdfinfo shows US Letter",
                   "files with an empty MediaBox");
        return;
      }
      for (int k = 0; k < 5; ++k) {
        tally.count("boxes compared");
        if (close(mine[k], peer[k])) continue;
        tally.failure(file.name, "page " + std::to_string(p + 1) + " " + names[k] + " " + show(mine[k]) +
                                     ", pdfinfo " + show(peer[k]));
        return;
      }
    }
    tally.count("files compared");
  });
  tally.print("page boxes against pdfinfo -box");
  EXPECT_EQ(tally.failed_files(), 0u);
}
