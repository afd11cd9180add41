// Over the corpus: the snapping geometry of every page read (a sample by
// default) within its budgets, with the truncated and unreadable pages
// counted; the page count agrees with qpdf's, a page past the end is
// refused, and where we find painted paths `mutool trace` draws some too.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cos/document.hpp"
#include "measure/measurements.hpp"
#include "measure/snap.hpp"
#include "pages/pages.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::measure {
namespace {

namespace fs = std::filesystem;
namespace ts = quillet::testsupport;

constexpr size_t kSampleFiles = 160;
constexpr size_t kSamplePages = 6;
constexpr uint64_t kSampleMaxBytes = 2u << 20;
// Pages compared with mutool trace (the first page of the first files).
constexpr size_t kTracedPages = 40;
constexpr int kToolTimeoutSeconds = 120;

std::vector<const ts::CorpusFile*> sample(const std::vector<ts::CorpusFile>& files) {
  if (ts::full_run()) {
    std::vector<const ts::CorpusFile*> all;
    for (const auto& f : files) all.push_back(&f);
    return all;
  }
  std::vector<const ts::CorpusFile*> small;
  for (const auto& f : files) {
    std::error_code ec;
    if (fs::file_size(f.path, ec) <= kSampleMaxBytes) small.push_back(&f);
  }
  if (small.size() <= kSampleFiles) return small;
  std::vector<const ts::CorpusFile*> picked;
  for (size_t i = 0; i < kSampleFiles; ++i) picked.push_back(small[i * small.size() / kSampleFiles]);
  return picked;
}

std::optional<cos::Document> open_file(const ts::CorpusFile& f) {
  auto bytes = std::make_shared<const cos::Bytes>(ts::read_bytes(f.path));
  std::vector<std::optional<std::string>> tries;
  const auto passwords = f.passwords_to_try();
  if (passwords.empty()) tries.push_back(std::nullopt);
  for (const std::string& p : passwords) tries.push_back(p);
  for (const auto& password : tries) {
    cos::Bytes given = password.value_or("");
    auto credentials = password ? cos::OpenCredentials::password(std::move(given)) : cos::OpenCredentials::none();
    if (auto doc = cos::Document::open(bytes, std::move(credentials), cos::kFullDecodeLimit)) return std::move(*doc);
  }
  return std::nullopt;
}

std::optional<size_t> qpdf_pages(const ts::CorpusFile& f) {
  std::vector<std::string> args{"qpdf", "--show-npages"};
  if (!f.password().empty()) args.push_back("--password=" + f.password());
  args.push_back(f.path.string());
  ts::RunOptions options;
  options.timeout_seconds = kToolTimeoutSeconds;
  options.error_output = ts::ErrorOutput::Discard;
  const ts::RunResult r = ts::run(args, options);
  if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
  try {
    return static_cast<size_t>(std::stoul(r.out));
  } catch (...) {
    return std::nullopt;
  }
}

// Whether mutool trace fills or strokes a path on the page (from 1).
std::optional<bool> mutool_paints_paths(const ts::CorpusFile& f, size_t page) {
  std::vector<std::string> args{"mutool", "trace"};
  if (!f.password().empty()) args.insert(args.end(), {"-p", f.password()});
  args.insert(args.end(), {f.path.string(), std::to_string(page)});
  ts::RunOptions options;
  options.timeout_seconds = kToolTimeoutSeconds;
  options.error_output = ts::ErrorOutput::Discard;
  const ts::RunResult r = ts::run(args, options);
  if (r.exit_code != 0) return std::nullopt;
  return r.out.find("<fill_path") != std::string::npos || r.out.find("<stroke_path") != std::string::npos;
}

TEST(CorpusSnap, EveryPageWithinItsBudgets) {
  if (!fs::is_directory(ts::corpus_dir())) GTEST_SKIP() << "corpus folder not found (set QUILLET_CORPUS)";
  if (!ts::have_tool("qpdf") || !ts::have_tool("mutool")) GTEST_SKIP() << "qpdf or mutool missing";
  const auto all = ts::corpus_files();
  const auto files = sample(all);
  ts::Tally tally;
  // Printed also when nothing was cut short or unreadable.
  for (const char* figure : {"pages truncated", "pages with unreadable content", "unreadable content streams"}) {
    tally.counts[figure] = 0;
  }
  ts::parallel_for(files.size(), 0, [&](size_t i) {
    const ts::CorpusFile& f = *files[i];
    auto doc = open_file(f);
    if (!doc) {
      tally.count("files that do not open here");
      return;
    }
    const size_t count = pages::page_list(*doc).size();
    if (const auto theirs = qpdf_pages(f); theirs && *theirs != count) {
      tally.note(f.name, fmt::format("{} pages here, {} in qpdf", count, *theirs), "files whose page count differs");
    }
    const size_t read = ts::full_run() ? count : std::min(count, kSamplePages);
    for (size_t p = 0; p < read; ++p) {
      auto g = snap_geometry(*doc, p);
      if (!g) return tally.failure(f.name, fmt::format("page {}: {}", p + 1, g.error().to_text()));
      std::lock_guard lock(tally.mutex);
      tally.counts["pages read"]++;
      tally.counts["segments"] += g->segments.size();
      tally.counts["endpoints"] += g->endpoints.size();
      if (g->truncated) tally.counts["pages truncated"]++;
      if (g->unreadable > 0) tally.counts["pages with unreadable content"]++;
      tally.counts["unreadable content streams"] += g->unreadable;
      // The budgets are checked before each operation, so a closing stroke
      // may add its one line past them.
      if (g->segments.size() > kMaxSnapSegments || g->endpoints.size() + g->midpoints.size() > kMaxSnapPoints + 3) {
        tally.failures.push_back(fmt::format("{}: page {} holds more than the budgets allow", f.name, p + 1));
      }
    }
    if (auto past = snap_geometry(*doc, count); past || past.error().to_text() != kNoPageMessage) {
      tally.failure(f.name, "a page past the end is not refused");
    }
    tally.count("files read");
    // Where we find painted paths on the first page, so does mutool (hidden
    // optional content aside, which we do not tell apart).
    if (i < kTracedPages && count > 0) {
      auto g = snap_geometry(*doc, 0);
      const auto theirs = mutool_paints_paths(f, 1);
      if (g && theirs) {
        tally.count("first pages traced");
        if (!g->segments.empty() && !*theirs) {
          tally.note(f.name, "we find painted paths, mutool trace paints none", "first pages that differ");
        }
      }
    }
  });
  tally.print(fmt::format("snapping geometry of corpus pages ({} of {} files{})", files.size(), all.size(),
                          ts::full_run() ? ", full run" : ", sampled"));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["pages read"], 0u);
}

}  // namespace
}  // namespace quillet::measure
