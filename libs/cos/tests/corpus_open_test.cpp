// Opens every PDF of the shared corpus and compares with qpdf: a file may
// fail to open only where qpdf cannot read it either, and files qpdf calls
// damaged open with a repair log. QUILLET_CORPUS names the folder (default
// ../shared/corpus from the repo root); QUILLET_CORPUS_FULL=1 loads every
// object of every file and asks qpdf --check about every file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "cos/document.hpp"

extern char** environ;

namespace quillet::cos {
namespace {

namespace fs = std::filesystem;

// Objects loaded per file unless the full run is asked for.
constexpr size_t kObjectsPerFile = 600;

struct Outcome {
  int exit_code = -1;  // -1: could not run
  std::string output;  // stdout and stderr together
};

// Runs a program with an argument vector (no shell) and collects its output.
Outcome run(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  Outcome out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    if (out.output.size() < (1 << 20)) out.output.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return {};
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

std::vector<std::string> qpdf_args(const std::string& mode, const fs::path& file, const std::optional<std::string>& password) {
  std::vector<std::string> args{"qpdf", mode};
  if (password) args.push_back("--password=" + *password);
  args.push_back(file.string());
  return args;
}

// qpdf reads a file when --check or --show-npages exits with 0 (fine) or 3 (warnings).
bool qpdf_reads(const Outcome& o) { return o.exit_code == 0 || o.exit_code == 3; }
bool qpdf_repairs(const Outcome& o) {
  return o.output.find("file is damaged") != std::string::npos ||
         o.output.find("reconstruct") != std::string::npos;
}

std::map<std::string, std::string> read_passwords(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    cols.resize(3);
    // The user password, or the owner one when only that is known.
    out[cols[0]] = !cols[1].empty() ? cols[1] : cols[2];
  }
  return out;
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
  Outcome qpdf_open;   // --show-npages (or --check in the full run)
  Outcome qpdf_check;  // --check for the files that did not open
};

TEST(CorpusOpen, FilesOpenWhereQpdfReadsThem) {
  const char* env = std::getenv("QUILLET_CORPUS");
  const fs::path root = env && *env ? fs::path(env) : fs::path("../shared/corpus");
  const bool full = std::getenv("QUILLET_CORPUS_FULL") && std::string(std::getenv("QUILLET_CORPUS_FULL")) == "1";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus folder at " << root;
  if (run({"qpdf", "--version"}).exit_code != 0) GTEST_SKIP() << "qpdf is not installed";

  const auto passwords = read_passwords(root / "passwords.tsv");
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && ext == ".pdf") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  std::vector<FileResult> results(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      FileResult& r = results[i];
      r.name = fs::relative(files[i], root).generic_string();
      std::optional<std::string> password;
      if (auto it = passwords.find(r.name); it != passwords.end()) password = it->second;

      const auto start = std::chrono::steady_clock::now();
      std::ifstream in(files[i], std::ios::binary);
      auto bytes = std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
      r.qpdf_open = run(qpdf_args(full ? "--check" : "--show-npages", files[i], password));
      if (!r.opened) r.qpdf_check = full ? r.qpdf_open : run(qpdf_args("--check", files[i], password));
      r.qpdf_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - own_done).count();
    }
  };
  // Threads wait on qpdf much of the time: a few more than the cores.
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency()) + 2;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();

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
    const std::string line = fmt::format("{}: {} (qpdf --check exit {})", r.name, r.error, r.qpdf_check.exit_code);
    if (qpdf_reads(r.qpdf_check) && difference != known_differences().end()) {
      known.push_back(fmt::format("{}; {}", line, difference->second));
    } else if (qpdf_reads(r.qpdf_check)) {
      failures.push_back(line);
    } else {
      expected_failures.push_back(line);
    }
  }

  fmt::print("corpus: {} files checked{}; {} opened ({} with a repair log, {} that qpdf cannot read); "
             "{} objects loaded, {} of them with errors\n",
             results.size(), full ? " (full)" : "", opened, with_notes, more_tolerant, loaded, load_errors);
  fmt::print("corpus: {:.1f} s opening and loading, {:.1f} s in qpdf (summed over {} threads)\n", own_seconds,
             qpdf_seconds, workers);
  fmt::print("corpus: {} files fail to open where qpdf fails too:\n", expected_failures.size());
  for (const auto& f : expected_failures) fmt::print("  {}\n", f);
  fmt::print("corpus: {} files qpdf repairs that opened without a repair note (damage met only by later loads, or "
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
