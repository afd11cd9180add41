// Sessions over real files written by others, checked with peer tools: each
// file is opened as a session, protected with a password, undone, redone and
// saved in full and incrementally; qpdf checks every output and shows its
// encryption, mutool renders the pages, and pdfsig checks that signed files
// keep their signatures valid (they are only ever saved incrementally). The
// corpus folder comes from QUILLET_CORPUS (default ../shared/corpus from the
// repository root). Without QUILLET_CORPUS_FULL=1 a spread sample of the
// files is checked (the signed ones among them), on their first page; every
// file left out is counted in the printed summary.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/session.hpp"
#include "session_fixture.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
using namespace session_fixture;
using testsupport::CorpusFile;
using testsupport::full_run;

// Outside a full run: this many files spread over the corpus, each at most
// kSampleMaxBytes, plus every signed file up to that size; one page each.
constexpr size_t kSample = 16;
constexpr uint64_t kSampleMaxBytes = 1u << 20;
constexpr int kSampledPages = 1;
// Per tool run; a peer tool stuck on a file fails that file, not the suite.
constexpr int kToolTimeoutSeconds = 120;

// The passwords the protection step sets.
constexpr std::string_view kUserPassword = "quillet-user";
constexpr std::string_view kOwnerPassword = "quillet-owner";

testsupport::RunResult run(const std::vector<std::string>& args) {
  return testsupport::run(args, {.timeout_seconds = kToolTimeoutSeconds});
}

// qpdf --check: 0 clean, 3 warnings, 2 errors; `damaged` when qpdf read the
// file through its own reconstruction.
struct Check {
  int code = -1;
  bool damaged = false;
  int signal = 0;  // qpdf crashed
};

Check qpdf_check(const fs::path& file, std::string_view pw) {
  std::vector<std::string> args{"qpdf", "--check"};
  if (!pw.empty()) args.push_back(fmt::format("--password={}", pw));
  args.push_back(file.string());
  const auto r = run(args);
  return Check{r.exit_code, (r.out + r.err).find("file is damaged") != std::string::npos, r.signal};
}

// Whether qpdf --check also crashes on qpdf's own AES-256 encryption of the
// file: then a crash on our encrypted copy says nothing about the copy.
bool qpdf_crashes_on_its_own_encryption(const fs::path& original, std::string_view pw, const fs::path& dir) {
  const fs::path copy = dir / "qpdf-encrypted.pdf";
  std::vector<std::string> args{"qpdf"};
  if (!pw.empty()) args.push_back(fmt::format("--password={}", pw));
  args.insert(args.end(), {"--encrypt", std::string(kUserPassword), std::string(kOwnerPassword), "256", "--",
                           original.string(), copy.string()});
  run(args);
  return fs::exists(copy) && qpdf_check(copy, kUserPassword).signal != 0;
}

bool passes(const Check& c) { return c.code == 0 || c.code == 3; }

std::string show_encryption(const fs::path& file, std::string_view pw) {
  return run({"qpdf", "--show-encryption", fmt::format("--password={}", pw), file.string()}).out;
}

// The page images of pages 1..n, one PPM each; none when mutool fails or
// reports errors.
std::optional<std::vector<std::string>> render(const fs::path& file, std::string_view pw, int pages,
                                               const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> args{"mutool", "draw", "-q", "-r", "36"};
  if (!pw.empty()) args.insert(args.end(), {"-p", std::string(pw)});
  args.insert(args.end(), {"-o", (dir / "p%d.ppm").string(), file.string(), fmt::format("1-{}", pages)});
  const auto r = run(args);
  if (r.exit_code != 0 || r.err.find("error") != std::string::npos) return std::nullopt;
  std::vector<std::string> images;
  for (int i = 1; i <= pages; ++i) images.push_back(testsupport::read_bytes(dir / fmt::format("p{}.ppm", i)));
  return images;
}

// Signature number -> whether pdfsig calls it valid.
std::map<int, bool> signature_validity(const fs::path& file, std::string_view pw) {
  std::vector<std::string> args{"pdfsig"};
  if (!pw.empty()) args.insert(args.end(), {"-upw", std::string(pw)});
  args.push_back(file.string());
  std::map<int, bool> result;
  int current = 0;
  std::istringstream lines(run(args).out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Signature #")) current = std::atoi(line.c_str() + 11);
    if (line.find("Signature Validation:") != std::string::npos) {
      result[current] = line.find("Signature is Valid.") != std::string::npos;
    }
  }
  return result;
}

using testsupport::Tally;

// Everything a refused step must leave as it was.
struct Unchanged {
  size_t undo, redo;
  bool modified;
  const cos::Bytes* current;
  explicit Unchanged(const SessionState& s)
      : undo(s.editable ? s.editable->undo.size() : 0),
        redo(s.editable ? s.editable->redo.size() : 0),
        modified(s.modified),
        current(s.current_bytes.get()) {}
  bool operator==(const Unchanged&) const = default;
};

