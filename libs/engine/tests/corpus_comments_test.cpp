// Comments over real files written by others: a sticky note is added on
// page 1 of every file that has annotations, the session saves it as an
// update, and the peers read the result. qpdf --check must report nothing new;
// in qpdf's JSON every earlier annotation (by page and position, references
// resolved) must be unchanged key by key, and those without an appearance
// must still have none (a password field's value, which a save never
// writes, aside); undo must give back the original bytes. The comment list
// of the annotation library must match the inspection's but for annotations
// listed by more than one page, and its page walk the page tree's. Every
// figure is printed, also when zero. The corpus folder
// comes from QUILLET_CORPUS; without QUILLET_CORPUS_FULL=1 a spread sample of
// the files with annotations is checked.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>

#include "annot/access.hpp"
#include "annot/comments.hpp"
#include "comments_checks.hpp"
#include "engine/session.hpp"
#include "pages/pages.hpp"
#include "session_fixture.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
using comments_checks::annotations_of;
using comments_checks::qpdf_json;
using session_fixture::state_of;
using testsupport::CorpusFile;
using testsupport::full_run;
using testsupport::Tally;

// Outside a full run: files spread over the corpus, each at most
// kSampleMaxBytes, until this many with annotations are found.
constexpr size_t kSample = 16;
constexpr uint64_t kSampleMaxBytes = 1u << 20;
constexpr int kToolTimeoutSeconds = 120;

// The annotations of each page of a parsed file; none when it has no page tree.
std::optional<size_t> annotation_count(const cos::Document& doc) {
  auto ids = annot::page_ids(doc);
  if (!ids) return std::nullopt;
  size_t n = 0;
  for (const cos::ObjectId& page : *ids) n += annot::page_annots(doc, page).size();
  return n;
}

// What `qpdf --check` complains of, with the file's name taken out of its
// lines: its warnings and errors, and its exit code when it gives up.
struct QpdfComplaints {
  std::set<std::string> lines;
  bool unreadable = false;  // qpdf gave up on the file
};

QpdfComplaints qpdf_complaints(const fs::path& file, const std::string& pw) {
  std::vector<std::string> args{"qpdf", "--check"};
  if (!pw.empty()) args.push_back("--password=" + pw);
  args.push_back(file.string());
  const auto r = testsupport::run(
      args, {.timeout_seconds = kToolTimeoutSeconds, .error_output = testsupport::ErrorOutput::Merge});
  QpdfComplaints out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // The rest (version, encryption, linearization, the clean verdict and
    // "operation succeeded with warnings") describes the file.
    const bool complaint = line.starts_with("WARNING") || line.starts_with("ERROR") ||
                           (line.starts_with("qpdf: ") && !line.ends_with("operation succeeded with warnings"));
    if (!complaint) continue;
    for (size_t at; (at = line.find(file.string())) != std::string::npos;)
      line.replace(at, file.string().size(), "FILE");
    out.lines.insert(line);
  }
  if (r.exit_code != 0 && r.exit_code != 3) {
    out.lines.insert(fmt::format("(exit {})", r.exit_code));
    out.unreadable = true;
  }
  return out;
}

// The file offset a qpdf warning names ("(offset 569)", "(object 3 0,
// offset 569)"), if any.
std::optional<uint64_t> offset_named(const std::string& line) {
  const size_t at = line.find("offset ");
  if (at == std::string::npos) return std::nullopt;
  const char* start = line.c_str() + at + 7;
  char* end = nullptr;
  const unsigned long long offset = std::strtoull(start, &end, 10);
  if (end == start || *end != ')') return std::nullopt;
  return offset;
}

// A password text field (the flag of value 8192 of a /Tx field), its keys
// inherited through /Parent; `dict` as `annotations_of` resolves it.
bool password_field(const nlohmann::json& doc, const nlohmann::json& dict) {
  std::optional<std::string> type;
  std::optional<int64_t> flags;
  const nlohmann::json* at = &dict;
  for (int depth = 0; at && at->is_object() && depth < 16; ++depth) {
    if (!type && at->contains("/FT") && (*at)["/FT"].is_string()) type = (*at)["/FT"].get<std::string>();
    if (!flags && at->contains("/Ff") && (*at)["/Ff"].is_number_integer()) flags = (*at)["/Ff"].get<int64_t>();
    if (!at->contains("/Parent") || !comments_checks::is_reference((*at)["/Parent"])) break;
    at = comments_checks::json_object(doc, (*at)["/Parent"].get<std::string>());
  }
  return type == "/Tx" && flags && (*flags & 8192);
}

