#pragma once
// Shared pieces of the benchmarks: the PDF files of a folder with their
// passwords, timing of peer commands, and a side-by-side report.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cos/document.hpp"

namespace quillet::bench {

struct PdfFile {
  std::string path;      // absolute
  std::string relative;  // to the folder, as passwords.tsv names it
  cos::SharedBytes bytes;
  std::optional<std::string> password;
};

// The folder from the first argument, else QUILLET_CORPUS, else ../shared/corpus.
std::string folder_from(int argc, char** argv);
// Every *.pdf below the folder (sorted), read into memory, with passwords from
// the folder's passwords.tsv (user password, else owner password).
std::vector<PdfFile> load_pdfs(const std::string& folder);
// Opens with the file's password and the full decode limit.
cos::Result<cos::Document> open(const PdfFile& file);

// Runs a command (argv, no shell) with output discarded; returns its exit status.
int run_quiet(const std::vector<std::string>& argv);
// Seconds spent running the command once per file; {file} in an argument is
// replaced by the file's path (and {password} by its password or "").
double time_peer(const std::vector<PdfFile>& files, const std::vector<std::string>& argv_template);
// Seconds spent starting the peer with a trivial command, once per file:
// the share of the peer's time that is process start-up.
double time_peer_startup(size_t count, const std::vector<std::string>& argv);

template <class F>
double time_seconds(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Prints "label: ours X s, peer Y s (Z s without start-up), ratio ..." lines.
void report(const std::string& label, double ours, double peer, double peer_startup);

}  // namespace quillet::bench

#include <benchmark/benchmark.h>

namespace quillet::bench {

// Runs the registered benchmarks and returns each one's real time per
// iteration in seconds, by name.
std::map<std::string, double> run_benchmarks(int argc, char** argv);

}  // namespace quillet::bench
