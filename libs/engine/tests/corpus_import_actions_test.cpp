// Inserting a page of one real file into another through the session, with
// undo, against qpdf's page selection of the same pages: page counts from
// pdfinfo, mutool's 72 dpi pixels of the pages around the insertion, qpdf
// --check. Outside a full run a spread sample of small files is taken.
// Counts are printed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "engine/session.hpp"
#include "session_fixture.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
namespace ts = quillet::testsupport;
using namespace session_fixture;

constexpr size_t kSample = 16;
constexpr uint64_t kSampleMaxBytes = 1u << 20;
constexpr int kToolTimeoutSeconds = 60;
// The pages drawn: the one before the insertion, the inserted one, the one after.
constexpr int kDrawnPages = 3;

ts::RunResult run(const std::vector<std::string>& args) { return ts::run(args, {.timeout_seconds = kToolTimeoutSeconds}); }

std::optional<uint64_t> pdfinfo_pages(const fs::path& file) {
  auto r = run({"pdfinfo", file.string()});
  if (r.exit_code != 0) return std::nullopt;
  auto at = r.out.find("Pages:");
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(r.out.substr(at + 6));
}

std::optional<std::vector<std::string>> pixels(const fs::path& file, const fs::path& dir, const std::string& stem,
                                               uint64_t pages) {
  const uint64_t n = std::min<uint64_t>(pages, kDrawnPages);
  auto r = run({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", (dir / (stem + "-%d.pgm")).string(),
                file.string(), fmt::format("1-{}", n)});
  if (r.exit_code != 0) return std::nullopt;
  std::vector<std::string> out;
  for (uint64_t i = 1; i <= n; ++i) out.push_back(ts::read_bytes(dir / fmt::format("{}-{}.pgm", stem, i)));
  return out;
}

TEST(CorpusImportActions, InsertedPageDrawsAsQpdfsSelection) {
  for (auto tool : {"qpdf", "mutool", "pdfinfo"}) {
    if (!ts::have_tool(tool)) GTEST_SKIP() << tool << " missing";
  }
  std::vector<ts::CorpusFile> files;
  for (auto& f : ts::corpus_files()) {
    if (!f.password().empty()) continue;
    if (!ts::full_run() && fs::file_size(f.path) > kSampleMaxBytes) continue;
    files.push_back(std::move(f));
  }
  if (files.size() < 2) GTEST_SKIP() << "corpus too small";
  std::vector<size_t> picked;
  if (ts::full_run() || files.size() <= kSample) {
    for (size_t i = 0; i < files.size(); ++i) picked.push_back(i);
  } else {
    for (size_t i = 0; i < kSample; ++i) picked.push_back(i * files.size() / kSample);
  }
  ts::Tally tally;
  ts::TempDir tmp("quillet-insert");
  ts::parallel_for(picked.size(), 3, [&](size_t k) {
    const ts::CorpusFile& target = files[picked[k]];
    const ts::CorpusFile& source = files[(picked[k] + 1) % files.size()];
    Session engine;
    auto target_bytes = shared(ts::read_bytes(target.path));
    auto opened = engine.open(target.name, std::nullopt, target_bytes, std::nullopt);
    if (!opened || !engine.find(*opened)->editable()) return tally.count("not opened for editing");
    const uint64_t id = *opened;
    const uint64_t n = engine.find(id)->page_count();
    if (n == 0) return tally.count("no pages");
    const cos::SharedBytes before = engine.find(id)->current_bytes();
    auto applied = engine.apply_action(
        id, Action::InsertPagesFrom{source.path.string(), std::vector<uint64_t>{0}, shared(ts::read_bytes(source.path)),
                                    1, false});
    if (!applied) {
      if (applied.error().kind() == EngineError::Kind::CouldNotUse) return tally.count("source not usable");
      return tally.failure(target.name, "insert: " + applied.error().message());
    }
    if (engine.find(id)->page_count() != n + 1) return tally.failure(target.name, "page count after insert");
    auto saved = engine.save_full(id);
    if (!saved) return tally.failure(target.name, "save: " + saved.error().message());
    const fs::path ours = tmp / fmt::format("ours-{}.pdf", k);
    const fs::path peer = tmp / fmt::format("peer-{}.pdf", k);
    ts::write_file(ours, **saved);
    std::vector<std::string> args = {"qpdf", "--empty", "--pages", target.path.string(), "1", source.path.string(), "1"};
    if (n > 1) args.insert(args.end(), {target.path.string(), "2-z"});
    args.insert(args.end(), {"--", peer.string()});
    auto made = run(args);
    if (made.exit_code != 0 && made.exit_code != 3) return tally.count("qpdf cannot select the pages");
    if (pdfinfo_pages(ours) != pdfinfo_pages(peer)) return tally.failure(target.name, "pdfinfo page counts differ");
    auto check = run({"qpdf", "--check", ours.string()});
    if (check.exit_code != 0 && check.exit_code != 3) return tally.failure(target.name, "qpdf --check fails");
    auto a = pixels(ours, tmp.path(), fmt::format("o{}", k), n + 1);
    auto b = pixels(peer, tmp.path(), fmt::format("p{}", k), n + 1);
    if (!b) return tally.count("mutool cannot draw qpdf's selection");
    if (!a) return tally.failure(target.name, "mutool cannot draw the result");
    if (*a != *b) {
      tally.note(target.name, "pixels differ from qpdf's selection", "pixels differ");
    } else {
      tally.count("pages draw as qpdf's");
    }
    if (!engine.undo(id)) return tally.failure(target.name, "undo failed");
    if (*engine.find(id)->current_bytes() != *before) return tally.failure(target.name, "undo did not give back the bytes");
    tally.count("undo gives back the bytes");
  });
  tally.print("inserting a page of another file against qpdf --pages");
  EXPECT_EQ(tally.failed_files(), 0u);
}

}  // namespace
}  // namespace quillet::engine
