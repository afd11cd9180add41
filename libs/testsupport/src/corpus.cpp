#include "testsupport/corpus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillet::testsupport {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1) {
    parts.emplace_back(text.substr(start, at - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

bool is_pdf(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pdf";
}

}  // namespace

fs::path corpus_dir() {
  const char* v = std::getenv("QUILLET_CORPUS");
  return fs::path(v && *v ? v : "../shared/corpus");
}

bool full_run() {
  const char* v = std::getenv("QUILLET_CORPUS_FULL");
  return v && std::string_view(v) == "1";
}

std::vector<std::string> only_filter() {
  std::vector<std::string> only;
  if (const char* v = std::getenv("QUILLET_CORPUS_ONLY")) {
    for (auto& part : split(v, ',')) {
      if (!part.empty()) only.push_back(std::move(part));
    }
  }
  return only;
}

std::map<std::string, Passwords> read_passwords(const fs::path& dir) {
  std::map<std::string, Passwords> out;
  std::ifstream in(dir / "passwords.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto fields = split(line, '\t');
    fields.resize(3);
    out[fields[0]] = Passwords{fields[1], fields[2]};
  }
  return out;
}

std::optional<std::string> CorpusFile::listed_password() const {
  if (!listed) return std::nullopt;
  return password();
}

std::vector<std::string> CorpusFile::passwords_to_try() const {
  std::vector<std::string> tries;
  if (!listed) return tries;
  tries.push_back(user);
  if (!owner.empty() && owner != user) tries.push_back(owner);
  return tries;
}

std::vector<CorpusFile> corpus_files(const fs::path& dir) {
  std::vector<CorpusFile> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  const auto passwords = read_passwords(dir);
  const auto only = only_filter();
  // A folder of one's own may gather its files through links to folders.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || !is_pdf(it->path())) continue;
    CorpusFile f;
    f.path = it->path();
    // Lexically: fs::relative would resolve a link and name the file by its target.
    f.name = f.path.lexically_relative(dir).generic_string();
    if (!only.empty() &&
        std::none_of(only.begin(), only.end(), [&](const auto& o) { return f.name.find(o) != std::string::npos; })) {
      continue;
    }
    if (auto p = passwords.find(f.name); p != passwords.end()) {
      f.listed = true;
      f.user = p->second.user;
      f.owner = p->second.owner;
    }
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

std::vector<const CorpusFile*> spread_sample(const std::vector<CorpusFile>& files, size_t n) {
  std::vector<const CorpusFile*> picked;
  if (full_run() || files.size() <= n) {
    for (const auto& f : files) picked.push_back(&f);
  } else {
    for (size_t i = 0; i < n; ++i) picked.push_back(&files[i * files.size() / n]);
  }
  return picked;
}

Encryption encryption(const CorpusFile& file) {
  Encryption e;
  constexpr int kSeconds = 60;
  auto qpdf = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    args.push_back(file.path.string());
    return run(args, {.timeout_seconds = kSeconds, .error_output = ErrorOutput::Discard});
  };
  // --is-encrypted: 0 encrypted, 2 not; --requires-password: 0 the password
  // given (none: the empty one) does not open it, 3 it does.
  if (qpdf({"--is-encrypted"}).exit_code != 0) return e;
  e.encrypted = true;
  e.needs_password = qpdf({"--requires-password"}).exit_code == 0;
  std::vector<std::string> tries = file.passwords_to_try();
  if (std::find(tries.begin(), tries.end(), "") == tries.end()) tries.push_back("");
  for (const std::string& pw : tries) {
    if (qpdf({"--requires-password", "--password=" + pw}).exit_code == 3) {
      e.password = pw;
      break;
    }
  }
  if (e.password) {
    const std::string shown = qpdf({"--show-encryption", "--password=" + *e.password}).out;
    e.content_encrypted = shown.find("stream encryption method: none") == std::string::npos &&
                          shown.find("string encryption method: none") == std::string::npos;
  }
  return e;
}

std::optional<CorpusFile> file_needing_its_password(const std::vector<CorpusFile>& files) {
  for (const CorpusFile& f : files) {
    if (!f.listed || f.user.empty()) continue;
    const Encryption e = encryption(f);
    if (e.needs_password && e.password == f.user && e.content_encrypted) return f;
  }
  return std::nullopt;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string read_bytes(const fs::path& path) { return read_file(path).value_or(std::string()); }

bool write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

TempDir::TempDir(std::string_view prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // Without a folder of its own a test would write into (and remove) the
  // shared temporary folder: fail loudly instead.
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

RunResult run(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult r;
  if (args.empty()) return r;
  // Close-on-exec: programs started at the same time by other threads must
  // not hold these pipes open.
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  const bool capture_out = options.capture_output || options.error_output == ErrorOutput::Merge;
  const bool capture_err = options.error_output == ErrorOutput::Capture;
  auto close_pipes = [&] {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
  };
  if ((capture_out && pipe2(out_pipe, O_CLOEXEC) != 0) || (capture_err && pipe2(err_pipe, O_CLOEXEC) != 0)) {
    close_pipes();
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.capture_output) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  switch (options.error_output) {
    case ErrorOutput::Capture:
      posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
      break;
    case ErrorOutput::Merge:
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
      break;
    case ErrorOutput::Discard:
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      break;
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only the reading ends stay open here.
  for (int* fd : {&out_pipe[1], &err_pipe[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (spawned != 0) {
    close_pipes();
    return r;
  }
  r.started = true;

  const bool limited = options.timeout_seconds > 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  static thread_local char buf[65536];
  // With nothing to read the loop waits for the exit instead.
  const bool reading = fds[0].fd >= 0 || fds[1].fd >= 0;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int wait_ms = -1;
    if (limited) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    const int ready = wait_ms != 0 ? poll(fds, 2, wait_ms) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);
      r.timed_out = ready == 0;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        const size_t room = options.max_output - std::min(options.max_output, sinks[k]->size());
        sinks[k]->append(buf, std::min(room, static_cast<size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        fds[k].fd = -1;  // end of output (poll passes over negative descriptors)
      }
    }
  }
  close_pipes();
  int status = 0;
  if (!reading && limited) {
    // Nothing to read: poll for the exit until the deadline.
    for (;;) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        r.timed_out = true;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (WIFEXITED(status) && !r.timed_out) {
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  return r;
}

bool have_tool(std::string_view name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string_view::npos) return access(std::string(name).c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  for (const auto& dir : split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallel_for(size_t n, unsigned workers, const std::function<void(size_t)>& body) {
  if (workers == 0) workers = cores();
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < n;) body(i);
    });
  }
  for (auto& t : pool) t.join();
}

void Tally::count(const std::string& what) {
  std::lock_guard lock(mutex);
  ++counts[what];
}

void Tally::failure(const std::string& file, const std::string& what) {
  std::lock_guard lock(mutex);
  failures.push_back(file + ": " + what);
}

void Tally::note(const std::string& file, const std::string& what, const std::string& counted) {
  std::lock_guard lock(mutex);
  notes.push_back(file + ": " + what);
  ++counts[counted];
}

size_t Tally::failed_files() {
  std::set<std::string> files;
  for (const auto& f : failures) files.insert(f.substr(0, f.find(": ")));
  return files.size();
}

void Tally::print(const std::string& title) {
  std::string line = title + ":";
  for (const auto& [k, v] : counts) line += fmt::format(" {} {},", k, v);
  line += fmt::format(" failed files {}", failed_files());
  fmt::print("{}\n", line);
  for (const auto& n : notes) fmt::print("  NOTE {}\n", n);
  for (const auto& f : failures) fmt::print("  FAILED {}\n", f);
  std::fflush(stdout);
}

}  // namespace quillet::testsupport