Action note_on_first_page(const PageGeometry& page) {
  Action::AddComment a;
  a.annot.page = 0;
  a.annot.kind.tag = AnnotTag::Note;
  a.annot.kind.sub_index = annot::NoteIcon::Comment;
  // Near the top-left corner of what is shown of the page.
  const float x0 = std::min(page.box[0], page.box[2]), y1 = std::max(page.box[1], page.box[3]);
  a.annot.kind.points = {{x0 + 24.0, y1 - 24.0}};
  a.annot.colour = {1, 0.8, 0};
  a.annot.contents = "Checked by the corpus test";
  a.annot.author = "Quillet tests";
  return a;
}

using CommentKey = std::tuple<uint64_t, uint64_t, std::string>;

class CorpusComments : public ::testing::Test {
 protected:
  void check_file(const CorpusFile& f, const fs::path& dir, Tally& tally);
};

void CorpusComments::check_file(const CorpusFile& f, const fs::path& dir, Tally& tally) {
  const std::string pw = f.owner.empty() ? f.password() : f.owner;
  const cos::SharedBytes original = std::make_shared<const cos::Bytes>(testsupport::read_bytes(f.path));
  Session engine;
  std::optional<std::string_view> password;
  if (!pw.empty()) password = pw;
  auto opened = engine.open(f.name, f.path.string(), original, password);
  if (!opened) return tally.note(f.name, "does not open: " + opened.error().message(), "do not open as a session");
  const uint64_t id = *opened;
  SessionState& state = state_of(engine, id);
  if (!state.editable) return tally.count("read-only sessions");
  const cos::Document& doc = state.editable->document;
  const auto annotations = annotation_count(doc);
  if (!annotations || *annotations == 0) return tally.count("files without annotations");
  if (state.report.pages.empty()) return tally.count("files without pages");
  tally.count("files with annotations");

  // The page walk against the page tree's.
  auto ids = annot::page_ids(doc);
  std::vector<cos::ObjectId> tree;
  for (const auto& page : pages::page_list(doc)) tree.push_back(page.id);
  if (!ids || *ids != tree) {
    tally.failure(f.name, fmt::format("the annotation page walk finds {} pages, the page tree {}",
                                      ids ? ids->size() : 0, tree.size()));
    tally.count("page walks that differ from the page tree");
  }

  // The comment list against the inspection's.
  std::set<CommentKey> ours, inspected;
  for (const auto& c : annot::list_comments(doc)) ours.emplace(c.page, c.index, c.subtype);
  for (const auto& c : state.report.comments) inspected.emplace(c.page, c.index, c.subtype);
  if (ours != inspected) {
    // The inspection gathers an annotation once, on the first page whose
    // /Annots lists it; the comment list takes every entry of every page.
    // So an array or annotation shared by pages is listed again on each
    // later page by the comment list alone.
    std::set<std::pair<uint64_t, uint64_t>> repeats;
    std::set<cos::ObjectId> seen;
    for (size_t p = 0; ids && p < ids->size(); ++p) {
      const auto entries = annot::page_annots(doc, (*ids)[p]);
      for (size_t i = 0; i < entries.size(); ++i) {
        const auto ref = entries[i].as_reference();
        if (ref && !seen.insert(*ref).second) repeats.emplace(p, i);
      }
    }
    std::vector<CommentKey> only_ours, only_inspected;
    std::set_difference(ours.begin(), ours.end(), inspected.begin(), inspected.end(), std::back_inserter(only_ours));
    std::set_difference(inspected.begin(), inspected.end(), ours.begin(), ours.end(),
                        std::back_inserter(only_inspected));
    auto show = [](const std::vector<CommentKey>& keys) {
      std::string s;
      for (size_t i = 0; i < keys.size() && i < 3; ++i) {
        s += fmt::format("{}(page {}, {}, {})", i ? ", " : "", std::get<0>(keys[i]) + 1, std::get<1>(keys[i]),
                         std::get<2>(keys[i]));
      }
      return s;
    };
    const bool only_repeats = only_inspected.empty() &&
                              std::all_of(only_ours.begin(), only_ours.end(), [&](const CommentKey& k) {
                                return repeats.contains({std::get<0>(k), std::get<1>(k)});
                              });
    const std::string what = fmt::format("comment lists differ: {} only ours [{}], {} only the inspection's [{}]",
                                         only_ours.size(), show(only_ours), only_inspected.size(),
                                         show(only_inspected));
    if (only_repeats) {
      tally.note(f.name, what + ": annotations listed by more than one page",
                 "comment lists that differ by annotations listed on more than one page");
    } else {
      tally.failure(f.name, what);
      tally.count("comment lists that differ otherwise");
    }
  }

  // The note, saved as an update.
  const auto applied = engine.apply_action(id, note_on_first_page(state.report.pages.front()));
  if (!applied) {
    if (applied.error().kind() == EngineError::Kind::NotPermitted) return tally.count("comments not permitted");
    return tally.failure(f.name, "adding the note failed: " + applied.error().message());
  }
  const auto update = engine.save_incremental(id);
  if (!update) return tally.failure(f.name, "saving failed: " + update.error().message());
  const fs::path before_file = dir / "before.pdf", after_file = dir / "after.pdf";
  testsupport::write_file(before_file, std::string_view(original->data(), original->size()));
  testsupport::write_file(after_file, std::string_view((*update)->data(), (*update)->size()));

  // qpdf may read the update where it gave up on the original (the update's
  // own cross-reference section and trailer are sound): it then reaches the
  // file's own damaged objects, which lie before the appended update.
  const QpdfComplaints before_check = qpdf_complaints(before_file, pw);
  const bool appended = (*update)->size() >= original->size() &&
                        std::equal(original->begin(), original->end(), (*update)->begin());
  size_t old_faults = 0;
  for (const std::string& line : qpdf_complaints(after_file, pw).lines) {
    if (before_check.lines.contains(line)) continue;
    const auto offset = offset_named(line);
    if (before_check.unreadable && appended && offset && *offset < original->size()) {
      ++old_faults;
      continue;
    }
    tally.failure(f.name, "qpdf --check reports something new: " + line);
    tally.count("new qpdf complaints");
  }
  if (before_check.unreadable) {
    tally.note(
        f.name,
        fmt::format("qpdf reads the file only with the update ({} complaints of the file's own bytes)", old_faults),
        "files qpdf reads only with the update");
  }

  const auto before_json = qpdf_json(std::string(original->data(), original->size()),
                                     pw.empty() ? std::nullopt : std::optional(pw));
  const auto after_json = qpdf_json(std::string((*update)->data(), (*update)->size()),
                                    pw.empty() ? std::nullopt : std::optional(pw));
  if (!before_json || !after_json) {
    tally.note(f.name, "qpdf --json=2 does not read it", "files qpdf's JSON does not read");
  } else {
    const auto before = annotations_of(*before_json), after = annotations_of(*after_json);
    if (before.size() != after.size()) tally.failure(f.name, "the page count changed");
    for (size_t p = 0; p < before.size() && p < after.size(); ++p) {
      const size_t added = p == 0 ? 2 : 0;  // the note and its pop-up
      if (after[p].size() != before[p].size() + added) {
        tally.failure(f.name, fmt::format("page {} lists {} annotations instead of {}", p + 1, after[p].size(),
                                          before[p].size() + added));
        continue;
      }
      for (size_t i = 0; i < before[p].size(); ++i) {
        if (before[p][i] == after[p][i]) continue;
        // A password field's value never reaches the saved bytes.
        if (password_field(*before_json, before[p][i]) && before[p][i].contains("/V") && !after[p][i].contains("/V")) {
          nlohmann::json kept = before[p][i];
          kept.erase("/V");
          if (kept == after[p][i]) {
            tally.note(f.name, fmt::format("page {} annotation {}: the password field's value is not saved", p + 1, i),
                       "password field values left out by the save");
            continue;
          }
        }
        std::string keys;
        if (before[p][i].is_object() && after[p][i].is_object()) {
          for (const auto& [k, v] : before[p][i].items()) {
            if (!after[p][i].contains(k) || after[p][i][k] != v) keys += " " + k;
          }
          for (const auto& [k, v] : after[p][i].items()) {
            if (!before[p][i].contains(k)) keys += " +" + k;
          }
        }
        tally.failure(f.name, fmt::format("page {} annotation {} changed:{}", p + 1, i, keys));
        tally.count("annotations changed key by key");
      }
    }
  }

  // Undo gives back the bytes the session opened.
  if (!engine.undo(id)) return tally.failure(f.name, "undo failed");
  if (!state.current_bytes || *state.current_bytes != *original) {
    tally.failure(f.name, "undo does not restore the original bytes");
    tally.count("undos that do not restore the bytes");
  }
  tally.count("checked");
}

