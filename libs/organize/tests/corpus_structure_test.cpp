// What hangs on the pages of real files follows them: the bookmarks as
// `mutool show outline` lists them through a delete, a move and a reverse,
// and the form field names qpdf --json reads after a file is combined with a
// copy of itself, against the renames the combine reports.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_open.hpp"
#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "organize/import.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::organize {
namespace {

namespace ts = quillet::testsupport;
namespace fs = std::filesystem;

constexpr size_t kSampleFiles = 16;  // of those that hold the structure, unless QUILLET_CORPUS_FULL=1
constexpr uint64_t kMaxOutlineLevels = 64;

ts::RunOptions quiet() {
  ts::RunOptions o;
  o.timeout_seconds = 60;
  o.error_output = ts::ErrorOutput::Discard;
  return o;
}

// Every file in a full run; else a spread of those whose bytes name `key`
// (a catalog entry in an object stream is missed, which a sample may).
std::vector<const ts::CorpusFile*> pick(const std::vector<ts::CorpusFile>& files, std::string_view key) {
  std::vector<const ts::CorpusFile*> holding;
  for (const auto& f : files) {
    if (ts::full_run() || ts::read_bytes(f.path).find(key) != std::string::npos) holding.push_back(&f);
  }
  if (ts::full_run() || holding.size() <= kSampleFiles) return holding;
  std::vector<const ts::CorpusFile*> picked;
  for (size_t i = 0; i < kSampleFiles; ++i) picked.push_back(holding[i * holding.size() / kSampleFiles]);
  return picked;
}

std::vector<std::string> with_password(std::vector<std::string> args, const ts::CorpusFile& f) {
  if (!f.password().empty()) args.insert(args.begin() + 2, {"-p", f.password()});
  return args;
}

// One line of `mutool show outline`: the level marks and the title as
// printed, and the page (0-based) its link leads to, if any.
struct Bookmark {
  std::string item;
  std::optional<uint64_t> page;
  bool operator==(const Bookmark&) const = default;
};

std::optional<std::vector<Bookmark>> mutool_outline(const fs::path& file, const ts::CorpusFile* source) {
  std::vector<std::string> args = {"mutool", "show", file.string(), "outline"};
  if (source) args = with_password(args, *source);
  auto r = ts::run(args, quiet());
  if (r.exit_code != 0) return std::nullopt;
  std::vector<Bookmark> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    Bookmark b{line.substr(0, tab), std::nullopt};
    const std::string link = line.substr(tab + 1);
    if (link.starts_with("#page=")) b.page = std::stoull(link.substr(6)) - 1;
    out.push_back(std::move(b));
  }
  return out;
}

std::string describe(const std::vector<Bookmark>& list) {
  std::string out;
  for (const auto& b : list) out += fmt::format("[{} -> {}] ", b.item, b.page ? std::to_string(*b.page + 1) : "-");
  return out;
}

TEST(CorpusStructure, BookmarksFollowTheirPagesAsMutoolListsThem) {
  if (!ts::have_tool("mutool")) GTEST_SKIP() << "mutool is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto picked = pick(files, "/Outlines");
  ts::Tally tally;
  ts::TempDir tmp("quillet-outline");
  std::atomic<size_t> bookmarks = 0, not_followed = 0;
  ts::parallel_for(picked.size(), 3, [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto opened = open_corpus_file(f);
    if (!opened) return tally.count("not opened");
    auto count = page_count(*opened);
    if (!count || *count < 3) return tally.count("fewer than 3 pages");
    auto before = mutool_outline(f.path, &f);
    if (!before) return tally.count("mutool cannot read the outline");
    if (before->empty()) return tally.count("no outline");
    // Links that are no page destination here (named actions such as
    // FirstPage, which mutool shows as pages too) keep no page to follow.
    const auto ours = outline::list_bookmarks(*opened, kMaxOutlineLevels, 0, UINT64_MAX);
    std::vector<bool> follows(before->size(), true);
    if (ours.items.size() == before->size()) {
      for (size_t k = 0; k < follows.size(); ++k) follows[k] = ours.items[k].page.has_value();
    }
    const uint64_t n = *count, middle = n / 2;
    struct Operation {
      std::string name;
      std::function<Result<void>(cos::Document&)> apply;
      std::function<std::optional<uint64_t>(uint64_t)> map;
    };
    const std::vector<Operation> operations = {
        {"delete",
         [&](cos::Document& d) { return delete_pages(d, std::vector<uint64_t>{middle}); },
         [&](uint64_t p) -> std::optional<uint64_t> {
           if (p == middle) return std::nullopt;
           return p > middle ? p - 1 : p;
         }},
        {"move", [&](cos::Document& d) { return move_pages(d, std::vector<uint64_t>{0}, n); },
         [&](uint64_t p) -> std::optional<uint64_t> { return p == 0 ? n - 1 : p - 1; }},
        {"reverse",
         [&](cos::Document& d) {
           std::vector<uint64_t> all(n);
           for (uint64_t k = 0; k < n; ++k) all[k] = k;
           return reverse_pages(d, all);
         },
         [&](uint64_t p) -> std::optional<uint64_t> { return n - 1 - p; }},
    };
    for (const auto& op : operations) {
      cos::Document doc = opened->clone();
      if (auto r = op.apply(doc); !r) return tally.failure(f.name, op.name + ": " + r.error().message());
      auto saved = doc.save(cos::SaveOptions{});
      if (!saved) return tally.failure(f.name, op.name + " save: " + saved.error().message());
      const fs::path out = tmp / fmt::format("{}-{}.pdf", op.name, i);
      ts::write_file(out, *saved);
      // The written file keeps the source's encryption.
      auto after = mutool_outline(out, &f);
      if (!after) return tally.failure(f.name, op.name + ": mutool cannot read the outline");
      std::vector<Bookmark> want = *before;
      for (size_t k = 0; k < want.size(); ++k) {
        if (!follows[k] && k < after->size()) {
          want[k].page = (*after)[k].page;
        } else if (want[k].page && *want[k].page < n) {
          want[k].page = op.map(*want[k].page);
        }
      }
      if (*after != want) {
        return tally.failure(f.name, op.name + ": " + describe(*after) + "\n    expected " + describe(want));
      }
    }
    bookmarks += before->size();
    not_followed += std::count(follows.begin(), follows.end(), false);
    tally.count("outline follows delete, move and reverse");
  });
  tally.print("bookmarks through page operations, by mutool show outline");
  std::printf("bookmarks compared: %zu, of which %zu lead to no page here (left where mutool puts them)\n",
              bookmarks.load(), not_followed.load());
  EXPECT_EQ(tally.failed_files(), 0u);
}

