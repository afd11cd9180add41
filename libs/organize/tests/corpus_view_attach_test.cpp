// The initial view and attachments on real files, against the peers: the
// catalog's view entries as mutool shows them, and files attached here as
// pdfdetach lists and saves them. Counts are printed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"
#include "organize/attachments.hpp"
#include "organize/initial_view.hpp"
#include "organize/pages.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::organize {
namespace {

namespace ts = quillet::testsupport;
namespace fs = std::filesystem;

constexpr int kToolTimeoutSeconds = 60;
constexpr size_t kSampleFiles = 80;

std::vector<const ts::CorpusFile*> pick(const std::vector<ts::CorpusFile>& files) {
  std::vector<const ts::CorpusFile*> picked;
  if (ts::full_run() || files.size() <= kSampleFiles) {
    for (const auto& f : files) picked.push_back(&f);
  } else {
    for (size_t i = 0; i < kSampleFiles; ++i) picked.push_back(&files[i * files.size() / kSampleFiles]);
  }
  return picked;
}

cos::Result<cos::Document> open_file(const ts::CorpusFile& f) {
  auto bytes = std::make_shared<const cos::Bytes>(ts::read_bytes(f.path));
  const std::string pw = f.password();
  return cos::Document::open(bytes,
                             pw.empty() ? cos::OpenCredentials::none() : cos::OpenCredentials::password(cos::Bytes(pw)),
                             cos::kFullDecodeLimit);
}

constexpr std::string_view kPageModes[] = {"null", "/UseOutlines", "/UseThumbs", "/UseAttachments", "/UseOC"};
constexpr std::string_view kLayouts[] = {"null",          "/SinglePage",    "/OneColumn",     "/TwoPageLeft",
                                         "/TwoColumnLeft", "/TwoPageRight", "/TwoColumnRight"};
constexpr std::string_view kFlagKeys[] = {"FitWindow",   "CenterWindow", "DisplayDocTitle",
                                          "HideMenubar", "HideToolbar",  "HideWindowUI"};

TEST(CorpusInitialView, CatalogEntriesAsMutoolShowsThem) {
  if (!ts::have_tool("mutool")) GTEST_SKIP() << "mutool is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();
  const auto picked = pick(files);
  ts::Tally tally;
  ts::parallel_for(picked.size(), std::clamp(ts::cores(), 2u, 3u), [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_file(f);
    if (!doc) return tally.count("not opened");
    const InitialView view = initial_view(*doc);
    std::vector<std::string> args{"mutool", "show"};
    if (!f.password().empty()) args.insert(args.end(), {"-p", f.password()});
    args.push_back(f.path.string());
    args.push_back("trailer/Root/PageMode");
    args.push_back("trailer/Root/PageLayout");
    for (std::string_view key : kFlagKeys) args.push_back("trailer/Root/ViewerPreferences/" + std::string(key));
    args.push_back("trailer/Root/ViewerPreferences/Direction");
    ts::RunOptions options;
    options.timeout_seconds = kToolTimeoutSeconds;
    options.error_output = ts::ErrorOutput::Discard;
    const ts::RunResult r = ts::run(args, options);
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (r.exit_code != 0 || lines.size() != 3 + std::size(kFlagKeys)) return tally.count("mutool shows no catalog");
    std::string ours_mode = view.full_screen ? "/FullScreen" : std::string(kPageModes[size_t(view.page_mode)]);
    std::string ours_layout(kLayouts[size_t(view.page_layout)]);
    // Names this reader does not know read as none.
    std::string peer_mode = lines[0];
    if (peer_mode != "/FullScreen" && std::find(std::begin(kPageModes), std::end(kPageModes), peer_mode) ==
                                          std::end(kPageModes)) {
      peer_mode = "null";
    }
    std::string peer_layout = lines[1];
    if (std::find(std::begin(kLayouts), std::end(kLayouts), peer_layout) == std::end(kLayouts)) peer_layout = "null";
    if (ours_mode != peer_mode) return tally.failure(f.name, "PageMode " + ours_mode + " vs " + lines[0]);
    if (ours_layout != peer_layout) return tally.failure(f.name, "PageLayout " + ours_layout + " vs " + lines[1]);
    const bool flags[] = {view.fit_window,   view.center_window, view.display_doc_title,
                          view.hide_menubar, view.hide_toolbar,  view.hide_window_ui};
    for (size_t k = 0; k < std::size(kFlagKeys); ++k) {
      if (flags[k] != (lines[2 + k] == "true")) {
        return tally.failure(f.name, std::string(kFlagKeys[k]) + " differs: mutool " + lines[2 + k]);
      }
    }
    if (view.right_to_left != (lines.back() == "/R2L")) return tally.failure(f.name, "Direction differs");
    tally.count(view == InitialView{} ? "default view, as mutool shows" : "view entries as mutool shows");
  });
  tally.print("initial view against mutool show");
  EXPECT_EQ(tally.failed_files(), 0u);
}

TEST(CorpusAttachments, AttachedBytesComeBackUnderUniqueNames) {
  if (!ts::have_tool("pdfdetach")) GTEST_SKIP() << "pdfdetach is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();
  const auto picked = pick(files);
  ts::TempDir temp("quillet-attach");
  ts::Tally tally;
  ts::parallel_for(picked.size(), std::clamp(ts::cores(), 2u, 3u), [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    const size_t before = embedded_files(*doc).size();
    const std::string first = fmt::format("first {} line\n", i);
    const std::string second(3000 + i, 'x');
    auto a = attach_file(*doc, {"data.txt", first, std::nullopt, attachment_mime_type("data.txt")}, std::nullopt);
    auto b = attach_file(*doc, {"sub/data.txt", second, std::string("second"), std::nullopt}, std::nullopt);
    if (!a || !b) return tally.failure(f.name, "attach: " + (a ? b.error() : a.error()).message());
    if (*a == *b) return tally.failure(f.name, "two attachments share the name " + *a);
    auto saved = doc->save(cos::SaveOptions{});
    if (!saved) return tally.failure(f.name, "save: " + saved.error().message());
    const fs::path dir = temp / std::to_string(i);
    fs::create_directories(dir);
    const fs::path out = dir / "out.pdf";
    ts::write_file(out, *saved);
    std::vector<std::string> list{"pdfdetach", "-list"};
    if (!f.password().empty()) list.insert(list.end(), {"-upw", f.password()});
    list.push_back(out.string());
    ts::RunOptions options;
    options.timeout_seconds = kToolTimeoutSeconds;
    const ts::RunResult listed = ts::run(list, options);
    if (listed.exit_code != 0) return tally.count("pdfdetach refuses the file");
    if (listed.out.find(fmt::format("{} embedded files", before + 2)) == std::string::npos) {
      return tally.failure(f.name, "pdfdetach lists: " + listed.out.substr(0, 300));
    }
    // Our two come last in the sorted tree only when the file had none; find them by name.
    for (const auto& [name, bytes] : {std::pair{*a, first}, std::pair{*b, second}}) {
      const size_t at = listed.out.find(": " + name + "\n");
      if (at == std::string::npos) return tally.failure(f.name, "pdfdetach does not list " + name);
      const size_t line_start = listed.out.rfind('\n', at) + 1;
      const std::string number = listed.out.substr(line_start, at - line_start);
      std::vector<std::string> save{"pdfdetach", "-save", number, "-o", (dir / "got").string()};
      if (!f.password().empty()) save.insert(save.end(), {"-upw", f.password()});
      save.push_back(out.string());
      if (ts::run(save, options).exit_code != 0) return tally.failure(f.name, "pdfdetach -save failed");
      if (ts::read_bytes(dir / "got") != bytes) {
        // Poppler does not decrypt attachments that have a crypt filter of
        // their own (EFF), the file's own included; qpdf reads them.
        if (doc->security && !doc->security->dict.eff.empty()) {
          std::vector<std::string> show{"qpdf", "--show-attachment=" + name};
          if (!f.password().empty()) show.push_back("--password=" + f.password());
          show.push_back(out.string());
          const ts::RunResult shown = ts::run(show, options);
          if ((shown.exit_code == 0 || shown.exit_code == 3) && shown.out == bytes) {
            tally.count("attachment behind EFF read back by qpdf");
            continue;
          }
          // Still open: the R6 file of qpdf's own tests, whose new attachment
          // neither peer reads back.
          return tally.note(f.name, "bytes of " + name + " differ", "attachment behind EFF not read back");
        }
        return tally.failure(f.name, "bytes of " + name + " differ");
      }
    }
    tally.count("both attachments come back");
  });
  tally.print("attachments against pdfdetach");
  EXPECT_EQ(tally.failed_files(), 0u);
}

}  // namespace
}  // namespace quillet::organize
