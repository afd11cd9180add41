#include "common.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "testsupport/corpus.hpp"

namespace quillet::bench {

namespace fs = std::filesystem;

std::string folder_from(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!a.starts_with("--")) return fs::absolute(a).string();
  }
  return fs::absolute(testsupport::corpus_dir()).string();
}

std::vector<PdfFile> load_pdfs(const std::string& folder) {
  std::vector<PdfFile> files;
  for (const auto& c : testsupport::corpus_files(folder)) {
    PdfFile f;
    f.path = c.path.string();
    f.relative = c.name;
    f.bytes = std::make_shared<const std::string>(testsupport::read_bytes(c.path));
    f.password = c.listed_password();
    files.push_back(std::move(f));
  }
  return files;
}

cos::Result<cos::Document> open(const PdfFile& file) {
  auto creds = file.password ? cos::OpenCredentials::password(cos::Bytes(*file.password))
                             : cos::OpenCredentials::none();
  return cos::Document::open(file.bytes, std::move(creds), cos::kFullDecodeLimit);
}

int run_quiet(const std::vector<std::string>& argv) {
  return testsupport::run(argv, {.capture_output = false, .error_output = testsupport::ErrorOutput::Discard}).exit_code;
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
