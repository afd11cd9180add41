#pragma once
// Small PDFs written in tests: numbered objects with a correct
// cross-reference table, and helpers for the corpus and peer tools.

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

#include "testsupport/corpus.hpp"

namespace quillet::interpreter::testing {

// Objects 1..n in order with a cross-reference table; object 1 is the
// catalog and `trailer` is added to the trailer dictionary.
inline std::string build_pdf(const std::vector<std::string>& objects, const std::string& trailer = "",
                             const std::string& header = "%PDF-1.7") {
  std::string out = header + "\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R{}{} >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1,
                     trailer.empty() ? "" : " ", trailer, xref);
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
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [{}] /Contents {} 0 R {} >>", box, 4 + 2 * i, page_extra));
    objects.push_back(stream("", contents[i]));
  }
  return build_pdf(objects);
}

inline std::shared_ptr<const std::string> shared(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

// The corpus, its passwords and files, through the shared test support.
inline std::filesystem::path corpus_dir() { return testsupport::corpus_dir(); }
inline bool full_corpus_run() { return testsupport::full_run(); }
inline std::optional<std::string> read_file(const std::filesystem::path& path) { return testsupport::read_file(path); }

// User passwords from passwords.tsv (the owner password where the user one
// is unknown), keyed by the path relative to the corpus folder.
inline std::map<std::string, std::string> corpus_passwords() {
  std::map<std::string, std::string> out;
  for (const auto& [name, pw] : testsupport::read_passwords(corpus_dir()))
    out[name] = pw.user.empty() ? pw.owner : pw.user;
  return out;
}

// Runs a program with an argument vector (no shell), its output dropped;
// its exit code, or -1.
inline int run_program(const std::vector<std::string>& args) {
  return testsupport::run(args, {.capture_output = false, .error_output = testsupport::ErrorOutput::Discard}).exit_code;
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

// One text operator showing a string so long that the interpreter spends
// seconds inside it without looking at its cancel flag (sanitised builds
// copy MuPDF's growing glyph list at every glyph, so fewer glyphs do).
inline std::string huge_token_content() {
#if defined(__SANITIZE_ADDRESS__)
  const size_t glyphs = 40000;
#else
  const size_t glyphs = 6000000;
#endif
  return "BT /F1 12 Tf (" + std::string(glyphs, 'a') + ") Tj ET";
}

}  // namespace quillet::interpreter::testing
