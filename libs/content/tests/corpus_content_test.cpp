// Page contents of real files written by others (QUILLET_CORPUS, default
// ../shared/corpus from the repository root):
//  - every page reads as operations; on files qpdf --check passes nothing is
//    skipped (files qpdf warns about for their contents, damaged files and
//    the few listed with their reasons are listed instead), and writing the
//    operations back reads back the same operations;
//  - writing every page's operations back into its Contents and saving the
//    document leaves mutool draw's pictures of the pages pixel for pixel the
//    same (a difference the save alone makes, or one on a file mutool draws
//    with errors, is listed instead).
// Without QUILLET_CORPUS_FULL=1 a spread sample of the files is read, the
// first pages of each; the summary counts everything left out.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "content/content.hpp"
#include "cos/decode.hpp"
#include "cos/document.hpp"
#include "cos/page_contents.hpp"
#include "cos/writer.hpp"
#include "pages/pages.hpp"
#include "same_value.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;
namespace ts = quillet::testsupport;

namespace {

// Outside a full run: files of at most kSampleMaxBytes, this many spread over
// the sorted list (and every file named for inline images, which few others
// have), and this many first pages of each.
constexpr size_t kParseSampleFiles = 480;
constexpr size_t kParsePages = 24;
constexpr size_t kRoundTripSampleFiles = 40;
constexpr size_t kRoundTripPages = 3;
constexpr uint64_t kSampleMaxBytes = 1u << 20;
// Per peer-tool run; a tool stuck on one file fails that file, not the suite.
constexpr int kToolTimeoutSeconds = 120;
constexpr int kRenderDpi = 72;

// ---- the corpus -----------------------------------------------------------------

std::vector<const ts::CorpusFile*> sample(const std::vector<ts::CorpusFile>& files, size_t n, size_t& left_out) {
  std::vector<const ts::CorpusFile*> small;
  for (const auto& f : files) {
    std::error_code ec;
    if (ts::full_run() || fs::file_size(f.path, ec) <= kSampleMaxBytes) small.push_back(&f);
  }
  std::vector<const ts::CorpusFile*> picked;
  if (ts::full_run() || small.size() <= n) {
    picked = small;
  } else {
    for (size_t i = 0; i < n; ++i) picked.push_back(small[i * small.size() / n]);
    for (const auto& f : files) {
      if (f.name.find("inline") != std::string::npos && std::find(picked.begin(), picked.end(), &f) == picked.end()) {
        picked.push_back(&f);
      }
    }
  }
  left_out = files.size() - picked.size();
  return picked;
}

cos::Result<cos::Document> open_file(const ts::CorpusFile& f) {
  auto bytes = std::make_shared<const cos::Bytes>(ts::read_bytes(f.path));
  const std::string pw = f.password();
  return cos::Document::open(bytes,
                             pw.empty() ? cos::OpenCredentials::none() : cos::OpenCredentials::password(cos::Bytes(pw)),
                             cos::kFullDecodeLimit);
}

// qpdf --check: 0 clean, 3 warnings, 2 errors.
struct Check {
  bool passes = false;
  bool damaged = false;           // qpdf rebuilt the file or recovered a stream's length
  bool content_warnings = false;  // qpdf warns about the page contents themselves
};

Check qpdf_check(const fs::path& file, const std::string& pw) {
  std::vector<std::string> args{"qpdf", "--check"};
  if (!pw.empty()) args.push_back("--password=" + pw);
  args.push_back(file.string());
  ts::RunOptions options;
  options.timeout_seconds = kToolTimeoutSeconds;
  options.error_output = ts::ErrorOutput::Merge;
  const ts::RunResult r = ts::run(args, options);
  Check c;
  c.passes = r.exit_code == 0 || r.exit_code == 3;
  c.damaged = r.out.find("file is damaged") != std::string::npos ||
              r.out.find("recovered stream length") != std::string::npos;
  c.content_warnings = r.out.find("WARNING: page object ") != std::string::npos;
  return c;
}

struct Rendered {
  std::vector<std::string> images;  // one PPM per requested page, in order
  bool ok = false;
  bool errors = false;  // mutool printed errors of its own
};

// Pages are numbered from 1.
Rendered render(const fs::path& file, const std::string& pw, const std::vector<size_t>& pages, const fs::path& dir) {
  Rendered out;
  fs::create_directories(dir);
  std::string list;
  for (size_t p : pages) list += fmt::format("{}{}", list.empty() ? "" : ",", p);
  std::vector<std::string> args{"mutool", "draw", "-q", "-r", std::to_string(kRenderDpi)};
  if (!pw.empty()) args.insert(args.end(), {"-p", pw});
  args.insert(args.end(), {"-o", (dir / "p%d.ppm").string(), file.string(), list});
  ts::RunOptions options;
  options.timeout_seconds = kToolTimeoutSeconds;
  const ts::RunResult r = ts::run(args, options);
  // mutool exits with 1 after errors on some page and still draws the pages
  // it can: those pictures are compared, marked as drawn with errors.
  out.errors = r.exit_code != 0 || r.err.find("error") != std::string::npos;
  out.ok = !r.timed_out;
  for (size_t p : pages) {
    const fs::path image = dir / fmt::format("p{}.ppm", p);
    out.images.push_back(ts::read_bytes(image));
    if (out.images.back().empty()) out.ok = false;
    std::error_code ec;
    fs::remove(image, ec);
  }
  return out;
}

using content::roundtrip::same_dict;
using content::roundtrip::same_value;

// Files qpdf --check passes without a word about their contents, where this
// reader still skips bytes, by the rules of the object syntax it follows.
struct KnownSkip {
  const char* file;
  uint64_t skipped;
  const char* why;
};
constexpr KnownSkip kKnownSkips[] = {
    {"pdfjs/bug1953099.pdf", 3,
     "a lone \"-\" in a TJ array is no number to the object reader (other readers take it as 0), so the array "
     "is read element by element: its [, the - and its ] are skipped"},
};

// ---- reading a page -------------------------------------------------------------

// The page's content streams joined with one space after each; streams that
// do not decode are left out and counted.
struct PageContent {
  content::JoinedContent joined;
  bool has_contents = false;
  size_t undecoded = 0;
  std::string decode_error;
};

PageContent join_contents(const cos::Document& doc, const cos::Dictionary& page) {
  PageContent out;
  const cos::Object* contents = page.get("Contents");
  if (!contents) return out;
  out.has_contents = true;
  cos::DecodeBudget budget;
  for (auto& part : cos::page_contents(budget, doc, *contents)) {
    if (!part) {
      if (out.undecoded++ == 0) out.decode_error = part.error().message();
      continue;
    }
    out.joined.bytes += *part;
    out.joined.bytes.push_back(' ');
    out.joined.stream_ends.push_back(out.joined.bytes.size());
  }
  return out;
}

std::string printable(cos::ByteView bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      s.push_back(static_cast<char>(c));
    } else {
      s += fmt::format("\\x{:02x}", c);
    }
  }
  return s;
}

