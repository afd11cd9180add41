#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>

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

TEST(SupportCorpus, LinkedFoldersAreWalkedAndNamedThroughTheLink) {
  TempDir elsewhere("quillet-corpus");
  fs::create_directories(elsewhere / "kept");
  ASSERT_TRUE(write_file(elsewhere / "kept/x.pdf", "%PDF"));
  TempDir dir("quillet-corpus");
  fs::create_directory_symlink(elsewhere / "kept", dir / "linked");
  ASSERT_TRUE(write_file(dir / "passwords.tsv", "linked/x.pdf\tu\t\n"));
  const auto files = corpus_files(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "linked/x.pdf");
  EXPECT_EQ(files[0].listed_password(), "u");
}

// A page of text with its cross-reference table, for qpdf to encrypt.
std::string plain_pdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
      "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream",
  };
  std::string pdf = "%PDF-1.7\n";
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", pdf.size());
    xref += row;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t at = pdf.size();
  return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

TEST(SupportCorpus, EncryptionAsQpdfReadsIt) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir("quillet-corpus");
  ASSERT_TRUE(write_file(dir / "plain.pdf", plain_pdf()));
  const std::string plain = (dir / "plain.pdf").string();
  auto encrypt = [&](const std::string& name, const std::string& user, const std::string& owner) {
    ASSERT_EQ(run({"qpdf", "--encrypt", user, owner, "256", "--", plain, (dir / name).string()}).exit_code, 0) << name;
  };
  encrypt("empty-user.pdf", "", "o");
  encrypt("listed.pdf", "u", "o");
  encrypt("unknown.pdf", "secret", "secret");
  ASSERT_TRUE(write_file(dir / "passwords.tsv", "listed.pdf\tu\to\n"));
  std::map<std::string, Encryption> seen;
  const auto files = corpus_files(dir.path());
  for (const CorpusFile& f : files) seen[f.name] = encryption(f);

  EXPECT_FALSE(seen["plain.pdf"].encrypted);
  EXPECT_FALSE(seen["plain.pdf"].password);
  EXPECT_TRUE(seen["empty-user.pdf"].encrypted);
  EXPECT_FALSE(seen["empty-user.pdf"].needs_password);
  EXPECT_EQ(seen["empty-user.pdf"].password, "");
  EXPECT_TRUE(seen["empty-user.pdf"].content_encrypted);
  EXPECT_TRUE(seen["listed.pdf"].needs_password);
  EXPECT_EQ(seen["listed.pdf"].password, "u");
  EXPECT_TRUE(seen["unknown.pdf"].encrypted);
  EXPECT_TRUE(seen["unknown.pdf"].needs_password);
  EXPECT_FALSE(seen["unknown.pdf"].password);

  const auto needing = file_needing_its_password(files);
  ASSERT_TRUE(needing);
  EXPECT_EQ(needing->name, "listed.pdf");
  EXPECT_FALSE(file_needing_its_password({files[0]}));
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
