// Files read and written whole: atomic saves (also killed half-way through),
// guarded reads, file stamps, path identity, and what an input file is.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/create_input.hpp"
#include "app-ui/files.hpp"
#include "files_detail.hpp"
#include "testsupport/corpus.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = quillet::ui::files;
namespace detail = quillet::ui::files::detail;
namespace ts = quillet::testsupport;
using quillet::ui::FileStamp;
using namespace std::chrono_literals;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> temporaries_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quillet-") != std::string::npos && name.ends_with(".tmp")) out.push_back(entry.path());
  }
  return out;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

mode_t current_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A one-page PDF that qpdf checks clean; `padding` comment bytes make it as
// large as a test needs.
std::string small_pdf(std::string_view note, size_t padding = 0) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto object = [&](std::string_view body) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  out += fmt::format("% {}\n", note);
  for (size_t done = 0; done < padding; done += 64) out += "%" + std::string(62, 'x') + "\n";
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  for (size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size() + 1, xref);
  return out;
}

// ---- saving ------------------------------------------------------------------------

struct SaveCase {
  const char* what;
  std::string target;  // inside the test's folder
  std::string content;
  std::function<void(const fs::path& dir)> setup;
  std::optional<files::Error> error;
  std::function<void(const fs::path& dir)> check;
};

void take_every_name(const fs::path& dir, std::string_view name) {
  const detail::TemporaryKey key = detail::peek_thread_key();
  for (int attempt = 0; attempt < files::kTemporaryNameAttempts; ++attempt) {
    ts::write_file(dir / detail::temporary_name(name, key, static_cast<uint64_t>(attempt)), "stale");
  }
}

TEST(SaveAtomically, Cases) {
  const std::string old_bytes = small_pdf("old");
  const std::string new_bytes = small_pdf("new", 4096);
  auto existing = [&](std::string name, mode_t mode) {
    return [=](const fs::path& dir) {
      ts::write_file(dir / name, old_bytes);
      ::chmod((dir / name).c_str(), mode);
    };
  };
  auto mode_is = [](std::string name, mode_t mode) {
    return [=](const fs::path& dir) { EXPECT_EQ(mode_of(dir / name), mode) << name; };
  };
  const std::vector<SaveCase> cases = {
      {"new target", "new.pdf", new_bytes, nullptr, std::nullopt, mode_is("new.pdf", 0666 & ~current_umask())},
      {"read-only target refused", "ro.pdf", new_bytes, existing("ro.pdf", 0444), files::Error::read_only(),
       mode_is("ro.pdf", 0444)},
      {"owner write bit alone counts", "group.pdf", new_bytes, existing("group.pdf", 0466), files::Error::read_only(),
       nullptr},
      {"0600 target stays 0600", "private.pdf", new_bytes, existing("private.pdf", 0600), std::nullopt,
       mode_is("private.pdf", 0600)},
      {"0664 target keeps its group write bit", "shared.pdf", new_bytes, existing("shared.pdf", 0664), std::nullopt,
       mode_is("shared.pdf", 0664)},
      {"empty content", "empty.pdf", "", existing("empty.pdf", 0644), std::nullopt, nullptr},
      {"folder as target", "folder.pdf", new_bytes,
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder.pdf");
         ts::write_file(dir / "folder.pdf" / "inside", "x");
       },
       files::Error::system(EISDIR),
       [](const fs::path& dir) { EXPECT_EQ(ts::read_bytes(dir / "folder.pdf" / "inside"), "x"); }},
      {"a name left by an earlier run is passed over", "stale.pdf", new_bytes,
       [](const fs::path& dir) {
         ts::write_file(dir / detail::temporary_name("stale.pdf", detail::peek_thread_key(), 0), "stale");
       },
       std::nullopt, nullptr},
      {"sixteen taken names", "taken.pdf", new_bytes,
       [&](const fs::path& dir) {
         existing("taken.pdf", 0644)(dir);
         take_every_name(dir, "taken.pdf");
       },
       files::Error::names_taken(), nullptr},
      {"non-UTF-8 name", "caf\xE9-\xFF.pdf", new_bytes, existing("caf\xE9-\xFF.pdf", 0640), std::nullopt,
       mode_is("caf\xE9-\xFF.pdf", 0640)},
      // Its temporary files are named after "save": taking those names
      // shows it.
      {"non-UTF-8 name uses \"save\"", "\xFF.pdf", new_bytes, [](const fs::path& dir) { take_every_name(dir, "save"); },
       files::Error::names_taken(), nullptr},
      {"a missing folder", "no/such/folder.pdf", new_bytes, nullptr, files::Error::system(ENOENT), nullptr},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir("quillet-save");
    if (c.setup) c.setup(dir.path());
    const std::vector<std::string> before = names_in(dir.path());
    const std::string target_before = ts::read_bytes(dir / c.target);

    const auto saved = files::save_atomically((dir / c.target).string(), c.content);

    if (c.error) {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error(), *c.error) << saved.error().message();
      // Nothing created, nothing left, the target as it was.
      EXPECT_EQ(names_in(dir.path()), before);
      EXPECT_EQ(ts::read_bytes(dir / c.target), target_before);
    } else {
      ASSERT_TRUE(saved.has_value()) << saved.error().message();
      EXPECT_EQ(ts::read_bytes(dir / c.target), c.content);
      EXPECT_TRUE(fs::is_regular_file(dir / c.target));
      std::vector<std::string> expected = before;
      const std::string name = fs::path(c.target).filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names_in(dir.path()), expected);
    }
    if (c.check) c.check(dir.path());
  }
}