// Where the first skipped bytes lie: the text from the end of the last whole
// operation before them.
std::string first_skip(const content::JoinedContent& joined) {
  content::ContentScanner scanner(joined.bytes, joined.stream_ends);
  uint64_t from = 0;
  uint64_t to = joined.bytes.size();
  while (auto op = scanner.next_operation()) {
    if (scanner.skipped() > 0) {
      to = op->end;
      break;
    }
    from = op->end;
  }
  const cos::ByteView text = cos::ByteView(joined.bytes).substr(from, std::min<uint64_t>(to - from, 80));
  return fmt::format("at offset {}: \"{}\"", from, printable(text));
}

bool same_operation(const content::Operation& a, const content::Operation& b) {
  if (a.operator_ != b.operator_ || a.operands.size() != b.operands.size()) return false;
  for (size_t i = 0; i < a.operands.size(); ++i) {
    if (!same_value(a.operands[i], b.operands[i])) return false;
  }
  if (a.inline_image.has_value() != b.inline_image.has_value()) return false;
  return !a.inline_image ||
         (a.inline_image->data == b.inline_image->data && same_dict(a.inline_image->dict, b.inline_image->dict));
}

// The operations as written back equal the operations read (offsets aside).
bool same_operations(const std::vector<content::Operation>& a, const std::vector<content::Operation>& b,
                     std::string& where) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || !same_operation(a[i], b[i])) {
      cos::Bytes read, again;
      if (i < a.size()) a[i].write_to(read);
      if (i < b.size()) b[i].write_to(again);
      where = fmt::format("operation {} of {}: \"{}\" reads back as \"{}\"", i, a.size(),
                          printable(cos::ByteView(read).substr(0, 120)),
                          printable(cos::ByteView(again).substr(0, 120)));
      return false;
    }
  }
  return true;
}

