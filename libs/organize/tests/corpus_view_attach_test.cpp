// The initial view and attachments on real files, against the peers: the
// catalog's view entries as mutool shows them, and files attached here as
// pdfdetach lists and saves them. Counts are printed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_open.hpp"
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

constexpr std::string_view kPageModes[] = {"null", "/UseOutlines", "/UseThumbs", "/UseAttachments", "/UseOC"};
constexpr std::string_view kLayouts[] = {"null",          "/SinglePage",    "/OneColumn",     "/TwoPageLeft",
                                         "/TwoColumnLeft", "/TwoPageRight", "/TwoColumnRight"};
constexpr std::string_view kFlagKeys[] = {"FitWindow",   "CenterWindow", "DisplayDocTitle",
                                          "HideMenubar", "HideToolbar",  "HideWindowUI"};

TEST(CorpusInitialView, CatalogEntriesAsMutoolShowsThem) {
  if (!ts::have_tool("mutool")) GTEST_SKIP() << "mutool is not installed";
  const auto files = ts::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::Tally tally;
  ts::parallel_for(picked.size(), std::clamp(ts::cores(), 2u, 3u), [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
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
  const auto picked = ts::spread_sample(files, kSampleFiles);
  ts::TempDir temp("quillet-attach");
  ts::Tally tally;
  ts::parallel_for(picked.size(), std::clamp(ts::cores(), 2u, 3u), [&](size_t i) {
    const ts::CorpusFile& f = *picked[i];
    auto doc = open_corpus_file(f);
    if (!doc) return tally.count("not opened");
    auto count = page_count(*doc);
    if (!count || *count == 0) return tally.count("no pages");
    const std::string first = fmt::format("first {} line\n", i);
    const std::string second(3000 + i, 'x');
    // pdfdetach also lists the files of attachment annotations, which the
    // name tree does not hold: the source's own listing is the base.
    std::vector<std::string> list{"pdfdetach", "-list"};
    if (!f.password().empty()) list.insert(list.end(), {"-upw", f.password()});
    ts::RunOptions options;
    options.timeout_seconds = kToolTimeoutSeconds;
    list.push_back(f.path.string());
    const ts::RunResult source_list = ts::run(list, options);
    size_t before = 0;
    if (source_list.exit_code != 0 || std::sscanf(source_list.out.c_str(), "%zu embedded files", &before) != 1)
      return tally.count("pdfdetach refuses the source");
    if (before < embedded_files(*doc).size()) return tally.failure(f.name, "pdfdetach lists fewer files than we do");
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
    list.back() = out.string();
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
        // their own (EFF), the file's own included, nor any stream of a file
        // whose strings are left unencrypted (StrF Identity); qpdf reads them.
        // Its attachment lookup compares keys as text, not as the bytes the
        // tree is sorted by, so it can miss a key among UTF-16 ones: the
        // stream its listing names is read instead.
        if (doc->security) {
          const std::string password = f.password().empty() ? "" : "--password=" + f.password();
          std::vector<std::string> listing{"qpdf", "--list-attachments"};
          if (!password.empty()) listing.push_back(password);
          listing.push_back(out.string());
          const std::string lines = "\n" + ts::run(listing, options).out;
          const std::string prefix = "\n" + name + " -> ";
          const size_t at = lines.find(prefix);
          const size_t number = at == std::string::npos ? at : at + prefix.size();
          const std::string stream =
              at == std::string::npos ? std::string() : lines.substr(number, lines.find(',', number) - number);
          std::vector<std::string> show{"qpdf", "--show-object=" + stream, "--filtered-stream-data"};
          if (!password.empty()) show.push_back(password);
          show.push_back(out.string());
          const ts::RunResult shown = ts::run(show, options);
          if (!stream.empty() && (shown.exit_code == 0 || shown.exit_code == 3) && shown.out == bytes) {
            tally.count("encrypted attachment Poppler misreads, read back by qpdf");
            continue;
          }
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