TEST(SaveAtomically, ErrorTexts) {
  EXPECT_EQ(files::Error::read_only().message(), "the file is read-only; save a copy with Save As");
  EXPECT_EQ(files::Error::names_taken().message(), "every temporary file name tried is taken");
  EXPECT_EQ(files::Error::not_regular_file().message(), "not a regular file");
  EXPECT_EQ(files::Error::system(ENOENT).message(), "No such file or directory (os error 2)");
  EXPECT_EQ(files::Error::system(EISDIR).message(), "Is a directory (os error 21)");
}

TEST(SaveAtomically, BareNameGoesToTheCurrentFolder) {
  ts::TempDir dir("quillet-save");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const auto saved = files::save_atomically("bare.pdf", "bytes");
  fs::current_path(previous);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(ts::read_bytes(dir / "bare.pdf"), "bytes");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"bare.pdf"});
}

TEST(SaveAtomically, EveryCallStepsTheThreadKeyEvenWhenRefused) {
  ts::TempDir dir("quillet-save");
  ts::write_file(dir / "ro.pdf", "old");
  ::chmod((dir / "ro.pdf").c_str(), 0444);
  const detail::TemporaryKey before = detail::peek_thread_key();
  EXPECT_FALSE(files::save_atomically((dir / "ro.pdf").string(), "new").has_value());
  const detail::TemporaryKey after = detail::peek_thread_key();
  EXPECT_EQ(after.k0, before.k0 + 1);
  EXPECT_EQ(after.k1, before.k1);
  // Another thread has a key of its own.
  detail::TemporaryKey other;
  std::thread([&] { other = detail::peek_thread_key(); }).join();
  EXPECT_FALSE(other.k0 == after.k0 && other.k1 == after.k1);
}