// Thread-safe tallies and lines, printed at the end.
struct Tally {
  std::mutex mutex;
  std::map<std::string, uint64_t> counts;
  std::vector<std::string> failures;
  std::vector<std::string> notes;
  void add(const std::string& what, uint64_t n = 1) {
    std::lock_guard lock(mutex);
    counts[what] += n;
  }
  void failure(const std::string& file, const std::string& what) {
    std::lock_guard lock(mutex);
    failures.push_back(file + ": " + what);
    ++counts["failed"];
  }
  void note(const std::string& file, const std::string& what) {
    std::lock_guard lock(mutex);
    notes.push_back(file + ": " + what);
  }
  void print(const std::string& title) {
    std::sort(notes.begin(), notes.end());
    std::sort(failures.begin(), failures.end());
    fmt::print("{}:\n", title);
    for (const auto& [k, v] : counts) fmt::print("  {}: {}\n", k, v);
    for (const auto& n : notes) fmt::print("  NOTE {}\n", n);
    for (const auto& f : failures) fmt::print("  FAILED {}\n", f);
    std::fflush(stdout);
  }
};

struct RemovedAtEnd {
  fs::path path;
  ~RemovedAtEnd() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

bool have_tools(std::initializer_list<const char*> tools) {
  return std::all_of(tools.begin(), tools.end(), [](const char* t) { return ts::have_tool(t); });
}

}  // namespace

