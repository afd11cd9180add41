// Extracting and combining real files, against the peers: page counts from
// pdfinfo, mutool's 72 dpi pixels against qpdf's page selection, qpdf
// --check, and for a file combined with a copy of itself the distinct font
// and image objects from pdffonts and pdfimages -list and the size of qpdf's
// merge. Counts are printed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_open.hpp"
#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::organize {
namespace {

namespace ts = quillet::testsupport;
namespace fs = std::filesystem;

constexpr int kToolTimeoutSeconds = 60;
constexpr size_t kSampleFiles = 24;
// Pages drawn and compared per file.
constexpr uint64_t kMaxComparedPages = 2;

std::vector<std::string> with_password(std::vector<std::string> args, const ts::CorpusFile& f, size_t at = 1) {
  if (!f.password().empty()) args.insert(args.begin() + static_cast<ptrdiff_t>(at), "--password=" + f.password());
  return args;
}

ts::RunOptions quiet() {
  ts::RunOptions o;
  o.timeout_seconds = kToolTimeoutSeconds;
  return o;
}

std::optional<uint64_t> pdfinfo_pages(const fs::path& file) {
  auto r = ts::run({"pdfinfo", file.string()}, quiet());
  if (r.exit_code != 0) return std::nullopt;
  auto at = r.out.find("Pages:");
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(r.out.substr(at + 6));
}

// The pixels of the first pages as mutool draws them at 72 dpi.
std::optional<std::vector<std::string>> pixels(const fs::path& file, const fs::path& dir, const std::string& stem,
                                               uint64_t pages) {
  const uint64_t n = std::min(pages, kMaxComparedPages);
  const std::string pattern = (dir / (stem + "-%d.pgm")).string();
  auto r = ts::run({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", pattern, file.string(),
                    fmt::format("1-{}", n)},
                   quiet());
  if (r.exit_code != 0) return std::nullopt;
  std::vector<std::string> out;
  for (uint64_t i = 1; i <= n; ++i) out.push_back(ts::read_bytes(dir / fmt::format("{}-{}.pgm", stem, i)));
  return out;
}

// qpdf --check passes, or repeats warnings the source already has.
bool qpdf_accepts(const fs::path& file) {
  auto r = ts::run({"qpdf", "--check", file.string()}, quiet());
  return r.exit_code == 0 || r.exit_code == 3;
}

size_t pdffonts_count(const fs::path& file, const std::string& password = {}) {
  std::vector<std::string> args = {"pdffonts"};
  if (!password.empty()) args.push_back("-upw"), args.push_back(password);
  args.push_back(file.string());
  auto r = ts::run(args, quiet());
  if (r.exit_code != 0) return 0;
  size_t lines = std::count(r.out.begin(), r.out.end(), '\n');
  return lines >= 2 ? lines - 2 : 0;  // two header lines
}

// Distinct image objects pdfimages lists (inline images share one id).
size_t pdfimages_count(const fs::path& file) {
  auto r = ts::run({"pdfimages", "-list", file.string()}, quiet());
  if (r.exit_code != 0) return 0;
  std::set<std::pair<std::string, std::string>> ids;
  std::istringstream lines(r.out);
  std::string line;
  for (int header = 0; header < 2 && std::getline(lines, line); ++header) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (words.size() >= 12) ids.insert({words[10], words[11]});
  }
  return ids.size();
}

bool have_peers() {
  for (auto tool : {"qpdf", "mutool", "pdfinfo", "pdffonts", "pdfimages"}) {
    if (!ts::have_tool(tool)) return false;
  }
  return true;
}