TEST(SaveAtomically, TemporaryNames) {
  const detail::TemporaryKey key{1, 2};
  const std::string name = detail::temporary_name("report.pdf", key, 0);
  ASSERT_EQ(name.size(), std::string_view(".report.pdf.quillet-0123456789abcdef.tmp").size());
  EXPECT_TRUE(name.starts_with(".report.pdf.quillet-") && name.ends_with(".tmp")) << name;
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 20), name.size() - 4) << name;
  EXPECT_EQ(detail::temporary_name("report.pdf", key, 0), name);
  EXPECT_NE(detail::temporary_name("report.pdf", key, 1), name);
  EXPECT_NE(detail::temporary_name("report.pdf", {2, 2}, 0), name);

  const std::string a127(127, 'a'), a126(126, 'a');
  EXPECT_EQ(detail::shorten_name(std::string(200, 'a')), std::string(128, 'a'));
  EXPECT_EQ(detail::shorten_name(a127 + "\u00e9"), a127);              // 2 bytes would end at 129
  EXPECT_EQ(detail::shorten_name(a126 + "\u00e9b"), a126 + "\u00e9");  // exactly 128
  EXPECT_EQ(detail::shorten_name(a126 + "\u20ac" + "b"), a126);        // stops, though "b" would fit

  const std::vector<std::pair<std::string, std::string>> folders = {
      {"x.pdf", "."}, {"/x.pdf", "/"}, {"d/x.pdf", "d"}, {"/a//b/./x.pdf", "/a/b"}, {"", "."}};
  for (const auto& [path, folder] : folders) EXPECT_EQ(detail::folder_of(path), folder) << path;
  EXPECT_EQ(detail::name_for_temporary("/a/r\u00e9sum\u00e9.pdf"), "r\u00e9sum\u00e9.pdf");
  EXPECT_EQ(detail::name_for_temporary("/a/\xFF.pdf"), "save");
  EXPECT_EQ(detail::name_for_temporary("/a/.."), "save");
  EXPECT_EQ(detail::name_for_temporary("/"), "save");
}

// The write runs into RLIMIT_FSIZE in a child that ignores SIGXFSZ: the
// write fails with EFBIG, the temporary file goes, the target stays.
TEST(SaveAtomically, WritePastTheFileSizeLimit) {
  ts::TempDir dir("quillet-save");
  const fs::path target = dir / "big.pdf";
  ts::write_file(target, "old bytes");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 16384, 16384 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto saved = files::save_atomically(target.string(), std::string(1 << 20, 'x'));
    if (saved) ::_exit(100);
    ::_exit(saved.error().kind() == files::Error::Kind::System ? saved.error().code() : 101);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(ts::read_bytes(target), "old bytes");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"big.pdf"});
}

// ---- saves killed half-way ----------------------------------------------------------

// The save helper (or strace running it), its standard output on a pipe.
struct Child {
  pid_t pid = -1;  // the process started
  int out = -1;
  std::string seen;

  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      // Leak checking does not work under ptrace, and the child dies anyway.
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }

  // Everything the child printed until `text` shows up or time runs out.
  bool wait_for(std::string_view text, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (seen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p {
        out, POLLIN, 0
      };
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) return seen.find(text) != std::string::npos;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // The pid the helper reported ("R <pid>").
  pid_t helper_pid() {
    if (!wait_for("\n")) return -1;
    const size_t at = seen.find("R ");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(seen.substr(at + 2)));
  }

  // Waits for the child itself to end (strace ends once its tracee dies).
  void reap() {
    for (int i = 0; i < 1000 && pid > 0; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid)
        pid = -1;
      else
        std::this_thread::sleep_for(10ms);
    }
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
    char buffer[256];
    while (true) {
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
    }
  }
};

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool strace_works() {
  if (!ts::have_tool("strace")) return false;
  return ts::run({"strace", "-f", "-o", "/dev/null", "true"}, {.timeout_seconds = 20}).exit_code == 0;
}

// strace holds the n-th fsync for three seconds: the first is the temporary
// file's, the second the folder's.
std::vector<std::string> held_at_fsync(int n, const fs::path& content, const fs::path& target) {
  return {"strace",
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-e",
          "trace=fsync",
          "-e",
          fmt::format("inject=fsync:delay_enter=3000000:when={}", n),
          QUILLET_SAVE_CHILD,
          content.string(),
          target.string()};
}