TEST(CorpusContent, EveryPageReads) {
  if (!fs::is_directory(ts::corpus_dir())) GTEST_SKIP() << "corpus folder not found (set QUILLET_CORPUS)";
  if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
  const auto all = ts::corpus_files();
  size_t left_out = 0;
  const auto files = sample(all, kParseSampleFiles, left_out);
  Tally tally;
  tally.add("files not sampled", left_out);
  ts::parallel_for(files.size(), 0, [&](size_t i) {
    const ts::CorpusFile& f = *files[i];
    auto doc = open_file(f);
    if (!doc) {
      tally.add("files that do not open here");
      return tally.note(f.name, "does not open here: " + doc.error().message());
    }
    const auto page_list = pages::page_list(*doc);
    const size_t read = ts::full_run() ? page_list.size() : std::min(page_list.size(), kParsePages);
    tally.add("pages not read (beyond the first pages)", page_list.size() - read);
    uint64_t skipped = 0;
    size_t skipped_pages = 0;
    std::string why;
    for (size_t p = 0; p < read; ++p) {
      const PageContent pc = join_contents(*doc, page_list[p].dict);
      if (pc.undecoded > 0) tally.add("content streams that do not decode (left out)", pc.undecoded);
      const cos::Bytes& bytes = pc.joined.bytes;
      const content::Content c = content::Content::parse(bytes, pc.joined.stream_ends);
      tally.add("pages read");
      tally.add("content bytes read", bytes.size());
      tally.add("operations", c.operations.size());
      tally.add("inline images settled by our own rules", c.inline_fallbacks);
      tally.add("inline images read", std::count_if(c.operations.begin(), c.operations.end(),
                                                    [](const auto& op) { return op.inline_image.has_value(); }));

      // What callers rely on: offsets in order and inside the bytes, one flag
      // pair per stream.
      uint64_t last_end = 0;
      for (const auto& op : c.operations) {
        if (op.start > op.end || op.end > bytes.size() || op.start < last_end) {
          return tally.failure(
              f.name, fmt::format("page {}: operation {} has offsets {}..{}", p + 1, op.operator_, op.start, op.end));
        }
        last_end = op.end;
      }
      if (c.comment_flags.size() != pc.joined.stream_ends.size()) {
        return tally.failure(f.name, fmt::format("page {}: wrong number of comment flags", p + 1));
      }
      if (c.skipped > 0) {
        skipped += c.skipped;
        if (skipped_pages++ == 0) why = fmt::format("page {} {}", p + 1, first_skip(pc.joined));
        continue;
      }
      std::string where;
      const content::Content again = content::Content::parse(content::serialize(c.operations));
      if (again.skipped != 0 || !same_operations(c.operations, again.operations, where)) {
        tally.failure(f.name, fmt::format("page {}: written back, reads differently at {}", p + 1, where));
      }
    }
    tally.add("files read");
    if (skipped == 0) return;
    tally.add("files with skipped bytes");
    // Content is held to nothing skipped where qpdf finds the file sound. Where
    // qpdf warns about the contents, or had to rebuild the file or recover a
    // stream's length (so each reader's repair decides the content bytes), the
    // skipped bytes are listed.
    const Check check = qpdf_check(f.path, f.password());
    std::string what = fmt::format("{} bytes skipped on {} pages, first on {}", skipped, skipped_pages, why);
    if (!check.passes) return tally.note(f.name, what + " (qpdf --check fails)");
    if (check.content_warnings) return tally.note(f.name, what + " (qpdf warns about the contents too)");
    if (check.damaged || !doc->repairs->empty()) {
      return tally.note(f.name, what + " (the file is damaged: read through repair)");
    }
    for (const auto& known : kKnownSkips) {
      if (f.name == known.file && skipped == known.skipped) {
        return tally.note(f.name, what + " (known: " + known.why + ")");
      }
    }
    tally.failure(f.name, what);
  });
  tally.print(fmt::format("content of corpus pages ({} of {} files{})", files.size(), all.size(),
                          ts::full_run() ? ", full run" : ", sampled"));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["pages read"], 0u);
}