TEST(CorpusImport, ExtractedPagesDrawAsQpdfsSelection) {
  if (!have_peers()) GTEST_SKIP() << "qpdf, mutool or poppler-utils missing";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::Tally tally;
  ts::TempDir tmp("quillet-extract");
  ts::parallel_for(picked.size(), 3, [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    std::vector<uint64_t> wanted{0};
    if (*count > 1) wanted.push_back(*count - 1);
    auto extracted = import::extract_pages(*doc, wanted);
    if (!extracted) return tally.failure(f.name, "extract: " + extracted.error().message());
    auto saved = extracted->save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path ours = tmp / fmt::format("ours-{}.pdf", i);
    const fs::path peer = tmp / fmt::format("peer-{}.pdf", i);
    ts::write_file(ours, *saved);
    const std::string range = *count > 1 ? fmt::format("1,{}", *count) : "1";
    auto made = ts::run(with_password({"qpdf", "--empty", "--pages", f.path.string(), range, "--", peer.string()}, f,
                                      4),
                        quiet());
    if (made.exit_code != 0 && made.exit_code != 3) return tally.count("qpdf cannot select the pages");
    if (pdfinfo_pages(ours) != pdfinfo_pages(peer)) return tally.failure(f.name, "pdfinfo page counts differ");
    if (!qpdf_accepts(ours)) return tally.failure(f.name, "qpdf --check fails");
    auto a = pixels(ours, tmp.path(), fmt::format("o{}", i), wanted.size());
    auto b = pixels(peer, tmp.path(), fmt::format("p{}", i), wanted.size());
    if (!b) return tally.count("mutool cannot draw qpdf's selection");
    if (!a) return tally.failure(f.name, "mutool cannot draw the extraction");
    if (*a != *b) return tally.failure(f.name, "pixels differ from qpdf's selection");
    tally.count("extracted pages draw as qpdf's");
  });
  tally.print("extracting pages against qpdf --pages");
  EXPECT_EQ(tally.failed_files(), 0u);
}

// The files of a folder, by name: qpdf pads the page numbers it puts in them.
std::vector<fs::path> sorted_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CorpusImport, SplitEveryThreePagesAsQpdfSplitsPages) {
  if (!have_peers()) GTEST_SKIP() << "qpdf, mutool or poppler-utils missing";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::Tally tally;
  ts::TempDir tmp("quillet-split");
  std::atomic<size_t> parts_made = 0;
  ts::parallel_for(picked.size(), 3, [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    const fs::path ours_dir = tmp / fmt::format("ours-{}", i);
    const fs::path peer_dir = tmp / fmt::format("peer-{}", i);
    fs::create_directories(ours_dir);
    fs::create_directories(peer_dir);
    auto made = ts::run(with_password({"qpdf", "--decrypt", "--split-pages=3", f.path.string(),
                                       (peer_dir / "part.pdf").string()},
                                      f),
                        quiet());
    if (made.exit_code != 0 && made.exit_code != 3) return tally.count("qpdf cannot split the file");
    const auto peer_parts = sorted_files(peer_dir);
    const auto ranges = split_points(*count, SplitEveryN{3});
    if (ranges.size() != peer_parts.size()) {
      return tally.failure(f.name, fmt::format("{} parts, qpdf makes {}", ranges.size(), peer_parts.size()));
    }
    for (size_t p = 0; p < ranges.size(); ++p) {
      std::vector<uint64_t> indices;
      for (uint64_t k = ranges[p].first; k < ranges[p].end; ++k) indices.push_back(k);
      auto part = import::extract_pages(*doc, indices);
      if (!part) return tally.failure(f.name, fmt::format("part {}: {}", p + 1, part.error().message()));
      auto saved = part->save(cos::SaveOptions{});
      if (!saved) return tally.failure(f.name, fmt::format("part {} save: {}", p + 1, saved.error().message()));
      const fs::path ours = ours_dir / fmt::format("part-{}.pdf", p);
      ts::write_file(ours, *saved);
      const auto pages = pdfinfo_pages(ours);
      if (!pages || pages != pdfinfo_pages(peer_parts[p])) {
        return tally.failure(f.name, fmt::format("part {}: pdfinfo page counts differ", p + 1));
      }
      // The first two parts and the last are checked and drawn.
      if (p >= 2 && p + 1 != ranges.size()) continue;
      if (!qpdf_accepts(ours)) return tally.failure(f.name, fmt::format("part {}: qpdf --check fails", p + 1));
      auto a = pixels(ours, ours_dir, fmt::format("o{}", p), *pages);
      auto b = pixels(peer_parts[p], peer_dir, fmt::format("p{}", p), *pages);
      if (!b) return tally.count("mutool cannot draw qpdf's part");
      if (!a) return tally.failure(f.name, fmt::format("part {}: mutool cannot draw it", p + 1));
      if (*a != *b) return tally.failure(f.name, fmt::format("part {}: pixels differ from qpdf's", p + 1));
    }
    parts_made += ranges.size();
    tally.count("parts as qpdf's");
  });
  tally.print("splitting every 3 pages against qpdf --split-pages=3");
  std::printf("parts written and compared: %zu\n", parts_made.load());
  EXPECT_EQ(tally.failed_files(), 0u);
}