// The full names of the fields qpdf lists, one per field and widget.
std::optional<std::vector<std::string>> qpdf_field_names(const fs::path& file, const ts::CorpusFile* source) {
  std::vector<std::string> args = {"qpdf", "--json=2", "--json-key=acroform", file.string()};
  if (source && !source->password().empty()) args.insert(args.begin() + 1, "--password=" + source->password());
  auto r = ts::run(args, quiet());
  if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& field : json["acroform"]["fields"]) {
    if (field.contains("fullname") && field["fullname"].is_string()) out.push_back(field["fullname"]);
  }
  return out;
}

TEST(CorpusStructure, CombinedFieldNamesAreTheRenamesReported) {
  if (!ts::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto picked = pick(files, "/AcroForm");
  ts::Tally tally;
  ts::TempDir tmp("quillet-fields");
  std::atomic<size_t> renames = 0;
  ts::parallel_for(picked.size(), 3, [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    auto source = qpdf_field_names(f.path, &f);
    if (!source) return tally.count("qpdf cannot read the fields");
    if (source->empty()) return tally.count("no fields");
    cos::Document copy = doc->clone();
    auto combined = import::combine_documents({{"a", &*doc, 0, std::nullopt}, {"b", &copy, 1, std::nullopt}}, false);
    if (!combined) return tally.failure(f.name, "combine: " + combined.error().message());
    auto saved = combined->document.save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path out = tmp / fmt::format("combined-{}.pdf", i);
    ts::write_file(out, *saved);
    auto result = qpdf_field_names(out, nullptr);
    if (!result) {
      // Widgets that name no field of the page copy (no FT, no Kids) leave
      // the result without an AcroForm, which qpdf's JSON does not take.
      auto catalog = combined->document.get_object(combined->document.root_id().value_or(cos::ObjectId{}).num);
      const cos::Dictionary* d = catalog->dict_or_stream_dict();
      if (d && !d->contains("AcroForm")) return tally.note(f.name, "no AcroForm: qpdf --json fails", "widgets of no field");
      return tally.failure(f.name, "qpdf cannot read the combined fields");
    }
    // Every name of the result is a source name, or a reported new name (or
    // lies below one); every reported new name is there; each source field
    // is there twice.
    auto below = [](const std::string& name, const std::string& top) {
      return name == top || name.starts_with(top + ".");
    };
    const std::set<std::string> original(source->begin(), source->end());
    std::string problems;
    for (const auto& r : combined->field_renames) {
      if (std::none_of(result->begin(), result->end(), [&](const std::string& g) { return below(g, r.new_name); })) {
        problems += fmt::format(" \"{}\" -> \"{}\" reported but absent;", r.old_name, r.new_name);
      }
    }
    size_t unnamed = 0;
    for (const auto& g : *result) {
      if (original.contains(g)) continue;
      // A widget whose field links it as a kid without the widget naming
      // that field as its Parent comes alone: qpdf gives it no name.
      if (g.empty()) {
        ++unnamed;
        continue;
      }
      if (std::none_of(combined->field_renames.begin(), combined->field_renames.end(),
                       [&](const FieldRename& r) { return below(g, r.new_name); })) {
        problems += fmt::format(" \"{}\" is no source name and no rename;", g);
      }
    }
    if (result->size() != 2 * source->size()) {
      problems += fmt::format(" {} fields, the source {};", result->size(), source->size());
    }
    if (!problems.empty()) {
      std::string reported;
      for (const auto& r : combined->field_renames) reported += fmt::format(" \"{}\"->\"{}\"", r.old_name, r.new_name);
      return tally.failure(f.name, problems + " renames:" + reported);
    }
    if (unnamed > 0) {
      return tally.note(f.name, fmt::format("{} widgets without their field", unnamed), "widgets without a Parent");
    }
    renames += combined->field_renames.size();
    tally.count("field names as reported");
  });
  tally.print("field names after combining a file with its copy, by qpdf --json");
  std::printf("renames reported and found: %zu\n", renames.load());
  EXPECT_EQ(tally.failed_files(), 0u);
}

}  // namespace
}  // namespace quillet::organize
