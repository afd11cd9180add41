// Page operations on corpus files that open with pages (a spread sample; all
// of them on a full run), written by the cos writer and checked with peer
// tools: pdfinfo's page count and rotation, qpdf --check no worse than for
// the source, and for the first files of those the
// pixels of mutool draw against the peer making the same pages (qpdf
// --rotate, qpdf --pages).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "organize/boxes.hpp"
#include "organize/pages.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

// qpdf --check exits 0 when clean, 3 with warnings and 2 with errors; any
// other answer (it could not run, or crashed) is worse still.
int qpdf_check_severity(int exit_code) {
  switch (exit_code) {
    case 0:
      return 0;
    case 3:
      return 1;
    case 2:
      return 2;
    default:
      return 3;
  }
}

// Files taken, and of them those whose pages are also drawn and compared,
// unless QUILLET_CORPUS_FULL=1.
constexpr size_t kSampleFiles = 160;
constexpr size_t kDrawnFiles = 40;

std::optional<cos::Document> open_document(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<cos::Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

testsupport::RunResult tool(std::vector<std::string> args) {
  return testsupport::run(args, {.timeout_seconds = 120, .error_output = testsupport::ErrorOutput::Discard});
}

std::optional<int> pdfinfo_pages(const fs::path& path) {
  const auto result = tool({"pdfinfo", path.string()});
  if (result.exit_code != 0) return std::nullopt;
  const size_t at = result.out.find("\nPages:");
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(result.out.c_str() + at + 7);
}

std::optional<int> pdfinfo_rotation(const fs::path& path, int page) {
  const auto result = tool({"pdfinfo", "-f", std::to_string(page), "-l", std::to_string(page), path.string()});
  const std::string key = "Page " + std::string(page < 10 ? "   " : page < 100 ? "  " : page < 1000 ? " " : "") +
                          std::to_string(page) + " rot:";
  const size_t at = result.out.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(result.out.c_str() + at + key.size());
}

// A page drawn at 72 dpi, as PNM bytes; empty when mutool fails.
std::string draw(const fs::path& pdf, int page, const fs::path& out) {
  const auto result = tool({"mutool", "draw", "-q", "-r", "72", "-o", out.string(), pdf.string(), std::to_string(page)});
  if (result.exit_code != 0) return {};
  return testsupport::read_bytes(out);
}

struct Operation {
  std::string name;
  int min_pages;
  std::function<organize::Result<void>(cos::Document&, uint64_t)> apply;
  std::function<int(int)> expected_pages;
  // Our page that is drawn, and the peer command making the same page
  // (qpdf arguments after the source), with the page of its output.
  int our_page;
  std::function<std::vector<std::string>(int)> peer;
  int peer_page;
};

}  // namespace

