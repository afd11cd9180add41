// Page text of the corpus folder compared with pdftotext -raw: word-level F1
// over bags of whitespace-separated words per page, aggregated over the
// folder's files (a spread sample of them, every one with
// QUILLET_CORPUS_FULL=1). Also: the corpus's two-column page reads column by
// column.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>

#include "pdf_fixture.hpp"
#include "testsupport/corpus.hpp"
#include "text/text_device.hpp"
#include "textutil/utf8.hpp"

using namespace quillet::interpreter;
using namespace quillet::text;
using namespace quillet::interpreter::testing;
namespace fs = std::filesystem;

namespace {

// Pages per file unless QUILLET_CORPUS_FULL=1.
constexpr int kPagesPerFile = 3;

// Word F1 the first pages of the sampled files are held to. The shared
// corpus's sample gives 0.977: most of its files are parsers' regression
// files with a few words each, where one word read differently weighs much;
// its sample-files/ folder alone reaches 0.98.
constexpr double kSampleF1 = 0.97;
// Every page of every file: a floor against regressions. In sample-files/
// all files but one reach about 0.998; the whole of GeoTopo-komprimiert.pdf
// (most of its words formulas) stays near 0.95, because pdftotext prints
// TeX's symbol fonts by their byte codes (≠ as "6=", ↦ as "7→", ′ as "0", ∥
// as "k", △ as "4", control characters for ■ and the braces) and splits
// stacked symbols (≅, long arrows, ∉) into separate words.
constexpr double kFullF1 = 0.955;

// A damaged page could keep the peer busy for ever: it gets a minute.
constexpr int kPeerTimeoutSeconds = 60;

// Standard output of a program that ran to its end and succeeded.
std::optional<std::string> capture(const std::vector<std::string>& args) {
  auto r = quillet::testsupport::run(
      args, {.timeout_seconds = kPeerTimeoutSeconds, .error_output = quillet::testsupport::ErrorOutput::Discard});
  if (r.exit_code != 0) return std::nullopt;
  return std::move(r.out);
}

// pdftotext writes the ligature characters U+FB00..U+FB06 as their letters;
// the page text keeps the character the font maps the glyph to. Both are
// the same words.
std::string expand_ligatures(const std::string& text) {
  static const char* const kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // U+FB00..U+FB06 are EF AC 80..86 in UTF-8.
    if (i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xAC' &&
        static_cast<unsigned char>(text[i + 2]) >= 0x80 && static_cast<unsigned char>(text[i + 2]) <= 0x86) {
      out += kLetters[static_cast<unsigned char>(text[i + 2]) - 0x80];
      i += 2;
    } else if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
               static_cast<unsigned char>(text[i + 2]) >= 0xAA && static_cast<unsigned char>(text[i + 2]) <= 0xAE) {
      // Embedding controls around right-to-left words separate words.
      out.push_back(' ');
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// pdftotext -raw writes right-to-left words in drawing order, wrapped in
// embedding controls; the page text reads them in logical order. A word with
// a right-to-left letter is compared in a form that both orders share: the
// smaller of its characters forwards and backwards, without the controls.
std::string canonical_word(const std::string& word) {
  std::u32string chars;
  bool rtl = false;
  for (size_t i = 0; i < word.size();) {
    auto b = static_cast<unsigned char>(word[i]);
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = len == 1 ? b : (b & (0x7F >> len));
    for (size_t k = 1; k < len && i + k < word.size(); ++k) c = (c << 6) | (word[i + k] & 0x3F);
    i += len;
    if (c >= 0x202A && c <= 0x202E) continue;
    rtl = rtl || (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
    chars.push_back(c);
  }
  if (rtl) {
    std::u32string back(chars.rbegin(), chars.rend());
    chars = std::min(chars, back);
  }
  std::string out;
  for (char32_t c : chars) quillet::textutil::append_utf8(out, c);
  return out;
}

std::vector<std::string> words(const std::string& raw) {
  const std::string text = expand_ligatures(raw);
  std::vector<std::string> out;
  size_t i = 0;
  auto space = [](unsigned char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
  };
  while (i < text.size()) {
    while (i < text.size() && space(static_cast<unsigned char>(text[i]))) ++i;
    size_t s = i;
    while (i < text.size() && !space(static_cast<unsigned char>(text[i]))) ++i;
    if (i > s) {
      std::string w = canonical_word(text.substr(s, i - s));
      if (!w.empty()) out.push_back(std::move(w));
    }
  }
  return out;
}

struct Score {
  uint64_t ours = 0, theirs = 0, common = 0;
  void add(const Score& o) {
    ours += o.ours;
    theirs += o.theirs;
    common += o.common;
  }
  double f1() const {
    if (ours + theirs == 0) return 1;
    return 2.0 * double(common) / double(ours + theirs);
  }
};

Score compare_words(const std::string& ours, const std::string& theirs) {
  std::unordered_map<std::string, int64_t> bag;
  Score s;
  for (auto& w : words(theirs)) {
    ++bag[w];
    ++s.theirs;
  }
  for (auto& w : words(ours)) {
    ++s.ours;
    auto it = bag.find(w);
    if (it != bag.end() && it->second > 0) {
      --it->second;
      ++s.common;
    }
  }
  return s;
}

// Files compared outside QUILLET_CORPUS_FULL=1: spread evenly over the
// whole folder, the same ones on every run.
constexpr size_t kSampleFiles = 96;

std::vector<quillet::testsupport::CorpusFile> files_to_compare(bool full) {
  auto files = quillet::testsupport::corpus_files();
  if (full || files.size() <= kSampleFiles) return files;
  std::vector<quillet::testsupport::CorpusFile> sample;
  for (size_t i = 0; i < kSampleFiles; ++i) sample.push_back(files[i * files.size() / kSampleFiles]);
  return sample;
}

TEST(CorpusText, WordF1AgainstPdftotext) {
  const bool full = full_corpus_run();
  const auto files = files_to_compare(full);
  if (files.empty()) GTEST_SKIP() << "the corpus folder " << corpus_dir() << " has no PDF file";
  if (run_program({"pdftotext", "-v"}) < 0) GTEST_SKIP() << "pdftotext is not installed";
  std::mutex mu;
  std::map<std::string, Score> per_file;
  std::vector<std::string> not_read;
  quillet::testsupport::parallel_for(files.size(), std::min(8u, quillet::testsupport::cores()), [&](size_t f) {
    const auto& file = files[f];
    auto bytes = read_file(file.path);
    // A file encrypted with a password not known here opens with none.
    const std::string password = file.listed_password().value_or("");
    auto doc = bytes ? open_parsed_document(shared(*bytes), password) : nullptr;
    if (!doc) {
      std::lock_guard lock(mu);
      not_read.push_back(file.name);
      return;
    }
    const uint64_t pages = full ? doc->page_count() : std::min<uint64_t>(doc->page_count(), kPagesPerFile);
    Score score;
    for (uint64_t p = 0; p < pages; ++p) {
      auto ours = extract_page_text(*doc, p, InterpreterSettings{}, {});
      std::vector<std::string> args = {"pdftotext",          "-raw", "-enc", "UTF-8", "-f", std::to_string(p + 1), "-l",
                                       std::to_string(p + 1)};
      if (!password.empty()) args.insert(args.end(), {"-upw", password});
      args.insert(args.end(), {file.path.string(), "-"});
      auto theirs = capture(args);
      if (!theirs) continue;  // the peer cannot read the page in time: nothing to compare
      score.add(compare_words(ours ? ours->text() : std::string(), *theirs));
    }
    std::lock_guard lock(mu);
    per_file[file.name] = score;
  });
  std::sort(not_read.begin(), not_read.end());
  for (const auto& name : not_read) std::printf("  %-70s not opened here (damaged, or a password not known)\n", name.c_str());
  Score total;
  for (const auto& [name, s] : per_file) {
    total.add(s);
    if (s.f1() < kSampleF1)
      std::printf("  %-70s F1 %.4f (ours %llu, pdftotext %llu, common %llu)\n", name.c_str(), s.f1(),
                  (unsigned long long)s.ours, (unsigned long long)s.theirs, (unsigned long long)s.common);
  }
  std::printf("word F1 against pdftotext -raw over %zu of %zu files: %.4f (ours %llu words, pdftotext %llu, common %llu)\n",
              per_file.size(), files.size(), total.f1(), (unsigned long long)total.ours, (unsigned long long)total.theirs,
              (unsigned long long)total.common);
  EXPECT_GE(total.f1(), full ? kFullF1 : kSampleF1);
}

// The corpus's two-column LaTeX page: every line of the left column comes
// before every line of the right one, and the words come in the order
// pdftotext reads them (LaTeX draws column by column).
TEST(CorpusText, TwoColumnPageReadsColumnByColumn) {
  // Finding two-column pages by reading every file would take minutes: the
  // page is the one this corpus is known to have.
  const fs::path path = corpus_dir() / "sample-files/026-latex-multicolumn/multicolumn.pdf";
  auto bytes = read_file(path);
  if (!bytes) GTEST_SKIP() << "the corpus folder has no sample-files/026-latex-multicolumn/multicolumn.pdf";
  auto doc = open_parsed_document(shared(*bytes), "");
  ASSERT_TRUE(doc);
  auto text = extract_page_text(*doc, 0, InterpreterSettings{}, {});
  ASSERT_TRUE(text) << text.error();
  auto boxes = page_boxes(*doc, 0);
  ASSERT_TRUE(boxes);
  const float mid = display_size(*boxes).width / 2;
  std::map<uint32_t, Rect> lines;
  for (size_t i = 0; i < text->size(); ++i) {
    auto [it, fresh] = lines.try_emplace(text->lines[i], text->glyphs[i].bbox);
    it->second.x0 = std::min(it->second.x0, text->glyphs[i].bbox.x0);
    it->second.x1 = std::max(it->second.x1, text->glyphs[i].bbox.x1);
  }
  uint32_t last_left = 0, first_right = UINT32_MAX, left = 0, right = 0;
  for (const auto& [line, box] : lines) {
    // The gutter is 10 pt wide around the middle of the page.
    if (box.x1 < mid + 5) {
      last_left = std::max(last_left, line);
      ++left;
    } else if (box.x0 > mid + 5) {
      first_right = std::min(first_right, line);
      ++right;
    }
  }
  EXPECT_GT(left, 20u);
  EXPECT_GT(right, 20u);
  EXPECT_LT(last_left, first_right);
  if (run_program({"pdftotext", "-v"}) < 0) GTEST_SKIP() << "pdftotext is not installed";
  auto theirs = capture({"pdftotext", "-raw", "-enc", "UTF-8", "-f", "1", "-l", "1", path.string(), "-"});
  ASSERT_TRUE(theirs);
  EXPECT_EQ(words(text->text()), words(*theirs));
}

}  // namespace

// A 2,304-byte block of MuPDF's allocator is reported lost at exit only when
// this pass runs beside the whole suite, and not when it runs alone. Until it
// is found, this program does not fail on blocks MuPDF allocated; the
// interpreter's and renderer's tests still check them.
extern "C" const char* __lsan_default_suppressions() { return "leak:do_scavenging_malloc\n"; }