bool is_signed_file(const CorpusFile& f) {
  return testsupport::read_bytes(f.path).find("/ByteRange") != std::string::npos;
}

class CorpusSession : public WithTestPerformers {
 protected:
  // The files to check and how many were left out.
  std::vector<const CorpusFile*> pick(const std::vector<CorpusFile>& files, size_t& left_out) {
    std::vector<const CorpusFile*> picked;
    if (full_run()) {
      for (const auto& f : files) picked.push_back(&f);
    } else {
      std::vector<const CorpusFile*> small;
      for (const auto& f : files) {
        if (fs::file_size(f.path) <= kSampleMaxBytes) small.push_back(&f);
      }
      for (size_t i = 0; i < std::min(kSample, small.size()); ++i) {
        picked.push_back(small[i * small.size() / std::min(kSample, small.size())]);
      }
      for (const CorpusFile* f : small) {
        if (std::find(picked.begin(), picked.end(), f) == picked.end() && is_signed_file(*f)) picked.push_back(f);
      }
    }
    left_out = files.size() - picked.size();
    return picked;
  }

  void check_file(const CorpusFile& f, const fs::path& dir, Tally& tally);
  void check_signed(const CorpusFile& f, Session& engine, uint64_t id, const cos::SharedBytes& original,
                    const std::string& pw, const fs::path& dir, Tally& tally);
};

Action protect() {
  Action::ProtectWithPassword a;
  a.settings.open_password = crypt::SecretBytes(kUserPassword);
  a.settings.permissions_password = crypt::SecretBytes(kOwnerPassword);
  a.settings.printing = 1;  // low resolution
  a.settings.changes = 0;
  a.settings.allow_copying = 0;
  a.settings.allow_screen_readers = 1;
  a.settings.encryption = 3;  // AES-256
  return a;
}

// What qpdf must show for the protection asked for, with the user password.
constexpr std::string_view kShownToUser[] = {
    "R = 6",
    "Supplied password is user password",
    "extract for accessibility: allowed",
    "extract for any purpose: not allowed",
    "print low resolution: allowed",
    "print high resolution: not allowed",
    "modify document assembly: not allowed",
    "modify forms: not allowed",
    "modify annotations: not allowed",
    "modify other: not allowed",
    "stream encryption method: AESv3",
};