TEST(SaveKilled, WhileTheTemporaryFileIsFlushedLeavesTheOriginal) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or can't trace here";
  ts::TempDir dir("quillet-save");
  const std::string old_bytes = small_pdf("old"), new_bytes = small_pdf("new", 1 << 16);
  const fs::path target = dir / "doc.pdf", content = dir / "content.bin";
  ts::write_file(target, old_bytes);
  ts::write_file(content, new_bytes);

  Child child(held_at_fsync(1, content, target));
  const pid_t helper = child.helper_pid();
  ASSERT_GT(helper, 0) << child.seen;
  ASSERT_TRUE(wait_until([&] {
    const auto temporaries = temporaries_in(dir.path());
    std::error_code ec;
    return temporaries.size() == 1 && fs::file_size(temporaries[0], ec) == new_bytes.size();
  }));
  std::this_thread::sleep_for(200ms);  // into the held fsync
  ::kill(helper, SIGKILL);
  child.reap();
  EXPECT_EQ(child.seen.find("D\n"), std::string::npos) << "the save ended before it was killed";
  EXPECT_TRUE(ts::read_bytes(target) == old_bytes) << "the target changed";
}

TEST(SaveKilled, WhileTheFolderIsFlushedLeavesTheWholeNewFile) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or can't trace here";
  if (!ts::have_tool("qpdf")) GTEST_SKIP() << "qpdf is missing";
  ts::TempDir dir("quillet-save");
  const std::string old_bytes = small_pdf("old"), new_bytes = small_pdf("new", 1 << 16);
  const fs::path target = dir / "doc.pdf", content = dir / "content.bin";
  ts::write_file(target, old_bytes);
  ts::write_file(content, new_bytes);

  Child child(held_at_fsync(2, content, target));
  const pid_t helper = child.helper_pid();
  ASSERT_GT(helper, 0) << child.seen;
  ASSERT_TRUE(wait_until([&] {
    std::error_code ec;
    return temporaries_in(dir.path()).empty() && fs::file_size(target, ec) == new_bytes.size();
  }));
  std::this_thread::sleep_for(200ms);
  ::kill(helper, SIGKILL);
  child.reap();
  EXPECT_EQ(child.seen.find("D\n"), std::string::npos) << "the save ended before it was killed";
  EXPECT_TRUE(ts::read_bytes(target) == new_bytes) << "the target is not the new file";
  const auto check = ts::run({"qpdf", "--check", target.string()}, {.timeout_seconds = 60});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

// Saves of the corpus's largest file, alternating two versions, each killed
// at a random moment: the target always holds one version whole.
TEST(SaveKilled, LargestCorpusFile) {
  std::optional<fs::path> largest;
  uintmax_t largest_size = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(ts::corpus_dir(), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".pdf") continue;
    if (const auto size = it->file_size(ec); !ec && size > largest_size) {
      largest = it->path();
      largest_size = size;
    }
  }
  if (!largest) GTEST_SKIP() << "no PDF in " << ts::corpus_dir();

  ts::TempDir dir("quillet-save");
  const std::string first = ts::read_bytes(*largest);
  const std::string second = first + "\n%" + std::string(8191, 's') + "\n";
  const fs::path target = dir / "doc.pdf";
  ts::write_file(target, first);

  // One save in a forked child that says when it starts; it ends on its own
  // unless `kill_after` is given. Its time from that word to its end.
  auto save_in_child = [&](const std::string& bytes,
                           std::optional<std::chrono::microseconds> kill_after) -> std::chrono::microseconds {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
      ::close(ready[0]);
      const bool said = ::write(ready[1], "R", 1) == 1;
      ::_exit(said && files::save_atomically(target.string(), bytes).has_value() ? 0 : 1);
    }
    // The clock starts once the child runs: a forked sanitizer process takes
    // longer to get going than a save lasts.
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    if (started && kill_after) {
      std::this_thread::sleep_for(*kill_after);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  };

  // How long one save takes here: the faster of two, so that the kills
  // spread over a whole save.
  const auto to_second = save_in_child(second, std::nullopt);
  const auto one_save = std::min(to_second, save_in_child(first, std::nullopt));
  ASSERT_TRUE(ts::read_bytes(target) == first) << "the calibrating saves failed";

  std::mt19937 random(12345);
  std::uniform_int_distribution<int64_t> delay(0, one_save.count());
  int kept_old = 0, took_new = 0;
  bool holds_second = false;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    save_in_child(holds_second ? first : second, std::chrono::microseconds(delay(random)));
    const std::string now = ts::read_bytes(target);
    const bool is_second = now == second;
    ASSERT_TRUE(is_second || now == first) << "the target holds " << now.size() << " bytes of neither version";
    (is_second == holds_second ? kept_old : took_new) += 1;
    holds_second = is_second;
    for (const auto& temporary : temporaries_in(dir.path())) fs::remove(temporary);
  }
  std::printf("one save %lld us; killed saves: %d kept the old file, %d left the new one\n",
              static_cast<long long>(one_save.count()), kept_old, took_new);
}

