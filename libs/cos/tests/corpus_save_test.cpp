// Saving real files written by others, checked with peer tools: qpdf --check,
// page counts, mutool renders, pdftotext, pdfsig and qpdf's view of the
// encryption. The corpus folder comes from QUILLET_CORPUS (default
// ../shared/corpus from the repository root). Without QUILLET_CORPUS_FULL=1 a
// spread sample of the files is checked, a few pages each; every file left
// out is counted in the printed summary.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
using namespace quillet::cos;
namespace fs = std::filesystem;

namespace {

// ---- settings -----------------------------------------------------------------

using testsupport::CorpusFile;
using testsupport::full_run;
using testsupport::read_bytes;
using testsupport::TempDir;

// How many files each check takes from the corpus outside a full run, and
// how many pages are rendered and compared per file.
constexpr size_t kRoundTripSample = 32;
constexpr size_t kIncrementalSample = 24;
constexpr size_t kRemoveSecuritySample = 12;
constexpr int kComparedPages = 3;
constexpr uint64_t kSampleMaxBytes = 2u << 20;
// Per tool run; a peer tool stuck on a file fails that file, not the suite.
constexpr int kToolTimeoutSeconds = 120;

// ---- running the peer tools -----------------------------------------------------

// A peer tool stuck on a file fails that file, not the suite.
testsupport::RunResult run(const std::vector<std::string>& args) {
  return testsupport::run(args, {.timeout_seconds = kToolTimeoutSeconds});
}

bool have_tools(std::initializer_list<const char*> tools) {
  return std::all_of(tools.begin(), tools.end(), [](const char* t) { return testsupport::have_tool(t); });
}

// qpdf --check: 0 clean, 3 warnings, 2 errors.
struct Check {
  int code = -1;
  // qpdf found the file damaged and read it through its own reconstruction.
  bool damaged = false;
};

Check qpdf_check_full(const fs::path& file, const std::string& pw) {
  std::vector<std::string> args{"qpdf", "--check"};
  if (!pw.empty()) args.push_back("--password=" + pw);
  args.push_back(file.string());
  const auto r = run(args);
  return Check{r.exit_code, (r.out + r.err).find("file is damaged") != std::string::npos};
}

int qpdf_check(const fs::path& file, const std::string& pw) { return qpdf_check_full(file, pw).code; }

bool check_passes(int code) { return code == 0 || code == 3; }

std::optional<int> page_count(const fs::path& file, const std::string& pw) {
  std::vector<std::string> args{"qpdf", "--show-npages"};
  if (!pw.empty()) args.push_back("--password=" + pw);
  args.push_back(file.string());
  const auto r = run(args);
  if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
  try {
    return std::stoi(r.out);
  } catch (...) {
    return std::nullopt;
  }
}

// The text of the first pages; none when pdftotext fails or reports errors
// (it then shows its own repair of a damaged file, not the file).
std::optional<std::string> page_text(const fs::path& file, const std::string& pw, int pages) {
  std::vector<std::string> args{"pdftotext", "-l", std::to_string(pages)};
  if (!pw.empty()) args.insert(args.end(), {"-upw", pw});
  args.insert(args.end(), {file.string(), "-"});
  const auto r = run(args);
  if (r.exit_code != 0 || r.err.find("Error") != std::string::npos) return std::nullopt;
  return r.out;
}

// The page images of the first pages, one PPM each, in page order; none when
// mutool fails or reports errors.
std::optional<std::vector<std::string>> render(const fs::path& file, const std::string& pw, int pages,
                                               const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> args{"mutool", "draw", "-q", "-r", "36"};
  if (!pw.empty()) args.insert(args.end(), {"-p", pw});
  args.insert(args.end(), {"-o", (dir / "p%d.ppm").string(), file.string(), fmt::format("1-{}", pages)});
  const auto r = run(args);
  if (r.exit_code != 0 || r.err.find("error") != std::string::npos) return std::nullopt;
  std::vector<std::string> images;
  for (int i = 1; i <= pages; ++i) images.push_back(read_bytes(dir / fmt::format("p{}.ppm", i)));
  return images;
}

// ---- the corpus -----------------------------------------------------------------

struct Corpus {
  fs::path dir;
  std::vector<CorpusFile> files;  // sorted by name

