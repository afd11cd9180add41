#pragma once
// Small PDFs written in tests: numbered objects with a correct
// cross-reference table, and helpers for the corpus and peer tools.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace quillet::render::testing {

// Objects 1..n in order; object 1 is the catalog.
inline std::string build_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

inline std::string stream(const std::string& dict, const std::string& data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

// A document with one page per content stream (all pages `box` wide and high).
inline std::string pages_pdf(const std::vector<std::string>& contents, const std::string& page_extra = "",
                             const std::string& box = "0 0 200 200") {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) kids += fmt::format("{} 0 R ", 3 + 2 * i);
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size()));
  for (size_t i = 0; i < contents.size(); ++i) {
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [{}] /Contents {} 0 R {} >>", box,
                                  4 + 2 * i, page_extra));
    objects.push_back(stream("", contents[i]));
  }
  return build_pdf(objects);
}

inline std::shared_ptr<const std::string> shared(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

// The corpus folder: QUILLET_CORPUS, else ../shared/corpus from the repo root.
inline std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("QUILLET_CORPUS"); env && *env) return env;
  return "../shared/corpus";
}

inline bool full_corpus_run() {
  const char* env = std::getenv("QUILLET_CORPUS_FULL");
  return env && std::string(env) == "1";
}

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// User passwords from passwords.tsv (the owner password where the user one
// is unknown), keyed by the path relative to the corpus folder.
inline std::map<std::string, std::string> corpus_passwords() {
  std::map<std::string, std::string> out;
  const auto text = read_file(corpus_dir() / "passwords.tsv");
  if (!text) return out;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() < 2) continue;
    std::string pw = fields[1];
    if (pw.empty() && fields.size() > 2) pw = fields[2];
    out[fields[0]] = pw;
  }
  return out;
}

// Runs a program with an argument vector (no shell); its exit code, or -1.
inline int run_program(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A binary PPM (P6) image.
struct Ppm {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string rgb;  // width * height * 3 bytes
};

inline std::optional<Ppm> read_ppm(const std::filesystem::path& path) {
  const auto data = read_file(path);
  if (!data) return std::nullopt;
  std::istringstream in(*data);
  std::string magic;
  uint32_t w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  if (magic != "P6" || maxval != 255) return std::nullopt;
  in.get();
  Ppm ppm{w, h, {}};
  const size_t offset = static_cast<size_t>(in.tellg());
  if (data->size() < offset + static_cast<size_t>(w) * h * 3) return std::nullopt;
  ppm.rgb = data->substr(offset, static_cast<size_t>(w) * h * 3);
  return ppm;
}

}  // namespace quillet::render::testing
