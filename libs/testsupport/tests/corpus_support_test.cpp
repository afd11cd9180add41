#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>

#include "testsupport/corpus.hpp"

namespace quillet::testsupport {
namespace {

namespace fs = std::filesystem;

TEST(SupportRun, CapturesOutputsAndExitCode) {
  const auto r = run({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");

  const auto merged = run({"sh", "-c", "echo out; echo err >&2"}, {.error_output = ErrorOutput::Merge});
  EXPECT_EQ(merged.out, "out\nerr\n");
  EXPECT_EQ(merged.err, "");

  const auto capped = run({"sh", "-c", "printf 0123456789"}, {.max_output = 4});
  EXPECT_EQ(capped.out, "0123");
  EXPECT_EQ(capped.exit_code, 0);
}

TEST(SupportRun, ArgumentsReachTheProgramAsTheyAre) {
  const auto r = run({"printf", "%s|", "a b", "$(echo no)", ";"});
  EXPECT_EQ(r.out, "a b|$(echo no)|;|");
}

TEST(SupportRun, MissingProgramAndTimeLimit) {
  const auto missing = run({"quillet-no-such-program"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.exit_code, -1);
  EXPECT_FALSE(have_tool("quillet-no-such-program"));
  EXPECT_TRUE(have_tool("sh"));

  const auto start = std::chrono::steady_clock::now();
  const auto slow = run({"sleep", "30"}, {.timeout_seconds = 1});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.exit_code, -1);
  EXPECT_EQ(slow.signal, 9);

  const auto quiet = run({"sh", "-c", "echo out; exit 4"}, {.capture_output = false});
  EXPECT_EQ(quiet.exit_code, 4);
  EXPECT_EQ(quiet.out, "");
  const auto quiet_slow = run({"sleep", "30"},
                              {.timeout_seconds = 1, .capture_output = false, .error_output = ErrorOutput::Discard});
  EXPECT_TRUE(quiet_slow.timed_out);
}

TEST(SupportCorpus, FilesPasswordsAndFilter) {
  TempDir dir("quillet-corpus");
  fs::create_directories(dir / "b");
  for (const char* name : {"b/z.pdf", "a.pdf", "b/c.PDF", "notes.txt"}) ASSERT_TRUE(write_file(dir / name, "%PDF"));
  ASSERT_TRUE(write_file(dir / "passwords.tsv", "# file\tuser\towner\na.pdf\t\towner\nb/z.pdf\tu\tu\n"));

  const auto files = corpus_files(dir.path());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "a.pdf");
  EXPECT_EQ(files[0].password(), "owner");
  EXPECT_EQ(files[0].passwords_to_try(), (std::vector<std::string>{"", "owner"}));
  EXPECT_EQ(files[1].name, "b/c.PDF");
  EXPECT_FALSE(files[1].listed_password());
  EXPECT_TRUE(files[1].passwords_to_try().empty());
  EXPECT_EQ(files[2].listed_password(), "u");
  EXPECT_EQ(files[2].passwords_to_try(), std::vector<std::string>{"u"});

  setenv("QUILLET_CORPUS_ONLY", "zz,/z", 1);
  const auto only = corpus_files(dir.path());
  unsetenv("QUILLET_CORPUS_ONLY");
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].name, "b/z.pdf");
}

TEST(SupportThreads, EveryIndexOnce) {
  std::vector<std::atomic<int>> seen(1000);
  parallel_for(seen.size(), 3, [&](size_t i) { ++seen[i]; });
  for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
  parallel_for(0, 0, [](size_t) { FAIL(); });
}

TEST(SupportTempDir, RemovedWithItsContents) {
  fs::path kept;
  {
    TempDir dir;
    kept = dir.path();
    ASSERT_TRUE(fs::is_directory(kept));
    ASSERT_TRUE(write_file(dir / "f", "x"));
  }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace quillet::testsupport