TEST(CorpusPages, OperationsMatchPeerTools) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  for (const char* name : {"qpdf", "pdfinfo", "mutool"}) {
    if (!testsupport::have_tool(name)) GTEST_SKIP() << name << " is not installed";
  }
  const bool full = testsupport::full_run();
  const auto all_files = testsupport::corpus_files(dir);
  const auto files = testsupport::spread_sample(all_files, kSampleFiles);

  const std::vector<Operation> operations = {
      {"rotate +90", 1, [](cos::Document& d, uint64_t) { return organize::rotate_pages(d, std::vector<uint64_t>{0}, 90); },
       [](int n) { return n; }, 1, [](int) { return std::vector<std::string>{"--rotate=+90:1"}; }, 1},
      {"rotate -90", 1, [](cos::Document& d, uint64_t) { return organize::rotate_pages(d, std::vector<uint64_t>{0}, -90); },
       [](int n) { return n; }, 1, [](int) { return std::vector<std::string>{"--rotate=-90:1"}; }, 1},
      {"delete middle", 2,
       [](cos::Document& d, uint64_t n) { return organize::delete_pages(d, std::vector<uint64_t>{n / 2}); },
       [](int n) { return n - 1; }, 1, [](int) { return std::vector<std::string>{}; }, 1},
      {"move last to front", 2,
       [](cos::Document& d, uint64_t n) { return organize::move_pages(d, std::vector<uint64_t>{n - 1}, 0); },
       [](int n) { return n; }, 1, [](int n) { return std::vector<std::string>{"--pages", ".", std::to_string(n), "--"}; },
       1},
      {"reverse", 2,
       [](cos::Document& d, uint64_t n) {
         std::vector<uint64_t> all(n);
         for (uint64_t i = 0; i < n; ++i) all[i] = i;
         return organize::reverse_pages(d, all);
       },
       [](int n) { return n; }, 1, [](int n) { return std::vector<std::string>{"--pages", ".", std::to_string(n), "--"}; },
       1},
      {"insert blank", 1,
       [](cos::Document& d, uint64_t n) -> organize::Result<void> {
         auto added = organize::insert_blank_page(d, n, 612, 792);
         if (!added) return organize::fail(added.error());
         return {};
       },
       [](int n) { return n + 1; }, 0, {}, 0},
      {"crop", 1,
       [](cos::Document& d, uint64_t) -> organize::Result<void> {
         // A whole-point rectangle a tenth inside the media box.
         auto boxes = organize::boxes::page_boxes(d);
         if (!boxes) return organize::fail(boxes.error());
         const organize::Rect m = boxes->front().media;
         const organize::Rect r{std::ceil(m.x0 + m.width() / 10), std::ceil(m.y0 + m.height() / 10),
                                std::floor(m.x1 - m.width() / 10), std::floor(m.y1 - m.height() / 10)};
         if (r.width() < 1 || r.height() < 1) return {};
         organize::boxes::BoxChange change{organize::boxes::BoxChange::Rect{r.x0, r.y0, r.x1, r.y1}};
         return organize::boxes::set_page_boxes(d, std::vector<uint64_t>{0}, organize::boxes::PageBox::CropBox, change);
       },
       [](int n) { return n; }, 0, {}, 0},
  };

  testsupport::Tally tally;
  std::atomic<size_t> drawn_files = 0;
  testsupport::parallel_for(files.size(), 2 * testsupport::cores(), [&](size_t i) {
    const testsupport::CorpusFile& file = *files[i];
    std::optional<cos::Document> source = open_document(file.path);
    if (!source || source->security) {
      tally.count("files skipped (not opened without a password, or encrypted)");
      return;
    }
    auto count = organize::page_count(*source);
    if (!count || *count == 0) {
      tally.count("files skipped (no pages in their tree)");
      return;
    }
    const std::optional<int> peer_count = pdfinfo_pages(file.path);
    if (!peer_count || static_cast<uint64_t>(*peer_count) != *count) {
      tally.count("files skipped (pdfinfo counts other pages)");
      return;
    }
    const int source_check = tool({"qpdf", "--check", file.path.string()}).exit_code;
    const bool drawn = full || drawn_files++ < kDrawnFiles;
    testsupport::TempDir temp("organize-corpus");
    const int n = static_cast<int>(*count);

    for (size_t o = 0; o < operations.size(); ++o) {
      const Operation& op = operations[o];
      if (n < op.min_pages) continue;
      cos::Document doc = source->clone();
      auto applied = op.apply(doc, *count);
      if (!applied) {
        tally.failure(file.name, op.name + ": " + applied.error().message());
        continue;
      }
      auto bytes = doc.save_full(cos::SaveOptions{});
      if (!bytes) {
        tally.failure(file.name, op.name + ": not written: " + bytes.error().message());
        continue;
      }
      const fs::path out = temp / ("op" + std::to_string(o) + ".pdf");
      testsupport::write_file(out, *bytes);
      const std::optional<int> pages = pdfinfo_pages(out);
      if (pages != op.expected_pages(n)) {
        tally.failure(file.name, op.name + ": pdfinfo counts " + (pages ? std::to_string(*pages) : "nothing") +
                                     " pages, expected " + std::to_string(op.expected_pages(n)));
        continue;
      }
      if (op.name == "rotate +90" || op.name == "rotate -90") {
        const auto before = pdfinfo_rotation(file.path, 1);
        const auto after = pdfinfo_rotation(out, 1);
        const int turn = op.name == "rotate +90" ? 90 : 270;
        if (!before || !after || *after != (*before + turn) % 360) {
          tally.failure(file.name, op.name + ": pdfinfo rotation " + (after ? std::to_string(*after) : "none"));
          continue;
        }
      }
      const int check = tool({"qpdf", "--check", out.string()}).exit_code;
      if (check != 0 && qpdf_check_severity(check) > qpdf_check_severity(source_check)) {
        tally.failure(file.name, op.name + ": qpdf --check exits " + std::to_string(check) + ", for the source " +
                                     std::to_string(source_check));
        continue;
      }
      tally.count(op.name + ": checked");
      if (!drawn || !op.peer) continue;
      // The peer's output of the same page, drawn beside ours.
      const fs::path peer = temp / ("peer" + std::to_string(o) + ".pdf");
      std::vector<std::string> args{"qpdf", file.path.string()};
      for (std::string& a : op.peer(n)) args.push_back(std::move(a));
      args.push_back(peer.string());
      const int made = tool(args).exit_code;
      if (made != 0 && made != 3) {
        tally.count(op.name + ": peer could not make the pages");
        continue;
      }
      int our_page = op.our_page;
      int peer_page = op.peer_page;
      if (op.name == "delete middle") {
        // Our page n/2 + 1 is the source's n/2 + 2.
        if (n < 3) continue;
        our_page = n / 2 + 1;
        peer_page = n / 2 + 2;
      }
      const std::string ours = draw(out, our_page, temp / ("ours" + std::to_string(o) + ".pnm"));
      const std::string theirs = draw(op.name == "delete middle" ? file.path : peer, peer_page,
                                      temp / ("theirs" + std::to_string(o) + ".pnm"));
      if (ours.empty() || theirs.empty()) {
        tally.count(op.name + ": not drawn by mutool");
        continue;
      }
      if (ours != theirs) {
        tally.failure(file.name, op.name + ": page " + std::to_string(our_page) + " draws differently");
        continue;
      }
      tally.count(op.name + ": pixels equal");
    }
  });
  tally.print("page operations against pdfinfo, qpdf and mutool");
  EXPECT_EQ(tally.failed_files(), 0u);
}
