// Over corpus files with links: removing every link through the session's
// apply path leaves MuPDF no link to find in the saved file, a second removal
// is refused without a step, and undo gives back the bytes as opened.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include "engine/session.hpp"
#include "session_fixture.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
namespace ts = quillet::testsupport;
using session_fixture::state_of;

// Files with links taken in a sample run, and in a full one.
constexpr size_t kSampleFiles = 3;
constexpr size_t kFullFiles = 25;
constexpr uint64_t kMaxBytes = 8u << 20;

fs::path mutool_script() { return fs::current_path() / "libs" / "annot" / "tests" / "mutool_links.js"; }

// The number of links MuPDF lists in the bytes; none when mutool fails.
std::optional<size_t> mutool_link_count(const std::string& bytes, const std::optional<std::string>& password) {
  ts::TempDir dir("quillet-links");
  const fs::path file = dir / "removed.pdf";
  ts::write_file(file, bytes);
  std::vector<std::string> args{"mutool", "run", mutool_script().string(), file.string()};
  if (password) args.push_back(*password);
  ts::RunOptions options;
  options.timeout_seconds = 120;
  options.error_output = ts::ErrorOutput::Discard;
  const ts::RunResult r = ts::run(args, options);
  if (r.exit_code != 0) return std::nullopt;
  return static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
}

TEST(CorpusLinkActions, RemoveAllLinksAndUndo) {
  if (!ts::have_tool("mutool")) GTEST_SKIP() << "mutool is needed";
  const auto all = ts::corpus_files();
  if (all.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();

  // Files whose bytes name /Link.
  std::vector<const ts::CorpusFile*> candidates;
  for (const auto& f : all) {
    std::error_code ec;
    if (fs::file_size(f.path, ec) > kMaxBytes || ec) continue;
    const std::string bytes = ts::read_bytes(f.path);
    if (bytes.find("/Link") == std::string::npos) continue;
    candidates.push_back(&f);
  }
  const size_t wanted = ts::full_run() ? kFullFiles : kSampleFiles;
  // Spread over the corpus in name order; some open read-only or list no link.
  std::vector<const ts::CorpusFile*> picked;
  const size_t stride = std::max<size_t>(1, candidates.size() / (wanted * 4));
  for (size_t i = 0; i < candidates.size() && picked.size() < wanted * 4; i += stride) picked.push_back(candidates[i]);

  size_t done = 0, removed_links = 0;
  for (const ts::CorpusFile* each : picked) {
    if (done == wanted) break;
    const ts::CorpusFile& file = *each;
    Session engine;
    const auto password = file.listed_password();
    auto opened = engine.open(file.name, std::nullopt, std::make_shared<const cos::Bytes>(ts::read_bytes(file.path)),
                              password ? std::optional<std::string_view>(*password) : std::nullopt);
    if (!opened) continue;
    const uint64_t id = *opened;
    SessionState& state = state_of(engine, id);
    if (!state.editable) continue;
    const size_t listed = engine.find(id)->links()->size();
    if (listed == 0) continue;
    SCOPED_TRACE(file.name);
    const cos::SharedBytes before = state.current_bytes;

    auto applied = engine.apply_action(id, Action::RemoveAllLinks{});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_TRUE(engine.find(id)->links()->empty());
    const auto saved = engine.save_full(id);
    ASSERT_TRUE(saved);
    const auto left = mutool_link_count(std::string((*saved)->begin(), (*saved)->end()), password);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, 0u);

    const size_t steps = state_of(engine, id).editable->undo.size();
    auto again = engine.apply_action(id, Action::RemoveAllLinks{});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "there are no links to remove");
    EXPECT_EQ(state_of(engine, id).editable->undo.size(), steps);

    ASSERT_TRUE(engine.undo(id));
    EXPECT_TRUE(*state_of(engine, id).current_bytes == *before);
    EXPECT_EQ(engine.find(id)->links()->size(), listed);
    std::cout << fmt::format("{}: {} links removed, MuPDF finds {} after\n", file.name, listed, *left);
    removed_links += listed;
    ++done;
  }
  std::cout << fmt::format("{} files, {} links removed and restored\n", done, removed_links);
  EXPECT_GT(done, 0u);
}

}  // namespace
}  // namespace quillet::engine