// ---- reading ----------------------------------------------------------------------

TEST(ReadWholeFile, RegularFilesOnly) {
  ts::TempDir dir("quillet-read");
  ts::write_file(dir / "doc.pdf", "%PDF-1.7 bytes");
  ts::write_file(dir / "empty.pdf", "");
  fs::create_symlink(dir / "doc.pdf", dir / "link.pdf");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::optional<std::string> bytes;
    std::optional<files::Error> error;
  };
  const std::vector<Case> cases = {
      {dir / "doc.pdf", "%PDF-1.7 bytes", std::nullopt},
      {dir / "empty.pdf", "", std::nullopt},
      {dir / "link.pdf", "%PDF-1.7 bytes", std::nullopt},
      {dir / "pipe", std::nullopt, files::Error::not_regular_file()},
      {"/dev/zero", std::nullopt, files::Error::not_regular_file()},
      {dir / "folder", std::nullopt, files::Error::system(EISDIR)},
      {dir / "missing.pdf", std::nullopt, files::Error::system(ENOENT)},
  };
  // A read that blocks (a pipe without a writer) or never ends (/dev/zero)
  // ends the test here instead of at the suite's time limit.
  ::alarm(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto start = std::chrono::steady_clock::now();
    const auto read = files::read_whole_file(c.path.string());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    if (c.bytes) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(**read, *c.bytes);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), *c.error) << read.error().message();
    }
  }
  ::alarm(0);
}

// ---- file stamps ----------------------------------------------------------------

TEST(FileStampTest, OfPath) {
  ts::TempDir dir("quillet-stamp");
  const fs::path file = dir / "doc.pdf";
  ts::write_file(file, "12345");
  // Modified one second after 1970 began: 100 ns units since 1601.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const auto stamp = FileStamp::of_path(file.string());
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->size, 5u);
  EXPECT_EQ(stamp->modified, 11'644'473'601ull * 10'000'000ull + 5);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(stamp->created, (static_cast<uint64_t>(st.st_ctim.tv_sec) + 11'644'473'600ull) * 10'000'000ull +
                                static_cast<uint64_t>(st.st_ctim.tv_nsec) / 100);

  // Links are followed; anything but a regular file has none.
  fs::create_symlink(file, dir / "link.pdf");
  EXPECT_EQ(FileStamp::of_path((dir / "link.pdf").string()), stamp);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "gone.pdf", dir / "dangling.pdf");
  for (const fs::path& none :
       {dir / "folder", dir / "pipe", dir / "missing.pdf", dir / "dangling.pdf", fs::path("/dev/null")}) {
    EXPECT_FALSE(FileStamp::of_path(none.string()).has_value()) << none;
  }

  // Rewritten in place with the old modification time put back: the change
  // time still tells.
  std::this_thread::sleep_for(50ms);
  ts::write_file(file, "54321");
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const auto rewritten = FileStamp::of_path(file.string());
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(rewritten->modified, stamp->modified);
  EXPECT_FALSE(rewritten->same(*stamp));

  // A save makes a new stamp.
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(files::save_atomically(file.string(), "54321").has_value());
  const auto saved = FileStamp::of_path(file.string());
  ASSERT_TRUE(saved.has_value());
  EXPECT_NE(*saved, *rewritten);
}

