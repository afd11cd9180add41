#pragma once
// What the corpus tests share: where the corpus is and which of its files to
// take, the passwords that open them, running peer tools (no shell, under a
// time limit), a temporary folder and a pool of threads over the files.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testsupport {

// ---- the corpus ---------------------------------------------------------------

// QUILLET_CORPUS, else ../shared/corpus (tests run from the repo root).
std::filesystem::path corpus_dir();

// QUILLET_CORPUS_FULL=1: every file, every page, every object.
bool full_run();

// The parts of QUILLET_CORPUS_ONLY=a,b (empty when it is not set): only files
// whose names contain one of them are taken, for looking into particular files.
std::vector<std::string> only_filter();

// A line of passwords.tsv: file, user password, owner password (either may
// be empty: an empty user password opens the file; an empty owner one is not
// known).
struct Passwords {
  std::string user;
  std::string owner;
};

// passwords.tsv in `dir`, keyed by the path relative to it ('/'-separated).
std::map<std::string, Passwords> read_passwords(const std::filesystem::path& dir);

struct CorpusFile {
  std::filesystem::path path;
  std::string name;     // relative to the corpus folder, '/'-separated
  bool listed = false;  // has a line in passwords.tsv
  std::string user, owner;

  // What opens it: the user password, else the owner's ("" when not listed).
  const std::string& password() const { return user.empty() ? owner : user; }
  // password() for a listed file, none for the others.
  std::optional<std::string> listed_password() const;
  // Passwords to try in order: none for a file not listed; else the user
  // password, then the owner's when it is known and differs.
  std::vector<std::string> passwords_to_try() const;
};

// The .pdf files below `dir`, sorted by name, with their passwords; only
// those QUILLET_CORPUS_ONLY names when it is set.
std::vector<CorpusFile> corpus_files(const std::filesystem::path& dir = corpus_dir());

// Every file on a full run or when there are at most n; else n of them spread
// evenly over the list, so a quick run still meets every producer's files.
std::vector<const CorpusFile*> spread_sample(const std::vector<CorpusFile>& files, size_t n);

// ---- what a file is --------------------------------------------------------------

// A file's encryption as qpdf reads it (never guessed from the file's name):
// tests that need encrypted files pick them with this, and a folder without
// passwords.tsv still tells which of its files it cannot open.
struct Encryption {
  bool encrypted = false;
  // What opens it: the first listed password qpdf accepts, else the empty
  // one; none when it is encrypted with a password not known here.
  std::optional<std::string> password;
  // The empty password does not open it.
  bool needs_password = false;
  // Its strings and streams are encrypted too (some files encrypt only their
  // attachments, and a reader shows their pages without a password).
  bool content_encrypted = false;
};

// Runs qpdf (a few times for an encrypted file); not encrypted when qpdf
// cannot tell.
Encryption encryption(const CorpusFile& file);

// The first of `files` (in their order) that opens only with its user
// password, a listed one that is not empty, and whose content that password
// decrypts; none when the folder has no such file.
std::optional<CorpusFile> file_needing_its_password(const std::vector<CorpusFile>& files = corpus_files());

// ---- files --------------------------------------------------------------------

std::optional<std::string> read_file(const std::filesystem::path& path);
// The bytes of a file, empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);
bool write_file(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder under the system's temporary folder, removed with everything
// in it when this goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "quillet-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// ---- running peer tools ---------------------------------------------------------

enum class ErrorOutput {
  Capture,  // into RunResult::err
  Merge,    // into RunResult::out, with standard output
  Discard,
};

struct RunOptions {
  int timeout_seconds = 0;     // 0: no limit; past it the program is killed
  bool capture_output = true;  // false: standard output goes to /dev/null (timing peers)
  ErrorOutput error_output = ErrorOutput::Capture;
  size_t max_output = static_cast<size_t>(-1);  // bytes kept of each output; the rest is read and dropped
};

struct RunResult {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;  // when it exited by itself; -1 when it could not start, was killed or ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;
  std::string err;
};

// Runs args[0] (looked up on PATH) with the argument vector as it is, no
// shell; standard input is /dev/null.
RunResult run(const std::vector<std::string>& args, const RunOptions& options = {});

// Whether an executable of that name is on PATH.
bool have_tool(std::string_view name);

// ---- threads ------------------------------------------------------------------

// The hardware threads, at least 1.
unsigned cores();

// body(i) for every i below n, spread over `workers` threads (0: cores()).
void parallel_for(size_t n, unsigned workers, const std::function<void(size_t)>& body);

// Thread-safe tallies of a corpus test: counts by kind, notes (printed, not
// failures) and failures, printed at the end.
struct Tally {
  std::mutex mutex;
  std::map<std::string, size_t> counts;
  std::vector<std::string> failures;
  std::vector<std::string> notes;
  void count(const std::string& what);
  void failure(const std::string& file, const std::string& what);
  void note(const std::string& file, const std::string& what, const std::string& counted = "noted");
  // How many files have at least one failure.
  size_t failed_files();
  void print(const std::string& title);
};

}  // namespace quillet::testsupport
