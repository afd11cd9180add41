#include "common.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quillet::bench {

namespace fs = std::filesystem;

std::string folder_from(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!a.starts_with("--")) return fs::absolute(a).string();
  }
  if (const char* env = std::getenv("QUILLET_CORPUS"); env && *env) return fs::absolute(env).string();
  return fs::absolute("../shared/corpus").string();
}

std::vector<PdfFile> load_pdfs(const std::string& folder) {
  std::map<std::string, std::pair<std::string, std::string>> passwords;
  if (std::ifstream tsv(fs::path(folder) / "passwords.tsv"); tsv) {
    std::string line;
    while (std::getline(tsv, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cols;
      std::stringstream ss(line);
      std::string col;
      while (std::getline(ss, col, '\t')) cols.push_back(col);
      cols.resize(3);
      passwords[cols[0]] = {cols[1], cols[2]};
    }
  }
  std::vector<PdfFile> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".pdf") continue;
    PdfFile f;
    f.path = it->path().string();
    f.relative = fs::relative(it->path(), folder).string();
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    f.bytes = std::make_shared<const std::string>(std::move(bytes));
    if (auto p = passwords.find(f.relative); p != passwords.end()) {
      f.password = !p->second.first.empty() ? p->second.first : p->second.second;
    }
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const PdfFile& a, const PdfFile& b) { return a.path < b.path; });
  return files;
}

cos::Result<cos::Document> open(const PdfFile& file) {
  auto creds = file.password ? cos::OpenCredentials::password(cos::Bytes(*file.password)) : cos::OpenCredentials::none();
  return cos::Document::open(file.bytes, std::move(creds), cos::kFullDecodeLimit);
}

int run_quiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::string substitute(std::string s, const PdfFile& f) {
  auto replace = [&](const std::string& key, const std::string& value) {
    for (size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), value);
  };
  replace("{file}", f.path);
  replace("{password}", f.password.value_or(""));
  return s;
}
}  // namespace

double time_peer(const std::vector<PdfFile>& files, const std::vector<std::string>& argv_template) {
  return time_seconds([&] {
    for (const auto& f : files) {
      std::vector<std::string> argv;
      for (const auto& a : argv_template) argv.push_back(substitute(a, f));
      run_quiet(argv);
    }
  });
}

double time_peer_startup(size_t count, const std::vector<std::string>& argv) {
  return time_seconds([&] {
    for (size_t i = 0; i < count; ++i) run_quiet(argv);
  });
}

void report(const std::string& label, double ours, double peer, double peer_startup) {
  double peer_work = std::max(peer - peer_startup, 1e-9);
  std::printf("%-40s ours %8.3f s | peer %8.3f s (%8.3f s without process start-up) | peer/ours %.2fx (%.2fx)\n",
              label.c_str(), ours, peer, peer_work, peer / std::max(ours, 1e-9), peer_work / std::max(ours, 1e-9));
  std::fflush(stdout);
}

}  // namespace quillet::bench

namespace quillet::bench {

namespace {
class CapturingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Keyed by the registered name, without "/iterations:N" and the like.
      std::string name = r.benchmark_name();
      name = name.substr(0, name.find('/'));
      if (r.iterations > 0) seconds[name] = r.real_accumulated_time / double(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

std::map<std::string, double> run_benchmarks(int argc, char** argv) {
  // Only flags go to the benchmark library; a bare argument names the folder.
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).starts_with("--")) args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  CapturingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.seconds;
}

}  // namespace quillet::bench