void CorpusSession::check_file(const CorpusFile& f, const fs::path& dir, Tally& tally) {
  // With owner rights when the owner password is known.
  const std::string pw = f.owner.empty() ? f.password() : f.owner;
  const cos::SharedBytes original = std::make_shared<const cos::Bytes>(testsupport::read_bytes(f.path));
  const Check original_check = qpdf_check(f.path, pw);
  // A damaged original is read through each reader's own repair; there a
  // difference from the peers is listed, not failed.
  const bool damaged = !passes(original_check) || original_check.damaged;
  if (damaged) tally.count("damaged originals (differences listed, not failed)");
  auto problem = [&](const std::string& what) {
    damaged ? tally.note(f.name, what, "differences on damaged originals") : tally.failure(f.name, what);
  };

  Session engine;
  std::optional<std::string_view> password;
  if (!pw.empty()) password = pw;
  auto opened = engine.open(f.name, f.path.string(), original, password);
  if (!opened) {
    // Opening is the reading code's matter: listed and counted, never
    // passed over in silence.
    return tally.note(f.name, "does not open as a session: " + opened.error().message(), "do not open as a session");
  }
  const uint64_t id = *opened;
  const DocumentSession& session = *engine.find(id);
  const SessionState& state = state_of(engine, id);
  if (!session.editable()) {
    auto refused = engine.apply_action(id, protect());
    if (refused || refused.error().kind() != EngineError::Kind::NotEditable) {
      tally.failure(f.name, "a read-only session was not refused as not editable");
    }
    return tally.note(f.name, "read-only: " + session.read_only_reason().value_or(""), "read-only sessions");
  }
  if (session.modified()) tally.failure(f.name, "modified right after opening");

  if (session.has_signed_field()) return check_signed(f, engine, id, original, pw, dir, tally);

  const int pages = static_cast<int>(session.page_count());
  const int compared = full_run() ? pages : std::min(pages, kSampledPages);
  std::optional<std::vector<std::string>> original_images;
  if (compared > 0) {
    original_images = render(f.path, pw, compared, dir / "original");
    if (!original_images) tally.count("original not rendered cleanly by mutool, pixels not compared");
  }

  // Apply.
  const Unchanged before(state);
  auto applied = engine.apply_action(id, protect());
  if (!applied) {
    if (Unchanged(state) != before) tally.failure(f.name, "a refused step changed the session");
    if (applied.error().kind() == EngineError::Kind::NotPermitted && f.owner.empty()) {
      // Opened with the user password only: the restrictions hold.
      tally.count("refused: restricted and the owner password is not known");
      auto saved = engine.save_incremental(id);
      if (!saved || **saved != *original) tally.failure(f.name, "an unchanged session does not save as the file");
      return;
    }
    // A damaged original may be read into a document that does not reopen
    // once written; the step is then refused, which is what is checked.
    return problem("protection refused: " + applied.error().message());
  }
  if (!session.modified()) tally.failure(f.name, "not modified after the step");
  if (!session.report().encrypted) tally.failure(f.name, "the report does not show the new encryption");
  if (state.editable->undo.size() != 1) tally.failure(f.name, "the step is not on the undo stack");

  // Checks bytes written with the new protection.
  auto check_protected = [&](const cos::SharedBytes& bytes, const std::string& what, bool pixels) {
    const fs::path file = dir / (what + ".pdf");
    testsupport::write_file(file, *bytes);
    const Check checked = qpdf_check(file, kUserPassword);
    if (checked.signal != 0 && qpdf_crashes_on_its_own_encryption(f.path, pw, dir)) {
      tally.note(f.name, what + ": qpdf --check crashes on the encrypted copy, as on its own encryption of the file",
                 "qpdf crashes on encrypted copies, its own too");
    } else if (!passes(checked) || (checked.code != 0 && checked.code != original_check.code)) {
      problem(
          fmt::format("{}: qpdf --check --password gives {} (original {})", what, checked.code, original_check.code));
    }
    if (passes(qpdf_check(file, ""))) tally.failure(f.name, what + ": opens without a password");
    const std::string shown = show_encryption(file, kUserPassword);
    for (std::string_view line : kShownToUser) {
      if (shown.find(line) == std::string::npos) {
        tally.failure(f.name, fmt::format("{}: qpdf --show-encryption does not show \"{}\"", what, line));
      }
    }
    if (show_encryption(file, kOwnerPassword).find("Supplied password is owner password") == std::string::npos) {
      tally.failure(f.name, what + ": the owner password does not give owner rights");
    }
    if (pixels && original_images && render(file, kUserPassword, compared, dir / what) != original_images) {
      problem(what + ": pages render differently from the original");
    }
  };
  check_protected(session.current_bytes(), "applied", false);

  // Undo: the original bytes again.
  auto undone = engine.undo(id);
  if (!undone) return tally.failure(f.name, "undo failed: " + undone.error().message());
  if (undone->text() != "Protect with password") tally.failure(f.name, "undo gives the label " + undone->text());
  if (session.modified()) tally.failure(f.name, "still modified after undoing the only step");
  if (*session.current_bytes() == *original) {
    tally.count("undo gives back the original bytes");
  } else {
    const fs::path file = dir / "undone.pdf";
    testsupport::write_file(file, *session.current_bytes());
    if (original_images && render(file, pw, compared, dir / "undone") != original_images) {
      tally.failure(f.name, "the undone document renders differently from the original");
    } else {
      tally.count("undo gives other bytes that render the same");
    }
  }

  // Redo.
  auto redone = engine.redo(id);
  if (!redone) return tally.failure(f.name, "redo failed: " + redone.error().message());
  if (!session.modified()) tally.failure(f.name, "not modified after redo");
  if (!session.report().encrypted) tally.failure(f.name, "redo does not bring the encryption back");

  // Both saves, then adopting the full one.
  auto update = engine.save_incremental(id);
  if (!update) return tally.failure(f.name, "incremental save failed: " + update.error().message());
  if (auto verified = engine.verify_saved_bytes(id, *update); !verified) {
    tally.failure(f.name, "incremental save does not verify: " + verified.error().message());
  }
  check_protected(*update, "incremental", false);
  auto full = engine.save_full(id);
  if (!full) return tally.failure(f.name, "full save failed: " + full.error().message());
  if (auto verified = engine.verify_saved_bytes(id, *full); !verified) {
    tally.failure(f.name, "full save does not verify: " + verified.error().message());
  }
  check_protected(*full, "full", true);
  if (auto adopted = engine.adopt_saved_bytes(id, *full, std::nullopt); !adopted) {
    return tally.failure(f.name, "adopting the full save failed: " + adopted.error().message());
  }
  if (session.modified()) tally.failure(f.name, "modified after adopting the saved bytes");
  if (!engine.undo(id) || !session.modified()) tally.failure(f.name, "undoing past the save does not set modified");
  tally.count("checked");
}

