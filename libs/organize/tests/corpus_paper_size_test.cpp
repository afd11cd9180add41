// New paper for real files, read back by pdftotext -bbox: every word of the
// first page's content lands at s × its box + the centring offset, within
// half a point; and each refusal leaves the document without a change.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "corpus_open.hpp"
#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "organize/boxes.hpp"
#include "organize/pages.hpp"
#include "organize/paper_size.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::organize {
namespace {

namespace ts = quillet::testsupport;
namespace fs = std::filesystem;

constexpr size_t kSampleFiles = 40;  // unless QUILLET_CORPUS_FULL=1
constexpr double kTolerance = 0.5;

struct Word {
  std::string text;
  double x0, y0, x1, y1;
};

// The words of page 1 as pdftotext -bbox places them (top-left origin on
// the visible area); none when it cannot read the file.
std::optional<std::vector<Word>> words(const fs::path& file) {
  std::vector<std::string> args = {"pdftotext", "-bbox", "-cropbox", "-f", "1", "-l", "1", file.string(), "-"};
  ts::RunOptions o;
  o.timeout_seconds = 60;
  auto r = ts::run(args, o);
  if (r.exit_code != 0) return std::nullopt;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> out;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    out.push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                   std::stod(m[4].str())});
  }
  return out;
}

TEST(CorpusPaperSize, WordsMoveWithTheContentAndRefusalsChangeNothing) {
  if (!ts::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::Tally tally;
  ts::TempDir tmp("quillet-paper");
  std::atomic<size_t> words_compared = 0, refusals = 0;
  ts::parallel_for(picked.size(), 3, [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    auto boxes = boxes::page_boxes(*doc);
    if (!boxes || boxes->empty()) return tally.count("boxes not read");
    const auto crop = (*boxes)[0].crop;
    const double cw = crop.x1 - crop.x0, ch = crop.y1 - crop.y0;
    auto rotation = page_rotation(*doc, 0);
    if (!rotation || *rotation != 0) return tally.count("first page rotated: left out");

    // Refusals, each on the untouched document: too small without fitting,
    // margins that leave nothing, a paper out of range.
    const std::vector<uint64_t> first{0};
    const std::vector<std::pair<std::string, std::function<Result<void>()>>> refused = {
        {"smaller paper", [&] { return paper_size::resize_pages(*doc, first, cw / 2, ch / 2, false); }},
        {"margins", [&] { return paper_size::adjust_margins(*doc, first, ch, ch, cw, cw, false); }},
        {"paper size", [&] { return paper_size::resize_pages(*doc, first, 0.5, ch, true); }},
    };
    // Opening may have repaired objects already: those must stay the same objects.
    auto held = [&] {
      std::vector<std::pair<uint32_t, cos::ObjectRef>> out;
      for (uint32_t n : doc->changed_numbers()) out.emplace_back(n, doc->get_object(n));
      return out;
    };
    const auto opened = held();
    for (const auto& [what, request] : refused) {
      if (request()) return tally.failure(f.name, what + ": accepted");
      if (held() != opened) return tally.failure(f.name, what + ": refused but changed the document");
      ++refusals;
    }

    // Letter, or A4 when the page is Letter already; scaled to fit.
    double w = 612, h = 792;
    if (std::abs(cw - w) < 0.01 && std::abs(ch - h) < 0.01) w = 595, h = 842;
    const double s = std::min(w / cw, h / ch);
    const double dx = (w - cw * s) / 2, dy = (h - ch * s) / 2;
    // Words of the content only: poppler lays out the text of annotations
    // without appearance streams again for their new rectangles.
    auto pages = collect_pages(*doc);
    if (!pages || pages->empty()) return tally.count("page list not read");
    const cos::ObjectId page = (*pages)[0].id;
    if (const cos::Dictionary* d = doc->get_object(page.num)->dict_or_stream_dict(); d && d->contains("Annots")) {
      cos::Dictionary without = *d;
      without.remove("Annots");
      doc->set_object(page.num, page.gen, cos::Object(std::move(without)));
    }
    auto plain = doc->save(cos::SaveOptions{});
    if (!plain) return tally.failure(f.name, "save: " + plain.error().message());
    const fs::path source = tmp / fmt::format("source-{}.pdf", i);
    ts::write_file(source, *plain);
    auto before = words(source);
    if (!before) return tally.count("pdftotext cannot read the source");
    if (before->empty()) return tally.count("no words on page 1");
    if (auto r = paper_size::resize_pages(*doc, first, w, h, true); !r) {
      return tally.count("resize refused: " + r.error().message());
    }
    auto saved = doc->save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path out = tmp / fmt::format("resized-{}.pdf", i);
    ts::write_file(out, *saved);
    auto after = words(out);
    if (!after) return tally.failure(f.name, "pdftotext cannot read the result");
    // Text reaching past the visible area is cut at the old page's edges but
    // not at the new paper's, so pdftotext may join its words differently.
    const bool reaches_out = std::any_of(before->begin(), before->end(), [&](const Word& b) {
      return b.x0 < 1 || b.y0 < 1 || b.x1 > cw - 1 || b.y1 > ch - 1;
    });
    for (const Word& b : *before) {
      const Word want{b.text, s * b.x0 + dx, s * b.y0 + dy, s * b.x1 + dx, s * b.y1 + dy};
      const bool found = std::any_of(after->begin(), after->end(), [&](const Word& a) {
        return a.text == want.text && std::abs(a.x0 - want.x0) <= kTolerance &&
               std::abs(a.y0 - want.y0) <= kTolerance && std::abs(a.x1 - want.x1) <= kTolerance &&
               std::abs(a.y1 - want.y1) <= kTolerance;
      });
      if (!found) {
        std::string seen;
        for (const Word& a : *after) {
          if (a.text == b.text) seen += fmt::format(" {:.2f} {:.2f} {:.2f} {:.2f};", a.x0, a.y0, a.x1, a.y1);
        }
        const std::string what = fmt::format("\"{}\" at {:.2f} {:.2f} {:.2f} {:.2f} not found at {:.2f} {:.2f} "
                                             "{:.2f} {:.2f} (s {:.4f}); seen at{}",
                                             b.text, b.x0, b.y0, b.x1, b.y1, want.x0, want.y0, want.x1, want.y1, s,
                                             seen.empty() ? " no place" : seen);
        if (reaches_out) return tally.note(f.name, what, "text past the visible area joined otherwise");
        return tally.failure(f.name, what);
      }
    }
    words_compared += before->size();
    tally.count("every word where s × box + offset puts it");
  });
  tally.print("resizing page 1 with fitting, words by pdftotext -bbox");
  std::printf("words compared: %zu; refusals that changed nothing: %zu\n", words_compared.load(), refusals.load());
  EXPECT_EQ(tally.failed_files(), 0u);
}

}  // namespace
}  // namespace quillet::organize