  static std::optional<Corpus> load() {
    Corpus c;
    c.dir = testsupport::corpus_dir();
    if (!fs::is_directory(c.dir)) return std::nullopt;
    c.files = testsupport::corpus_files(c.dir);
    return c;
  }

  // n files spread evenly over the sorted list (all in a full run), small
  // enough for the sample size cap; `left_out` counts the others.
  std::vector<const CorpusFile*> sample(size_t n, size_t& left_out) const {
    std::vector<const CorpusFile*> small;
    for (const auto& f : files) {
      if (full_run() || fs::file_size(f.path) <= kSampleMaxBytes) small.push_back(&f);
    }
    std::vector<const CorpusFile*> picked;
    if (full_run() || small.size() <= n) {
      picked = small;
    } else {
      for (size_t i = 0; i < n; ++i) picked.push_back(small[i * small.size() / n]);
    }
    left_out = files.size() - picked.size();
    return picked;
  }
};

Result<Document> open_file(const Bytes& bytes, const std::string& pw) {
  return Document::open(std::make_shared<const Bytes>(bytes),
                        pw.empty() ? OpenCredentials::none() : OpenCredentials::password(Bytes(pw)), kFullDecodeLimit);
}

// At most 8 threads: each runs peer tools that use cores of their own.
void parallel_for(size_t n, const std::function<void(size_t)>& body) {
  testsupport::parallel_for(n, std::clamp(testsupport::cores(), 2u, 8u), body);
}

using testsupport::Tally;

// A file this reader cannot open at all is the opening code's matter, not
// the save's: it is listed and counted, never passed over in silence.
void not_opened(Tally& tally, const std::string& file, const std::string& why) {
  tally.note(file, "does not open here: " + why, "does not open here");
}

// An original that qpdf checks and this reader opens, with qpdf's verdict;
// none when either fails (counted, or listed).
struct Original {
  Check check;
  Bytes bytes;
  Result<Document> doc;
};

std::optional<Original> open_original(const CorpusFile& f, Tally& tally) {
  const Check check = qpdf_check_full(f.path, f.password());
  if (!check_passes(check.code)) {
    const testsupport::Encryption encryption = testsupport::encryption(f);
    tally.count(encryption.encrypted && !encryption.password ? "encrypted with a password not known here"
                                                             : "original fails qpdf --check");
    return std::nullopt;
  }
  Bytes bytes = read_bytes(f.path);
  auto doc = open_file(bytes, f.password());
  if (!doc) {
    not_opened(tally, f.name, doc.error().message());
    return std::nullopt;
  }
  return Original{check, std::move(bytes), std::move(doc)};
}

#define REQUIRE_CORPUS_AND_TOOLS(corpus, ...)                                                                       \
  auto corpus = Corpus::load();                                                                                     \
  if (!corpus) GTEST_SKIP() << "corpus folder not found: " << testsupport::corpus_dir() << " (set QUILLET_CORPUS)"; \
  if (!have_tools({__VA_ARGS__})) GTEST_SKIP() << "peer tools missing: " #__VA_ARGS__;

}  // namespace