// ---- path identity -----------------------------------------------------------------

TEST(SamePath, Cases) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"d/../x.pdf", "x.pdf", true},
      {"d/../x.pdf", cwd + "/x.pdf", true},
      {"./x.pdf", "x.pdf", true},
      {"/docs/x/../a.pdf", "/docs/a.pdf", true},
      {"/docs//./a.pdf", "/docs/a.pdf", true},
      {"/docs/a.pdf/", "/docs/a.pdf", true},
      {"/../docs/a.pdf", "/docs/a.pdf", true},
      {"/docs/A.pdf", "/docs/a.pdf", false},
      {"/docs\\a.pdf", "/docs/a.pdf", false},
      {"/docs/a.pdf", "/docs/b/../../a.pdf", false},
      {"", "", true},
      {"", "x.pdf", false},
      {"x.pdf", "", false},
      {"/caf\xE9.pdf", "/x/../caf\xE9.pdf", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::same_path(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(files::same_path(c.b, c.a), c.same) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

// ---- input kinds -------------------------------------------------------------------

TEST(ClassifyInput, Cases) {
  using quillet::ui::create::InputKind;
  using namespace std::string_view_literals;
  const std::string text = "plain words\n";
  auto bmp = [](uint32_t dib) {
    std::string b = "BM" + std::string(16, '\0');
    for (int k = 0; k < 4; ++k) b[14 + k] = static_cast<char>((dib >> (8 * k)) & 0xFF);
    return b;
  };
  struct Case {
    std::string name, bytes;
    std::optional<InputKind> kind;
  };
  const std::vector<Case> cases = {
      {"a.pdf", "%PDF-1.7\n", InputKind::Pdf},
      {"a.pdf", "%PDF-", InputKind::Pdf},
      {"a.pdf", "%PDF", std::nullopt},
      {"a.pdf", std::string(1019, 'j') + "%PDF-1.4", InputKind::Pdf},
      {"a.pdf", std::string(1020, 'j') + "%PDF-1.4", std::nullopt},
      {"a.txt", std::string(1020, 'j') + "%PDF-1.4", InputKind::Text},
      {"scan.txt", std::string("\x89PNG\r\n\x1A\n", 8) + "rest", InputKind::Image},
      {"x", "\xFF\xD8", InputKind::Image},
      {"x", "\xFF", std::nullopt},
      {"x", std::string("\x89PNG\r\n\x1A", 7), std::nullopt},
      {"x", std::string("II*\0", 4), InputKind::Image},
      {"x", std::string("MM\0*", 4), InputKind::Image},
      {"x", std::string("II+\0", 4), InputKind::Image},
      {"x", std::string("MM\0+", 4), InputKind::Image},
      {"x", "GIF87a", InputKind::Image},
      {"x", "GIF89a", InputKind::Image},
      {"x", "GIF88a", std::nullopt},
      {"x", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), InputKind::Image},
      {"x", "\xFF\x4F\xFF\x51", InputKind::Image},
      {"x", bmp(40), InputKind::Image},
      {"x", bmp(124), InputKind::Image},
      {"x", bmp(64), std::nullopt},
      {"x", bmp(40).substr(0, 17), std::nullopt},
      {"README.TXT", text, InputKind::Text},
      {"notes.text", text, InputKind::Text},
      {"notes.Text", text, InputKind::Text},
      {"notes.txt.bak", text, std::nullopt},
      {"", text, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quillet::ui::create::classify_input(c.name, c.bytes), c.kind)
        << c.name << " / " << c.bytes.size() << " bytes";
  }
}

}  // namespace