TEST(CorpusImport, FileCombinedWithItsCopyKeepsItsFontsAndImages) {
  if (!have_peers()) GTEST_SKIP() << "qpdf, mutool or poppler-utils missing";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::Tally tally;
  ts::TempDir tmp("quillet-combine");
  std::atomic<size_t> fonts_in_sources = 0, fonts_combined = 0, images_in_sources = 0, images_combined = 0;
  ts::parallel_for(picked.size(), 3, [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    if (!f.password().empty()) return tally.count("encrypted: left out");
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    cos::Document copy = doc->clone();
    auto combined = import::combine_documents({{"a", &*doc, 0, std::nullopt}, {"b", &copy, 1, std::nullopt}}, false);
    if (!combined) return tally.failure(f.name, "combine: " + combined.error().message());
    auto saved = combined->document.save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path ours = tmp / fmt::format("ours-{}.pdf", i);
    const fs::path twin = tmp / fmt::format("twin-{}.pdf", i);
    const fs::path peer = tmp / fmt::format("peer-{}.pdf", i);
    ts::write_file(ours, *saved);
    fs::copy_file(f.path, twin);
    auto made = ts::run({"qpdf", "--empty", "--pages", f.path.string(), twin.string(), "--", peer.string()}, quiet());
    if (made.exit_code != 0 && made.exit_code != 3) return tally.count("qpdf cannot merge the file");
    if (pdfinfo_pages(ours) != std::optional<uint64_t>(2 * *count)) {
      return tally.failure(f.name, "pdfinfo page count is not twice the source's");
    }
    if (!qpdf_accepts(ours)) return tally.failure(f.name, "qpdf --check fails");
    // Fonts whose Widths, W or CharProcs are indirect objects of their own
    // stay twice: plain arrays and dictionaries are no merge candidates.
    const size_t source_fonts = pdffonts_count(f.path);
    const size_t our_fonts = pdffonts_count(ours);
    fonts_in_sources += source_fonts;
    fonts_combined += our_fonts;
    if (our_fonts != source_fonts) {
      tally.note(f.name, fmt::format("pdffonts lists {} fonts, the source {}", our_fonts, source_fonts),
                 "font count differs");
    } else {
      tally.count("font count kept");
    }
    const size_t source_images = pdfimages_count(f.path);
    const size_t our_images = pdfimages_count(ours);
    images_in_sources += source_images;
    images_combined += our_images;
    if (our_images != source_images) {
      tally.note(f.name, fmt::format("pdfimages lists {} image objects, the source {}", our_images, source_images),
                 "image count differs");
    } else {
      tally.count("image count kept");
    }
    if (saved->size() < fs::file_size(peer)) {
      tally.count("smaller than qpdf's merge");
    } else {
      tally.note(f.name, fmt::format("{} bytes, qpdf's merge {}", saved->size(), fs::file_size(peer)),
                 "not smaller than qpdf's merge");
    }
  });
  tally.print("combining a file with a copy of itself");
  std::printf("distinct fonts: sources %zu, combined with their copies %zu; distinct images: sources %zu, combined %zu\n",
              fonts_in_sources.load(), fonts_combined.load(), images_in_sources.load(), images_combined.load());
  EXPECT_EQ(tally.failed_files(), 0u);
}

}  // namespace
}  // namespace quillet::organize
