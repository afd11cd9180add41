// Page labels and document information on real files, against the peers:
// the label reader and Number pages against qpdf's JSON page labels, and a
// title set here against pdfinfo. Counts are printed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corpus_open.hpp"
#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "organize/info.hpp"
#include "organize/labels.hpp"
#include "organize/pages.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::organize {
namespace {

namespace ts = quillet::testsupport;
namespace fs = std::filesystem;

constexpr int kToolTimeoutSeconds = 60;
constexpr size_t kSampleFiles = 80;

// Every file in a full run, else an even spread of the folder.
std::vector<std::string> with_password(std::vector<std::string> args, const ts::CorpusFile& f) {
  if (!f.password().empty()) args.insert(args.begin() + 1, "--password=" + f.password());
  return args;
}

// The ranges qpdf's JSON lists: start page, style letter (empty for none),
// first number and, when it is plain ASCII, the prefix.
struct PeerRange {
  uint64_t index = 0;
  std::string style;
  int64_t first = 1;
  std::optional<std::string> prefix;
  bool operator==(const PeerRange&) const = default;
};

std::optional<std::vector<PeerRange>> qpdf_labels(const fs::path& file, const ts::CorpusFile& f) {
  ts::RunOptions options;
  options.timeout_seconds = kToolTimeoutSeconds;
  const ts::RunResult r =
      ts::run(with_password({"qpdf", "--json=2", "--json-key=pagelabels", file.string()}, f), options);
  if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
  std::vector<PeerRange> out;
  size_t at = 0;
  while ((at = r.out.find("\"index\": ", at)) != std::string::npos) {
    PeerRange range;
    at += 9;
    range.index = std::stoull(r.out.substr(at, 20));
    const size_t open = r.out.find('{', at);
    const size_t close = r.out.find('}', open);
    const std::string body = r.out.substr(open, close - open);
    if (size_t s = body.find("\"/S\": \"/"); s != std::string::npos) range.style = body.substr(s + 8, 1);
    if (size_t st = body.find("\"/St\": "); st != std::string::npos) range.first = std::stoll(body.substr(st + 7, 24));
    if (size_t p = body.find("\"/P\": \"u:"); p != std::string::npos) {
      const size_t end = body.find('"', p + 9);
      const std::string text = body.substr(p + 9, end - p - 9);
      if (text.find('\\') == std::string::npos) range.prefix = text;
    }
    out.push_back(std::move(range));
    at = close;
  }
  return out;
}

std::string style_letter(PageLabelStyle style) {
  switch (style) {
    case PageLabelStyle::Decimal: return "D";
    case PageLabelStyle::UpperRoman: return "R";
    case PageLabelStyle::LowerRoman: return "r";
    case PageLabelStyle::UpperLetters: return "A";
    case PageLabelStyle::LowerLetters: return "a";
    case PageLabelStyle::None: break;
  }
  return "";
}

std::vector<PeerRange> as_peer(const std::vector<PageLabelRange>& ranges) {
  std::vector<PeerRange> out;
  for (const PageLabelRange& r : ranges) out.push_back({r.start_page, style_letter(r.style), r.first_number, r.prefix});
  return out;
}

// Compares where both sides say something: qpdf writes no prefix for a
// non-ASCII one here, and keeps St values below 1 that this reader lifts.
bool same_ranges(const std::vector<PeerRange>& ours, const std::vector<PeerRange>& peer) {
  if (ours.size() != peer.size()) return false;
  for (size_t i = 0; i < ours.size(); ++i) {
    const PeerRange& a = ours[i];
    const PeerRange& b = peer[i];
    if (a.index != b.index || a.style != b.style) return false;
    if (a.first != std::max<int64_t>(b.first, 1)) return false;
    if (b.prefix && a.prefix.value_or("") != *b.prefix) return false;
  }
  return true;
}

// qpdf lists only ranges that start on a page of the document, and puts a
// plain range at page 0 when the tree has none there.
std::vector<PeerRange> as_qpdf_shows(std::vector<PeerRange> ours, const std::vector<PeerRange>& peer, uint64_t pages) {
  // (The page counts may differ on a damaged file: a range qpdf lists stays.)
  std::erase_if(ours, [&](const PeerRange& r) {
    return r.index >= pages &&
           std::none_of(peer.begin(), peer.end(), [&](const PeerRange& p) { return p.index == r.index; });
  });
  if (!peer.empty() && peer.front().index == 0 && (ours.empty() || ours.front().index != 0)) {
    ours.insert(ours.begin(), peer.front());
  }
  return ours;
}

// Every range qpdf lists is one of ours: qpdf skipped parts of a damaged
// tree (it checks Limits, which this reader does not read) or of a damaged file.
bool peer_subset(const std::vector<PeerRange>& ours, const std::vector<PeerRange>& peer) {
  return std::all_of(peer.begin(), peer.end(), [&](const PeerRange& p) {
    return std::any_of(ours.begin(), ours.end(), [&](const PeerRange& o) { return same_ranges({o}, {p}); });
  });
}

std::string describe(const std::vector<PeerRange>& ranges) {
  std::string out;
  for (const PeerRange& r : ranges) out += fmt::format("[{} {} {} {}] ", r.index, r.style, r.first, r.prefix.value_or("?"));
  return out;
}

TEST(CorpusLabels, ReaderAndNumberPagesAgreeWithQpdf) {
  if (!ts::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::TempDir temp("quillet-labels");
  ts::Tally tally;
  ts::parallel_for(picked.size(), std::clamp(ts::cores(), 2u, 3u), [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    // The reader on the file as it is.
    auto read = page_label_ranges(*doc);
    auto peer = qpdf_labels(f.path, f);
    if (!peer) return tally.count("qpdf refuses the source");
    if (!read) {
      tally.note(f.name, "reader refused: " + read.error().message(), "reader refused");
    } else if (const auto ours = as_qpdf_shows(as_peer(*read), *peer, *count); !same_ranges(ours, *peer)) {
      if (peer_subset(ours, *peer)) {
        tally.note(f.name, "qpdf skips ranges: read " + describe(ours) + "qpdf " + describe(*peer), "qpdf skips ranges");
      } else {
        tally.failure(f.name, "read " + describe(ours) + "qpdf " + describe(*peer));
      }
    } else {
      tally.count(read->empty() ? "read: no labels, as qpdf" : "read: labels as qpdf");
    }
    if (!read) return;
    // Number pages: the first page (or two) in lower roman with a prefix.
    const uint64_t last = std::min<uint64_t>(1, *count - 1);
    auto numbered = set_page_labels(*doc, 0, last, PageLabelStyle::LowerRoman, "p-", 1);
    if (!numbered) return tally.failure(f.name, "number pages: " + numbered.error().message());
    auto saved = doc->save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path out = temp / fmt::format("{}.pdf", i);
    ts::write_file(out, *saved);
    auto after = qpdf_labels(out, f);
    auto expected = page_label_ranges(*doc);
    if (!after || !expected) return tally.failure(f.name, "numbered file unreadable");
    if (expected->empty() || expected->front() != PageLabelRange{"p-", 0, 1, PageLabelStyle::LowerRoman}) {
      return tally.failure(f.name, "number pages did not take the span");
    }
    if (!same_ranges(as_qpdf_shows(as_peer(*expected), *after, *count), *after)) {
      return tally.failure(f.name, "numbered " + describe(as_peer(*expected)) + "qpdf " + describe(*after));
    }
    tally.count("numbered as qpdf reads it");
    // Deleting a middle page: every range starting after it starts one page
    // earlier, as qpdf reads the file again.
    if (*count < 3) return;
    const uint64_t gone = *count / 2;
    if (auto deleted = delete_pages(*doc, std::vector<uint64_t>{gone}); !deleted) {
      return tally.failure(f.name, "delete: " + deleted.error().message());
    }
    auto resaved = doc->save(cos::SaveOptions{});
    if (!resaved) return tally.failure(f.name, "save: " + resaved.error().message());
    const fs::path shorter = temp / fmt::format("{}-deleted.pdf", i);
    ts::write_file(shorter, *resaved);
    auto peer_after_delete = qpdf_labels(shorter, f);
    if (!peer_after_delete) return tally.failure(f.name, "file with a page deleted unreadable");
    std::vector<PeerRange> want;
    for (PeerRange r : *after) {
      if (r.index >= *count) continue;
      if (r.index > gone) --r.index;
      if (!want.empty() && want.back().index == r.index) {
        want.back() = r;
      } else {
        want.push_back(r);
      }
    }
    if (!same_ranges(*peer_after_delete, want)) {
      return tally.failure(f.name, "after deleting page " + std::to_string(gone + 1) + ": qpdf " +
                                       describe(*peer_after_delete) + "expected " + describe(want));
    }
    tally.count("labels after a delete as qpdf reads them");
  });
  tally.print("page labels against qpdf");
  EXPECT_EQ(tally.failed_files(), 0u);
}

TEST(CorpusInfo, TitleSetHereIsWhatPdfinfoShows) {
  if (!ts::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::TempDir temp("quillet-info");
  ts::Tally tally;
  ts::parallel_for(picked.size(), std::clamp(ts::cores(), 2u, 3u), [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    const std::string title = fmt::format("Quillet title {} – Überschrift", i);
    if (auto set = set_info_value(*doc, "Title", title); !set) {
      return tally.failure(f.name, "set: " + set.error().message());
    }
    if (auto set = set_info_value(*doc, "Keywords", "alpha, beta"); !set) {
      return tally.failure(f.name, "set: " + set.error().message());
    }
    if (info_value(*doc, "Title") != title) return tally.failure(f.name, "title does not read back");
    auto saved = doc->save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path out = temp / fmt::format("{}.pdf", i);
    ts::write_file(out, *saved);
    std::vector<std::string> args{"pdfinfo", "-enc", "UTF-8"};
    if (!f.password().empty()) args.insert(args.end(), {"-upw", f.password()});
    args.push_back(out.string());
    ts::RunOptions options;
    options.timeout_seconds = kToolTimeoutSeconds;
    const ts::RunResult r = ts::run(args, options);
    if (r.exit_code != 0) return tally.count("pdfinfo refuses the file");
    if (r.out.find("Title:           " + title + "\n") == std::string::npos ||
        r.out.find("Keywords:        alpha, beta\n") == std::string::npos) {
      // pdfinfo rebuilds a damaged file from its objects and then misses the
      // appended update; it says so when it reads the source.
      args.back() = f.path.string();
      if (!ts::run(args, options).err.empty()) return tally.note(f.name, "pdfinfo rebuilds the damaged source", "pdfinfo rebuilds the source");
      return tally.failure(f.name, "pdfinfo shows: " + r.out.substr(0, 400));
    }
    tally.count("title and keywords as pdfinfo shows them");
  });
  tally.print("document information against pdfinfo");
  EXPECT_EQ(tally.failed_files(), 0u);
}

}  // namespace
}  // namespace quillet::organize