TEST(CorpusContent, WrittenBackPagesRenderTheSame) {
  if (!fs::is_directory(ts::corpus_dir())) GTEST_SKIP() << "corpus folder not found (set QUILLET_CORPUS)";
  if (!have_tools({"qpdf", "mutool"})) GTEST_SKIP() << "qpdf or mutool missing";
  const auto all = ts::corpus_files();
  size_t left_out = 0;
  const auto files = sample(all, kRoundTripSampleFiles, left_out);
  ts::TempDir tmp("quillet-content");
  Tally tally;
  tally.add("files not sampled", left_out);
  ts::parallel_for(files.size(), 0, [&](size_t i) {
    const ts::CorpusFile& f = *files[i];
    const Check check = qpdf_check(f.path, f.password());
    if (!check.passes) return tally.add("files qpdf --check fails (not compared)");
    auto doc = open_file(f);
    if (!doc) {
      tally.add("files that do not open here");
      return tally.note(f.name, "does not open here: " + doc.error().message());
    }
    // A damaged original is read through each reader's own repair, and those
    // differ: there a difference is listed, not failed.
    const bool damaged = check.damaged || !doc->repairs->empty();
    auto problem = [&](const std::string& what) { damaged ? tally.note(f.name, what) : tally.failure(f.name, what); };

    const cos::Document unchanged = doc->clone();
    const auto page_list = pages::page_list(*doc);
    const size_t count = ts::full_run() ? page_list.size() : std::min(page_list.size(), kRoundTripPages);
    tally.add("pages not compared (beyond the first pages)", page_list.size() - count);
    std::vector<size_t> compared;
    for (size_t p = 0; p < count; ++p) {
      const PageContent pc = join_contents(*doc, page_list[p].dict);
      if (pc.undecoded > 0) {
        tally.add("pages whose contents do not decode (not compared)");
        tally.note(f.name, fmt::format("page {}: contents not rewritten: {}", p + 1, pc.decode_error));
        continue;
      }
      const content::Content c = content::Content::parse(pc.joined.bytes, pc.joined.stream_ends);
      if (c.skipped > 0) {
        tally.add("pages with skipped bytes (not compared)");
        continue;
      }
      const cos::ObjectId id = page_list[p].id;
      const cos::ObjectRef page = doc->get_object(id.num);
      if (!page) {
        tally.failure(f.name, fmt::format("page {}: its object does not load", p + 1));
        continue;
      }
      cos::Object changed = *page;
      cos::Dictionary* dict = changed.as_dict();
      if (!dict) {
        if (cos::Stream* s = changed.as_stream()) dict = &s->dict;
      }
      if (!dict) {
        tally.failure(f.name, fmt::format("page {}: not a dictionary", p + 1));
        continue;
      }
      if (pc.has_contents) {
        const cos::Bytes written = content::serialize(c.operations);
        const uint32_t stream = doc->add_object(cos::Object(cos::Stream::new_flate(cos::Dictionary(), written)));
        dict->insert("Contents", cos::Object::reference(stream, 0));
        doc->set_object(id.num, id.gen, std::move(changed));
      }
      compared.push_back(p + 1);
    }
    if (compared.empty()) return tally.add("files with no page compared");

    auto saved = doc->save_full(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save failed: " + saved.error().message());
    const fs::path dir = tmp / std::to_string(i);
    fs::create_directories(dir);
    const RemovedAtEnd remove_dir{dir};
    const fs::path copy = dir / "copy.pdf";
    if (!ts::write_file(copy, *saved)) return tally.failure(f.name, "cannot write the copy");
    const Rendered before = render(f.path, f.password(), compared, dir / "before");
    const Rendered after = render(copy, f.password(), compared, dir / "after");
    if (!before.ok) {
      tally.add("files mutool does not draw (not compared)");
      return tally.note(f.name, "mutool draw gives no picture of the original");
    }
    if (!after.ok) {
      return problem("mutool draw gives no picture of the copy");
    }
    std::vector<size_t> differing;
    for (size_t k = 0; k < compared.size(); ++k) {
      if (before.images[k] != after.images[k]) differing.push_back(k);
    }
    tally.add("pages compared", compared.size());
    tally.add("pages identical", compared.size() - differing.size());
    tally.add("files compared");
    if (before.errors) tally.add("files mutool draws with errors (compared)");
    if (differing.empty()) return;

    // A difference the save alone makes (it writes every object as this
    // reader reads it, a damaged one included) is the writer's, not the
    // content's: the same document saved without new contents tells.
    std::string cause;
    if (auto plain = unchanged.save_full(cos::SaveOptions{}); plain && ts::write_file(dir / "plain.pdf", *plain)) {
      const Rendered saved_only = render(dir / "plain.pdf", f.password(), compared, dir / "plain");
      if (saved_only.ok && std::all_of(differing.begin(), differing.end(),
                                       [&](size_t k) { return saved_only.images[k] == after.images[k]; })) {
        cause = " (the same without new contents: the save, not the contents, makes the difference)";
      }
    }
    const std::string what = fmt::format("{} of {} pages render differently (first: page {}){}{}", differing.size(),
                                         compared.size(), compared[differing.front()],
                                         before.errors ? " (mutool reports errors on the original)" : "", cause);
    !cause.empty() || before.errors ? tally.note(f.name, what) : problem(what);
  });
  tally.print(fmt::format("content written back, pages rendered at {} dpi ({} of {} files{})", kRenderDpi, files.size(),
                          all.size(), ts::full_run() ? ", full run" : ", sampled"));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["pages compared"], 0u);
}