TEST_F(CorpusComments, NoteOnFirstPageChangesNothingElse) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "corpus folder not found: " << dir << " (set QUILLET_CORPUS)";
  if (!testsupport::have_tool("qpdf")) GTEST_SKIP() << "peer tool missing: qpdf";
  const std::vector<CorpusFile> files = testsupport::corpus_files(dir);

  // Outside a full run, a spread of the small files that have annotations.
  std::vector<const CorpusFile*> picked;
  if (full_run()) {
    for (const auto& f : files) picked.push_back(&f);
  } else {
    std::vector<const CorpusFile*> small;
    for (const auto& f : files) {
      if (fs::file_size(f.path) <= kSampleMaxBytes) small.push_back(&f);
    }
    const size_t step = std::max<size_t>(1, small.size() / (kSample * 4));
    for (size_t i = 0; i < small.size() && picked.size() < kSample; i += step) {
      const auto bytes = std::make_shared<const cos::Bytes>(testsupport::read_bytes(small[i]->path));
      auto doc = cos::Document::open(bytes, cos::OpenCredentials::password(crypt::SecretBytes(small[i]->password())),
                                     cos::kFullDecodeLimit);
      if (!doc) continue;
      if (auto n = annotation_count(*doc); n && *n > 0) picked.push_back(small[i]);
    }
  }
  testsupport::TempDir tmp("quillet-comments");
  Tally tally;
  testsupport::parallel_for(picked.size(), std::clamp(testsupport::cores(), 2u, 4u), [&](size_t i) {
    const fs::path work = tmp / std::to_string(i);
    fs::create_directories(work);
    try {
      check_file(*picked[i], work, tally);
    } catch (const std::exception& e) {
      tally.failure(picked[i]->name, std::string("exception: ") + e.what());
    }
  });
  tally.print(fmt::format("a note on page 1 of files with annotations ({} of {} files)", picked.size(), files.size()));
  // Every figure, also those that are zero.
  std::string figures;
  for (const char* what : {"files with annotations", "checked", "new qpdf complaints", "annotations changed key by key",
                           "undos that do not restore the bytes", "comment lists that differ otherwise",
                           "comment lists that differ by annotations listed on more than one page",
                           "page walks that differ from the page tree", "files qpdf reads only with the update",
                           "password field values left out by the save"}) {
    figures += fmt::format("{}{}: {}", figures.empty() ? "" : "; ", what, tally.counts[what]);
  }
  std::printf("figures: %s\n", figures.c_str());
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["checked"], 0u);
}