// A signed file: steps that would rewrite it are refused, appended steps
// are saved only incrementally, and the signatures stay valid.
void CorpusSession::check_signed(const CorpusFile& f, Session& engine, uint64_t id, const cos::SharedBytes& original,
                                 const std::string& pw, const fs::path& dir, Tally& tally) {
  const DocumentSession& session = *engine.find(id);
  const SessionState& state = state_of(engine, id);
  const Unchanged before(state);
  // Opened without owner rights, the restrictions may refuse a step first.
  auto restricted = [&](const EngineError& e) {
    return e.kind() == EngineError::Kind::NotPermitted && f.owner.empty();
  };
  auto refused = engine.apply_action(id, protect());
  if (refused || (refused.error().kind() != EngineError::Kind::NotInSignedDocument && !restricted(refused.error()))) {
    tally.failure(f.name, "protecting a signed document was not refused");
  }
  if (Unchanged(state) != before) tally.failure(f.name, "the refused step changed the session");
  auto full = engine.save_full(id);
  if (full || full.error().kind() != EngineError::Kind::SignedDocument) {
    tally.failure(f.name, "a full save of a signed document was not refused");
  }

  auto step = engine.apply_action(id, info_action("Title", "Signed and annotated"));
  if (!step && restricted(step.error())) {
    if (Unchanged(state) != before) tally.failure(f.name, "the refused step changed the session");
    auto saved = engine.save_incremental(id);
    if (!saved || **saved != *original) tally.failure(f.name, "an unchanged session does not save as the file");
    tally.count("signed and restricted: steps refused, the file kept as it is");
    tally.count("checked");
    return;
  }
  if (!step) return tally.failure(f.name, "an appended step failed: " + step.error().message());
  if (!session.modified()) tally.failure(f.name, "not modified after the step");
  if (!engine.undo(id) || session.modified() || *session.current_bytes() != *original) {
    tally.failure(f.name, "undo does not give back the signed file");
  }
  if (!engine.redo(id) || !session.modified()) tally.failure(f.name, "redo does not bring the step back");
  full = engine.save_full(id);
  if (full || full.error().kind() != EngineError::Kind::SignedDocument) {
    tally.failure(f.name, "a full save of a changed signed document was not refused");
  }
  auto update = engine.save_incremental(id);
  if (!update) return tally.failure(f.name, "incremental save failed: " + update.error().message());
  if (!(*update)->starts_with(*original)) return tally.failure(f.name, "the signed bytes are not kept as a prefix");
  const fs::path file = dir / "signed-update.pdf";
  testsupport::write_file(file, **update);
  const Check original_check = qpdf_check(f.path, pw);
  const Check checked = qpdf_check(file, pw);
  if (checked.code != 0 && checked.code != original_check.code) {
    const std::string what = fmt::format("qpdf --check gives {} (original {})", checked.code, original_check.code);
    original_check.damaged || !passes(original_check) ? tally.note(f.name, what, "differences on damaged originals")
                                                      : tally.failure(f.name, what);
  }
  size_t valid = 0;
  const auto after = signature_validity(file, pw);
  for (const auto& [n, ok] : signature_validity(f.path, pw)) {
    if (!ok) continue;
    ++valid;
    auto it = after.find(n);
    if (it == after.end() || !it->second) tally.failure(f.name, fmt::format("signature #{} no longer valid", n));
  }
  tally.count(valid > 0 ? "signed files whose valid signatures stay valid"
                        : "signed files pdfsig finds no valid signature in");
  if (auto adopted = engine.adopt_saved_bytes(id, *update, std::nullopt); !adopted || session.modified()) {
    tally.failure(f.name, "adopting the update does not clear the modified flag");
  }
  tally.count("checked");
}

TEST_F(CorpusSession, ProtectUndoRedoAndSave) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "corpus folder not found: " << dir << " (set QUILLET_CORPUS)";
  for (const char* tool : {"qpdf", "mutool", "pdfsig"}) {
    if (!testsupport::have_tool(tool)) GTEST_SKIP() << "peer tool missing: " << tool;
  }
  const std::vector<CorpusFile> files = testsupport::corpus_files(dir);
  size_t left_out = 0;
  const std::vector<const CorpusFile*> picked = pick(files, left_out);
  testsupport::TempDir tmp("quillet-session");
  Tally tally;
  tally.counts["not sampled"] = left_out;
  testsupport::parallel_for(picked.size(), std::clamp(testsupport::cores(), 2u, 8u), [&](size_t i) {
    const fs::path work = tmp / std::to_string(i);
    fs::create_directories(work);
    try {
      check_file(*picked[i], work, tally);
    } catch (const std::exception& e) {
      tally.failure(picked[i]->name, std::string("exception: ") + e.what());
    }
    std::error_code ec;
    fs::remove_all(work, ec);
  });
  tally.print(fmt::format("sessions over the corpus ({} of {} files{})", picked.size(), files.size(),
                          full_run() ? ", every page" : ", first page"));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["checked"], 0u);
}

}  // namespace
}  // namespace quillet::engine
