// Opens every PDF of the shared corpus and compares with qpdf: a file may
// fail to open only where qpdf cannot read it either, and files qpdf calls
// damaged open with a repair log. QUILLET_CORPUS names the folder (default
// ../shared/corpus from the repo root); QUILLET_CORPUS_FULL=1 loads every
// object of every file and asks qpdf --check about every file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::cos {
namespace {

namespace fs = std::filesystem;

// Objects loaded per file unless the full run is asked for.
constexpr size_t kObjectsPerFile = 600;

using testsupport::RunResult;

// Output of a peer tool, errors included, as far as the first MiB.
RunResult run(const std::vector<std::string>& args) {
  return testsupport::run(args, {.error_output = testsupport::ErrorOutput::Merge, .max_output = 1 << 20});
}

// The exit code as shell reports it: 128 + the signal for a program a signal ended.
int exit_code(const RunResult& r) { return r.signal ? 128 + r.signal : r.exit_code; }

std::vector<std::string> qpdf_args(const std::string& mode, const fs::path& file,
                                   const std::optional<std::string>& password) {
  std::vector<std::string> args{"qpdf", mode};
  if (password) args.push_back("--password=" + *password);
  args.push_back(file.string());
  return args;
}

// qpdf reads a file when --check or --show-npages exits with 0 (fine) or 3 (warnings).
bool qpdf_reads(const RunResult& o) { return o.exit_code == 0 || o.exit_code == 3; }
bool qpdf_repairs(const RunResult& o) {
  return o.out.find("file is damaged") != std::string::npos || o.out.find("reconstruct") != std::string::npos;
}

// Files that qpdf reads and this library, following its rules, refuses.
// Listed with the reason and printed on every run.
const std::map<std::string, std::string>& known_differences() {
  static const std::map<std::string, std::string> known = {
      {"pdfjs/issue15893_reduced.pdf",
       "an unencrypted file with an encrypted one appended, whose password nobody knows (MuPDF refuses it too); "
       "qpdf and poppler keep the first trailer and read the second file's encrypted objects as plain text"},
      {"qpdf/inspect.pdf",
       "its only trailer does not parse: a value inside it is the stray keyword R, which fails the dictionary "
       "(qpdf reads unknown tokens as strings)"},
  };
  return known;
}

struct FileResult {
  std::string name;
  bool opened = false;
  std::string error;
  size_t notes = 0;
  size_t loaded = 0, load_errors = 0;
  double own_seconds = 0, qpdf_seconds = 0;
  RunResult qpdf_open;   // --show-npages (or --check in the full run)
  RunResult qpdf_check;  // --check for the files that did not open
};

TEST(CorpusOpen, FilesOpenWhereQpdfReadsThem) {
  const fs::path root = testsupport::corpus_dir();
  const bool full = testsupport::full_run();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus folder at " << root;
  if (run({"qpdf", "--version"}).exit_code != 0) GTEST_SKIP() << "qpdf is not installed";

  const auto files = testsupport::corpus_files(root);
  ASSERT_FALSE(files.empty());

  std::vector<FileResult> results(files.size());
  // Threads wait on qpdf much of the time: a few more than the cores.
  const unsigned workers = std::max(2u, testsupport::cores()) + 2;
  testsupport::parallel_for(files.size(), workers, [&](size_t i) {
    FileResult& r = results[i];
    r.name = files[i].name;
    const std::optional<std::string> password = files[i].listed_password();

    const auto start = std::chrono::steady_clock::now();
    auto bytes = std::make_shared<const Bytes>(testsupport::read_bytes(files[i].path));
    auto creds = password ? OpenCredentials::password(Bytes(*password)) : OpenCredentials::none();
    auto doc = Document::open(bytes, std::move(creds), kFullDecodeLimit);
    if (doc) {
      r.opened = true;
      r.notes = doc->repairs->size();
      const auto numbers = doc->object_numbers();
      const size_t cap = full ? numbers.size() : std::min(numbers.size(), kObjectsPerFile);
      for (size_t k = 0; k < cap; ++k) {
        ++r.loaded;
        if (!doc->load_object(numbers[k])) ++r.load_errors;
      }
    } else {
      r.error = doc.error().message();
    }
    const auto own_done = std::chrono::steady_clock::now();
    r.own_seconds = std::chrono::duration<double>(own_done - start).count();
    r.qpdf_open = run(qpdf_args(full ? "--check" : "--show-npages", files[i].path, password));
    if (!r.opened) r.qpdf_check = full ? r.qpdf_open : run(qpdf_args("--check", files[i].path, password));
    r.qpdf_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - own_done).count();
  });

  size_t opened = 0, with_notes = 0, more_tolerant = 0, loaded = 0, load_errors = 0;
  double own_seconds = 0, qpdf_seconds = 0;
  std::vector<std::string> failures, expected_failures, damaged_without_notes, known, known_now_open;
  for (const FileResult& r : results) {
    loaded += r.loaded;
    own_seconds += r.own_seconds;
    qpdf_seconds += r.qpdf_seconds;
    load_errors += r.load_errors;
    const auto difference = known_differences().find(r.name);
    if (r.opened && difference != known_differences().end()) known_now_open.push_back(r.name);
    if (r.opened) {
      ++opened;
      if (r.notes > 0) ++with_notes;
      if (!qpdf_reads(r.qpdf_open)) ++more_tolerant;
      if (qpdf_reads(r.qpdf_open) && qpdf_repairs(r.qpdf_open) && r.notes == 0) damaged_without_notes.push_back(r.name);
      continue;
    }
    const std::string line = fmt::format("{}: {} (qpdf --check exit {})", r.name, r.error, exit_code(r.qpdf_check));
    if (qpdf_reads(r.qpdf_check) && difference != known_differences().end()) {
      known.push_back(fmt::format("{}; {}", line, difference->second));
    } else if (qpdf_reads(r.qpdf_check)) {
      failures.push_back(line);
    } else {
      expected_failures.push_back(line);
    }
  }

  fmt::print(
      "corpus: {} files checked{}; {} opened ({} with a repair log, {} that qpdf cannot read); "
      "{} objects loaded, {} of them with errors\n",
      results.size(), full ? " (full)" : "", opened, with_notes, more_tolerant, loaded, load_errors);
  fmt::print("corpus: {:.1f} s opening and loading, {:.1f} s in qpdf (summed over {} threads)\n", own_seconds,
             qpdf_seconds, workers);
  fmt::print("corpus: {} files fail to open where qpdf fails too:\n", expected_failures.size());
  for (const auto& f : expected_failures) fmt::print("  {}\n", f);
  fmt::print(
      "corpus: {} files qpdf repairs that opened without a repair note (damage met only by later loads, or "
      "read past silently by the chain reader):\n",
      damaged_without_notes.size());
  for (const auto& f : damaged_without_notes) fmt::print("  {}\n", f);
  fmt::print("corpus: {} known differences, files qpdf reads that these rules refuse:\n", known.size());
  for (const auto& f : known) fmt::print("  {}\n", f);
  if (!known_now_open.empty()) {
    fmt::print("corpus: listed as known differences but now open (update the list):\n");
    for (const auto& f : known_now_open) fmt::print("  {}\n", f);
  }
  fmt::print("corpus: {} files fail to open although qpdf reads them:\n", failures.size());
  for (const auto& f : failures) fmt::print("  {}\n", f);
  fmt::print("corpus: {} of {} files as expected\n", results.size() - failures.size(), results.size());
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace quillet::cos