// A page that shares its /Annots array with another page: a note added on
// one leaves the other's list as it was.
TEST_F(CorpusComments, NoteOnPageSharingItsListLeavesTheOtherPage) {
  const fs::path file = testsupport::corpus_dir() / "qpdf" / "rotated-shared-annotations-1.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus file not found: " << file;
  const std::string bytes = testsupport::read_bytes(file);
  Session engine;
  const uint64_t id = session_fixture::open_session(engine, session_fixture::shared(bytes));
  SessionState& state = state_of(engine, id);
  ASSERT_GE(state.report.pages.size(), 4u);
  Action note = note_on_first_page(state.report.pages[2]);
  std::get<Action::AddComment>(note.payload).annot.page = 2;
  ASSERT_TRUE(engine.apply_action(id, note));
  const auto saved = engine.save_full(id);
  ASSERT_TRUE(saved);
  const auto before = qpdf_json(bytes), after = qpdf_json(std::string((*saved)->data(), (*saved)->size()));
  ASSERT_TRUE(before && after);
  const auto b = annotations_of(*before), a = annotations_of(*after);
  ASSERT_EQ(b.size(), a.size());
  EXPECT_EQ(a[2].size(), b[2].size() + 2);
  ASSERT_EQ(a[3].size(), b[3].size());
  for (size_t i = 0; i < b[3].size(); ++i) {
    // A full save numbers objects anew: compare what the entries hold.
    EXPECT_EQ(a[3][i].value("/Subtype", ""), b[3][i].value("/Subtype", "")) << i;
    EXPECT_EQ(a[3][i].value("/Rect", nlohmann::json()), b[3][i].value("/Rect", nlohmann::json())) << i;
  }
}

}  // namespace
}  // namespace quillet::engine