TEST(CorpusSave, FullSaveRoundTrip) {
  REQUIRE_CORPUS_AND_TOOLS(corpus, "qpdf", "mutool", "pdftotext");
  size_t left_out = 0;
  const auto files = corpus->sample(kRoundTripSample, left_out);
  TempDir tmp("quillet-save");
  Tally tally;
  tally.counts["not sampled"] = left_out;
  parallel_for(files.size(), [&](size_t i) {
    const CorpusFile& f = *files[i];
    auto checked = open_original(f, tally);
    if (!checked) return;
    const Check& original_check = checked->check;
    auto& doc = checked->doc;
    // A damaged original is read through each reader's own repair (qpdf's,
    // mutool's, poppler's, this one's), and those differ: there a difference
    // from the peers is listed, not failed. A sound original must come out
    // the same.
    const bool damaged = original_check.damaged || !doc->repairs->empty();
    if (damaged) tally.count("damaged originals (differences listed, not failed)");
    auto problem = [&](const std::string& what) { damaged ? tally.note(f.name, what) : tally.failure(f.name, what); };
    const auto pages = page_count(f.path, f.password());
    if (!pages) tally.count("qpdf gives no page count for the original, pages not compared");
    const int compared = !pages ? 0 : full_run() ? *pages : std::min(*pages, kComparedPages);
    const fs::path dir = tmp.path() / std::to_string(i);
    fs::create_directories(dir);
    // Pages and text are compared where the peer reads the original without
    // errors of its own; a damaged original is read by each tool's own repair.
    std::optional<std::vector<std::string>> original_images;
    std::optional<std::string> original_text;
    if (compared > 0) {
      original_images = render(f.path, f.password(), compared, dir / "orig");
      original_text = page_text(f.path, f.password(), compared);
      if (!original_images) tally.count("original not rendered cleanly by mutool, pages not compared");
      if (!original_text) tally.count("original not read cleanly by pdftotext, text not compared");
    }

    for (bool packed : {false, true}) {
      const std::string mode = packed ? "object streams" : "table";
      SaveOptions options;
      options.use_object_streams = packed;
      auto out = doc->save_full(options);
      if (!out) return tally.failure(f.name, mode + ": save failed: " + out.error().message());
      const fs::path copy = dir / (packed ? "packed.pdf" : "plain.pdf");
      testsupport::write_file(copy, *out);
      auto back = open_file(*out, f.password());
      if (!back) return tally.failure(f.name, mode + ": the copy does not reopen: " + back.error().message());
      if (!back->repairs->empty()) problem(mode + ": the copy needs repair: " + back->repairs->front());
      const int copy_check = qpdf_check(copy, f.password());
      if (copy_check != 0 && copy_check != original_check.code) {
        problem(fmt::format("{}: qpdf --check gives {} (original {})", mode, copy_check, original_check.code));
      }
      if (pages && page_count(copy, f.password()) != pages) problem(mode + ": page count differs");
      if (original_images &&
          render(copy, f.password(), compared, dir / (packed ? "packed" : "plain")) != original_images) {
        problem(mode + ": pages render differently");
      }
      if (original_text && page_text(copy, f.password(), compared) != original_text) problem(mode + ": text differs");
    }
    tally.count("checked");
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  tally.print(fmt::format("full save round trip ({} of {} files sampled)", files.size(), corpus->files.size()));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["checked"], 0u);
}

namespace {

// Signature number -> whether pdfsig calls it valid.
std::map<int, bool> signature_validity(const fs::path& file) {
  std::map<int, bool> result;
  int current = 0;
  std::istringstream lines(run({"pdfsig", file.string()}).out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Signature #")) current = std::atoi(line.c_str() + 11);
    if (line.find("Signature Validation:") != std::string::npos) {
      result[current] = line.find("Signature is Valid.") != std::string::npos;
    }
  }
  return result;
}

}  // namespace

namespace {

// What a document's interactive form holds, read through this library (a
// kid takes its parent's field type): files of a kind are chosen by this,
// never by their names.
struct FormFields {
  size_t fields = 0;  // terminal fields
  size_t signed_fields = 0;  // signature fields with a value
};

FormFields form_fields(const Document& doc) {
  FormFields out;
  const Object* root_ref = doc.trailer.get("Root");
  auto root = root_ref ? doc.resolve_dictionary(*root_ref) : std::nullopt;
  const Object* acro_ref = root ? root->get("AcroForm") : nullptr;
  auto acro = acro_ref ? doc.resolve_dictionary(*acro_ref) : std::nullopt;
  const Object* fields_ref = acro ? acro->get("Fields") : nullptr;
  if (!fields_ref) return out;
  // Bounded: a damaged form may loop through its kids.
  size_t visits = 0;
  std::function<void(const Object&, bool, int)> walk = [&](const Object& entry, bool is_sig, int depth) {
    if (depth > 32 || ++visits > 10000) return;
    auto field = doc.resolve_dictionary(entry);
    if (!field) return;
    if (const Object* ft = field->get("FT")) is_sig = doc.resolve(*ft)->is_name("Sig");
    if (const Object* kids_ref = field->get("Kids")) {
      const ObjectRef kids = doc.resolve(*kids_ref);
      if (const Array* list = kids->as_array(); list && !list->empty()) {
        // Kids with a /T of their own are fields; the others are its widgets.
        bool has_field_kids = false;
        for (const Object& kid : *list) {
          auto k = doc.resolve_dictionary(kid);
          if (k && k->get("T")) {
            has_field_kids = true;
            walk(kid, is_sig, depth + 1);
          }
        }
        if (has_field_kids) return;
      }
    }
    ++out.fields;
    const Object* value = field->get("V");
    if (is_sig && value && !doc.resolve(*value)->is_null()) ++out.signed_fields;
  };
  const ObjectRef fields = doc.resolve(*fields_ref);
  if (const Array* list = fields->as_array()) {
    for (const Object& f : *list) walk(f, false, 0);
  }
  return out;
}

// Adds an object and a reference to it from the catalog, saves incrementally
// and checks the update with qpdf, this reader and, for a signed original,
// pdfsig: every signature valid before stays valid.
void update_incrementally(const CorpusFile& f, const fs::path& copy, Tally& tally) {
  auto checked = open_original(f, tally);
  if (!checked) return;
  const Check& original_check = checked->check;
  const Bytes& original = checked->bytes;
  auto& doc = checked->doc;
  if (doc->revisions->empty()) {
    // Its cross-reference data had to be rebuilt: the save is a rewrite.
    tally.count("rebuilt on open, rewritten instead");
    return;
  }
  const bool is_signed = form_fields(*doc).signed_fields > 0;
  auto root = doc->root_id();
  if (!root) return tally.failure(f.name, "no catalog reference");
  Dictionary marker;
  marker.insert("Note", Object::string("added by an incremental update"));
  const uint32_t added = doc->add_dictionary(std::move(marker));
  Object catalog = *doc->get_object(root->num);
  if (!catalog.is_dict()) return tally.failure(f.name, "catalog is not a dictionary");
  catalog.as_dict()->insert("QuilletMarker", Object::reference(added, 0));
  doc->set_object(root->num, root->gen, std::move(catalog));

  SaveOptions options;
  options.prune_unreachable = true;
  auto out = doc->save(options);
  if (!out) return tally.failure(f.name, "save failed: " + out.error().message());
  if (!out->starts_with(original)) return tally.failure(f.name, "the original bytes are not a prefix");
  testsupport::write_file(copy, *out);
  const int copy_check = qpdf_check(copy, f.password());
  if (copy_check != 0 && copy_check != original_check.code) {
    // An update leaves a damaged original as damaged as it was.
    const std::string what = fmt::format("qpdf --check gives {} (original {})", copy_check, original_check.code);
    original_check.damaged ? tally.note(f.name, what) : tally.failure(f.name, what);
  }
  auto back = open_file(*out, f.password());
  if (!back) return tally.failure(f.name, "the update does not reopen: " + back.error().message());
  auto reopened_catalog = back->resolve_dictionary(back->trailer.get("Root") ? *back->trailer.get("Root") : Object());
  const Object* ref = reopened_catalog ? reopened_catalog->get("QuilletMarker") : nullptr;
  if (!ref || !back->resolve(*ref)->is_dict()) tally.failure(f.name, "the added object is not found");

  if (is_signed) {
    const auto before = signature_validity(f.path);
    const auto after = signature_validity(copy);
    size_t valid = 0;
    for (const auto& [n, ok] : before) {
      if (!ok) continue;
      ++valid;
      auto it = after.find(n);
      if (it == after.end() || !it->second) tally.failure(f.name, fmt::format("signature #{} no longer valid", n));
    }
    tally.count(valid > 0 ? "signed files whose signatures stay valid" : "signed files pdfsig finds no valid signature in");
  }
  tally.count("checked");
  std::error_code ec;
  fs::remove(copy, ec);
}

}  // namespace

TEST(CorpusSave, IncrementalUpdate) {
  REQUIRE_CORPUS_AND_TOOLS(corpus, "qpdf", "pdfsig");
  size_t left_out = 0;
  const auto files = corpus->sample(kIncrementalSample, left_out);
  TempDir tmp("quillet-save");
  Tally tally;
  tally.counts["not sampled"] = left_out;
  parallel_for(files.size(),
               [&](size_t i) { update_incrementally(*files[i], tmp.path() / fmt::format("{}.pdf", i), tally); });
  tally.print(fmt::format("incremental update ({} of {} files sampled)", files.size(), corpus->files.size()));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_GT(tally.counts["checked"], 0u);
}

// Every signed file of the folder, whatever its size: found by reading its
// form, so a folder without one says so instead of failing.
TEST(CorpusSave, IncrementalUpdateOfSignedFilesKeepsTheirSignatures) {
  REQUIRE_CORPUS_AND_TOOLS(corpus, "qpdf", "pdfsig");
  std::vector<const CorpusFile*> signed_files;
  std::mutex found;
  parallel_for(corpus->files.size(), [&](size_t i) {
    const CorpusFile& f = corpus->files[i];
    auto doc = open_file(read_bytes(f.path), f.password());
    if (!doc || form_fields(*doc).signed_fields == 0) return;
    std::lock_guard lock(found);
    signed_files.push_back(&f);
  });
  if (signed_files.empty()) GTEST_SKIP() << "the corpus folder has no signed file";
  std::sort(signed_files.begin(), signed_files.end(), [](auto* a, auto* b) { return a->name < b->name; });
  TempDir tmp("quillet-save");
  Tally tally;
  parallel_for(signed_files.size(), [&](size_t i) {
    update_incrementally(*signed_files[i], tmp.path() / fmt::format("{}.pdf", i), tally);
  });
  tally.print(fmt::format("incremental update of signed files ({} of {} files)", signed_files.size(),
                          corpus->files.size()));
  EXPECT_TRUE(tally.failures.empty());
  if (tally.counts["signed files whose signatures stay valid"] == 0) {
    GTEST_SKIP() << "pdfsig finds no valid signature in the corpus folder's " << signed_files.size()
                 << " signed files (or none of them opens cleanly)";
  }
}

namespace {

struct KindCase {
  crypt::EncryptionKind kind;
  const char* name;
  int r;
};

// Files looked at, smallest first, for ones to encrypt anew.
constexpr size_t kEncryptionCandidates = 400;

constexpr KindCase kKinds[] = {
    {crypt::EncryptionKind::Rc4_40, "RC4 40", 2},
    {crypt::EncryptionKind::Rc4_128, "RC4 128", 3},
    {crypt::EncryptionKind::Aes128, "AES-128", 4},
    {crypt::EncryptionKind::Aes256, "AES-256", 6},
};

crypt::NewEncryption new_encryption(crypt::EncryptionKind kind, std::string_view user, std::string_view owner,
                                    int32_t permissions) {
  crypt::NewEncryption r;
  for (size_t i = 0; i < r.seed.size(); ++i)
    r.seed[i] = static_cast<uint8_t>(i * 13 + 5);  // the ID mixes in fresh randomness anyway
  r.user_password = crypt::SecretBytes(user);
  r.owner_password = crypt::SecretBytes(owner);
  r.permissions = permissions;
  r.kind = kind;
  return r;
}

std::string show_encryption(const fs::path& file, const std::string& pw) {
  return run({"qpdf", "--show-encryption", "--password=" + pw, file.string()}).out;
}

// Sound files to encrypt anew, chosen by what they are: not encrypted, clean
// to qpdf --check and to this reader, with text pdftotext reads on the first
// page, not signed. In order of size, the smallest such file and, where the
// folder has them, one with several pages and one with a form.
struct ToEncrypt {
  std::vector<const CorpusFile*> files;
  std::vector<std::string> missing;  // the kinds the folder has none of
};

// The /Count of the page tree's root, 0 when it has none.
int64_t page_tree_count(const Document& doc) {
  const Object* root_ref = doc.trailer.get("Root");
  auto root = root_ref ? doc.resolve_dictionary(*root_ref) : std::nullopt;
  const Object* pages_ref = root ? root->get("Pages") : nullptr;
  auto pages = pages_ref ? doc.resolve_dictionary(*pages_ref) : std::nullopt;
  const Object* count = pages ? pages->get("Count") : nullptr;
  return count ? doc.resolve(*count)->as_integer().value_or(0) : 0;
}

ToEncrypt files_to_encrypt(const Corpus& corpus) {
  std::vector<const CorpusFile*> by_size;
  for (const auto& f : corpus.files) {
    if (fs::file_size(f.path) <= kSampleMaxBytes) by_size.push_back(&f);
  }
  std::stable_sort(by_size.begin(), by_size.end(),
                   [](auto* a, auto* b) { return fs::file_size(a->path) < fs::file_size(b->path); });
  const CorpusFile *small = nullptr, *several_pages = nullptr, *form = nullptr;
  size_t looked_at = 0;
  for (const CorpusFile* f : by_size) {
    if ((small && several_pages && form) || ++looked_at > kEncryptionCandidates) break;
    // This reader's view first, the peer tools only for a file still wanted.
    auto doc = open_file(read_bytes(f->path), "");
    if (!doc || doc->security || !doc->repairs->empty()) continue;
    const FormFields fields = form_fields(*doc);
    if (fields.signed_fields > 0) continue;
    const bool as_form = fields.fields > 0 && !form;
    const bool as_several_pages = !as_form && !several_pages && page_tree_count(*doc) > 1;
    if (!as_form && !as_several_pages && small) continue;
    if (testsupport::encryption(*f).encrypted) continue;
    const Check check = qpdf_check_full(f->path, "");
    if (check.code != 0 || check.damaged) continue;
    const auto text = page_text(f->path, "", 1);
    if (!text || text->find_first_not_of(" \t\r\n\f") == std::string::npos) continue;
    if (as_form) {
      form = f;
    } else if (as_several_pages && page_count(f->path, "").value_or(0) > 1) {
      several_pages = f;
    } else if (!small) {
      small = f;
    }
  }
  ToEncrypt out;
  for (auto [f, kind] : {std::pair{small, "one page"}, std::pair{several_pages, "several pages"},
                         std::pair{form, "a form"}}) {
    if (f) {
      out.files.push_back(f);
    } else {
      out.missing.push_back(kind);
    }
  }
  return out;
}

}  // namespace

TEST(CorpusSave, NewEncryptionOfEveryKind) {
  REQUIRE_CORPUS_AND_TOOLS(corpus, "qpdf", "pdftotext");
  const ToEncrypt chosen = files_to_encrypt(*corpus);
  if (chosen.files.empty()) {
    GTEST_SKIP() << "the corpus folder has no sound unencrypted file with text (among its "
                 << kEncryptionCandidates << " smallest)";
  }
  for (const auto& kind : chosen.missing) {
    fmt::print("new encryption: none of the corpus folder's {} smallest files is a sound unencrypted file with text "
               "and {}\n",
               kEncryptionCandidates, kind);
  }
  TempDir tmp("quillet-save");
  Tally tally;
  // print (bit 3), copy (bit 5), fill in forms (bit 9)
  constexpr int32_t kPermissions = 0x4 | 0x10 | 0x100;
  std::vector<std::pair<const CorpusFile*, const KindCase*>> jobs;
  for (const CorpusFile* f : chosen.files) {
    for (const auto& k : kKinds) jobs.emplace_back(f, &k);
  }
  parallel_for(jobs.size(), [&](size_t i) {
    const auto& [f, k] = jobs[i];
    const std::string what = fmt::format("{} ({})", f->name, k->name);
    auto doc = open_file(read_bytes(f->path), "");
    if (!doc) return tally.failure(what, "does not open: " + doc.error().message());
    const auto original_text = page_text(f->path, "", 1);
    if (!original_text) return tally.failure(what, "pdftotext cannot read the original");

    // User and owner password.
    Document both = doc->clone();
    if (auto r = both.set_encryption(new_encryption(k->kind, "U", "O", kPermissions)); !r) {
      return tally.failure(what, "set_encryption: " + r.error().message());
    }
    auto out = both.save(SaveOptions{});
    if (!out) return tally.failure(what, "save: " + out.error().message());
    const fs::path copy = tmp.path() / fmt::format("{}-both.pdf", i);
    testsupport::write_file(copy, *out);
    if (!check_passes(qpdf_check(copy, "U"))) tally.failure(what, "qpdf --check --password=U fails");
    const std::string as_user = show_encryption(copy, "U");
    for (const char* line :
         {"Supplied password is user password", "print low resolution: allowed", "extract for any purpose: allowed",
          "modify other: not allowed", "modify anything: not allowed"}) {
      if (as_user.find(line) == std::string::npos) tally.failure(what, fmt::format("qpdf does not show \"{}\"", line));
    }
    if (as_user.find(fmt::format("R = {}\n", k->r)) == std::string::npos) tally.failure(what, "wrong revision");
    if (as_user.find("P = -3628\n") == std::string::npos) tally.failure(what, "wrong /P: " + as_user.substr(0, 40));
    if (show_encryption(copy, "O").find("Supplied password is owner password") == std::string::npos) {
      tally.failure(what, "the owner password does not give full rights");
    }
    if (check_passes(qpdf_check(copy, ""))) tally.failure(what, "opens without a password");
    if (page_text(copy, "U", 1) != original_text) tally.failure(what, "text differs after encryption");

    // A user password alone: it is the owner password too, and the empty
    // password opens nothing.
    Document user_only = doc->clone();
    if (auto r = user_only.set_encryption(new_encryption(k->kind, "only", "", kPermissions)); !r) {
      return tally.failure(what, "set_encryption: " + r.error().message());
    }
    auto out2 = user_only.save(SaveOptions{});
    if (!out2) return tally.failure(what, "save: " + out2.error().message());
    const fs::path copy2 = tmp.path() / fmt::format("{}-user.pdf", i);
    testsupport::write_file(copy2, *out2);
    if (check_passes(qpdf_check(copy2, ""))) tally.failure(what, "user-only file opens with the empty password");
    if (show_encryption(copy2, "only").find("Supplied password is owner password") == std::string::npos) {
      tally.failure(what, "user-only file: the user password is not the owner password");
    }
    tally.count("checked");
  });
  std::string names;
  for (const CorpusFile* f : chosen.files) names += (names.empty() ? "" : ", ") + f->name;
  tally.print(fmt::format("new encryption ({} files x 4 kinds: {})", chosen.files.size(), names));
  EXPECT_TRUE(tally.failures.empty());
  EXPECT_EQ(tally.counts["checked"], jobs.size());
}

TEST(CorpusSave, RemovingSecurity) {
  REQUIRE_CORPUS_AND_TOOLS(corpus, "qpdf");
  // Encrypted files of the corpus: those with a listed password and the
  // others (a sample of them outside a full run). The trailer's /Encrypt is
  // never compressed, so files without those bytes are passed over; qpdf
  // tells of the others.
  std::vector<const CorpusFile*> files;
  size_t not_sampled = 0;
  for (const auto& f : corpus->files) {
    const Bytes head = read_bytes(f.path);
    if (head.find("/Encrypt") == std::string::npos) continue;
    if (!f.password().empty() || full_run() || files.size() < kRemoveSecuritySample) {
      files.push_back(&f);
    } else {
      ++not_sampled;
    }
  }
  TempDir tmp("quillet-save");
  Tally tally;
  tally.counts["encrypted, not sampled"] = not_sampled;
  parallel_for(files.size(), [&](size_t i) {
    const CorpusFile& f = *files[i];
    // A file passwords.tsv does not list is asked of qpdf: it may need a
    // password not known here.
    std::string pw = f.owner.empty() ? f.password() : f.owner;
    if (!f.listed) {
      const testsupport::Encryption encryption = testsupport::encryption(f);
      if (encryption.encrypted && !encryption.password) {
        tally.note(f.name, "encrypted with a password not known here, left out", "password not known");
        return;
      }
      pw = encryption.password.value_or("");
    }
    if (!check_passes(qpdf_check(f.path, pw))) {
      tally.count("original fails qpdf --check");
      return;
    }
    const std::string shown = show_encryption(f.path, pw);
    if (shown.find("File is not encrypted") != std::string::npos) {
      tally.count("not encrypted after all");
      return;
    }
    auto doc = open_file(read_bytes(f.path), pw);
    if (!doc) return not_opened(tally, f.name, doc.error().message());
    const std::string id = [&] {
      Bytes b;
      if (const Object* o = doc->trailer.get("ID")) write_to(*o, b);
      return b;
    }();
    doc->remove_encryption();
    auto out = doc->save(SaveOptions{});
    if (!out) return tally.failure(f.name, "save: " + out.error().message());
    const fs::path copy = tmp.path() / fmt::format("{}.pdf", i);
    testsupport::write_file(copy, *out);
    if (!check_passes(qpdf_check(copy, ""))) tally.failure(f.name, "qpdf --check without a password fails");
    if (run({"qpdf", "--show-encryption", copy.string()}).out.find("File is not encrypted") == std::string::npos) {
      tally.failure(f.name, "still encrypted");
    }
    auto back = open_file(*out, "");
    if (!back) return tally.failure(f.name, "does not reopen: " + back.error().message());
    Bytes id_after;
    if (const Object* o = back->trailer.get("ID")) write_to(*o, id_after);
    if (!id.empty() && id_after != id) tally.failure(f.name, "the ID changed");
    tally.count("checked");
  });
  tally.print(fmt::format("removing security ({} encrypted files)", files.size()));
  EXPECT_TRUE(tally.failures.empty());
  if (files.empty()) GTEST_SKIP() << "the corpus folder has no encrypted file";
  if (tally.counts["checked"] == 0) {
    GTEST_SKIP() << "the corpus folder has no encrypted file that qpdf checks clean with a known password";
  }
}
