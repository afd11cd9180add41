// The security answers of sessions over real encrypted files written by
// others, checked against qpdf --show-encryption: the summary's cipher
// against qpdf's stream method (an RC4 file without crypt filters by its key
// length), and, opened with the user password, each permission answer and
// the print, change, comment, copy and page requirements against qpdf's
// allowed / not allowed lines. Opened with the owner password nothing is
// restricted; protection set or removed in the session changes the answers
// as the rule says. Every encrypted file of QUILLET_CORPUS is checked (the
// folder's passwords.tsv tells the passwords); the steps that rewrite the
// document run on every file with QUILLET_CORPUS_FULL=1, else on a spread
// sample of the smaller ones. A file this reader does not open is listed, not
// failed: opening is checked by the session tests.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "crypt/secret.hpp"
#include "engine/document_queries.hpp"
#include "engine/interface_queries.hpp"
#include "engine/permissions.hpp"
#include "engine/session.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::CorpusFile;
using testsupport::Tally;

constexpr int kToolTimeoutSeconds = 60;
// Outside a full run the steps that rewrite the document (protect, remove
// security) are taken on this many files spread over those up to
// kStepMaxBytes.
constexpr size_t kStepSample = 6;
constexpr unsigned kWorkers = 3;
constexpr uint64_t kStepMaxBytes = 1u << 20;

// What qpdf shows of a file opened with one password.
struct Shown {
  // qpdf read the file's encryption (a file qpdf cannot read counts as not
  // encrypted).
  bool encrypted = false;
  bool opened = false;
  bool user = false;   // the password is the user password
  bool owner = false;  // the password is the owner password
  int r = 0;
  uint32_t p = 0;
  std::map<std::string, bool> allowed;  // "modify other" -> allowed
  std::optional<std::string> stream_method;
  std::optional<int> bits;  // the key length qpdf reads
};

Shown show(const fs::path& file, const std::string& password) {
  Shown s;
  const auto r = testsupport::run(
      {"qpdf", "--show-encryption", "--password=" + password, file.string()},
      {.timeout_seconds = kToolTimeoutSeconds, .error_output = testsupport::ErrorOutput::Merge});
  s.encrypted = r.out.starts_with("R = ") || r.out.find("\nR = ") != std::string::npos;
  if (!s.encrypted || r.out.find("Incorrect password supplied") != std::string::npos) return s;
  if (r.exit_code != 0 && r.exit_code != 3) return s;
  s.opened = true;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "Supplied password is user password") s.user = true;
    if (line == "Supplied password is owner password") s.owner = true;
    if (line.starts_with("R = ")) s.r = std::atoi(line.c_str() + 4);
    if (line.starts_with("P = ")) s.p = static_cast<uint32_t>(std::atoll(line.c_str() + 4));
    if (line.starts_with("stream encryption method: ")) s.stream_method = line.substr(26);
    for (const char* verdict : {": allowed", ": not allowed"}) {
      if (line.ends_with(verdict)) s.allowed[line.substr(0, line.size() - strlen(verdict))] = verdict[2] == 'a';
    }
  }
  if (s.stream_method) return s;
  // Without crypt filters the key length tells the RC4 cipher.
  const auto json = testsupport::run({"qpdf", "--json", "--json-key=encrypt", "--password=" + password, file.string()},
                                     {.timeout_seconds = kToolTimeoutSeconds});
  std::smatch m;
  if (std::regex_search(json.out, m, std::regex("\"bits\": ([0-9]+)"))) s.bits = std::stoi(m[1]);
  return s;
}

// The cipher text qpdf's reading names: the stream method from crypt
// filters, else RC4 by its key length.
std::optional<std::string_view> expected_cipher(const Shown& s) {
  if (s.stream_method) {
    if (*s.stream_method == "AESv3") return kCipherAes256;
    if (*s.stream_method == "AESv2") return kCipherAes128;
    if (*s.stream_method == "RC4") return kCipherRc4_128;
    if (*s.stream_method == "none") return kCipherAttachmentsOnly;
    return std::nullopt;
  }
  if (!s.bits) return std::nullopt;
  return *s.bits <= 40 ? kCipherRc4_40 : kCipherRc4_128;
}

bool allowed(const Shown& s, const std::string& what) {
  auto it = s.allowed.find(what);
  return it != s.allowed.end() && it->second;
}

struct Answer {
  const char* what;
  bool ours, peer;
};

// Our answers and qpdf's for a session opened with a password qpdf calls
// the user password only. Revision 2 has only bits 3 to 6 and qpdf reads its
// assembly right from bit 4 alone, while our page changes take bit 11 or
// bit 4 at every revision: there bit 11 comes from qpdf's P value.
std::vector<Answer> user_answers(const Session& engine, uint64_t id, const Shown& s) {
  const DocumentSession& d = *engine.find(id);
  const bool modify = allowed(s, "modify other");
  const bool assemble = s.r >= 3 ? allowed(s, "modify document assembly") : (s.p & kPermitAssemble) != 0;
  const bool pages = modify || assemble;
  const bool annotate = allowed(s, "modify annotations");
  const bool copy = allowed(s, "extract for any purpose");
  const bool print = allowed(s, "print low resolution");
  std::vector<Answer> answers = {
      {"can_modify", d.can_modify(), modify},
      {"can_comment", d.can_comment(), annotate},
      {"can_change_pages", d.can_change_pages(), pages},
      {"check_copy_permission", d.check_copy_permission().has_value(), copy},
      {"Print", requirement_met(CommandRequirement::Print, engine, id), print},
      {"ContentChanges", requirement_met(CommandRequirement::ContentChanges, engine, id), modify},
      {"Annotate", requirement_met(CommandRequirement::Annotate, engine, id), annotate},
      {"CopyContent", requirement_met(CommandRequirement::CopyContent, engine, id), copy},
      {"PageChanges", requirement_met(CommandRequirement::PageChanges, engine, id), pages},
  };
  if (s.r >= 3) {
    const bool all = modify && annotate && copy && print && allowed(s, "modify forms") &&
                     allowed(s, "extract for accessibility") && allowed(s, "modify document assembly") &&
                     allowed(s, "print high resolution");
    answers.push_back({"allows_all_changes", d.allows_all_changes(), all});
    answers.push_back({"has_restrictions", d.has_restrictions(), !all});
  }
  return answers;
}

// Every answer of a session nothing restricts.
std::vector<std::string> restricted_answers(const Session& engine, uint64_t id) {
  const DocumentSession& d = *engine.find(id);
  std::vector<std::string> wrong;
  const std::pair<const char*, bool> answers[] = {
      {"has_restrictions", !d.has_restrictions()},
      {"allows_all_changes", d.allows_all_changes()},
      {"can_modify", d.can_modify()},
      {"can_comment", d.can_comment()},
      {"can_change_pages", d.can_change_pages()},
      {"check_copy_permission", d.check_copy_permission().has_value()},
      {"Restrictions", !requirement_met(CommandRequirement::Restrictions, engine, id)},
  };
  for (const auto& [what, fine] : answers) {
    if (!fine) wrong.push_back(what);
  }
  for (auto r : {CommandRequirement::Print, CommandRequirement::ContentChanges, CommandRequirement::Annotate,
                 CommandRequirement::CopyContent, CommandRequirement::PageChanges}) {
    if (!requirement_met(r, engine, id)) wrong.push_back(fmt::format("requirement {}", static_cast<int>(r)));
  }
  return wrong;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

std::optional<uint64_t> open_as(Session& engine, const CorpusFile& f, const cos::SharedBytes& bytes,
                                const std::string& password, Tally& tally, const char* which) {
  auto id = engine.open(f.name, std::nullopt, bytes, password);
  if (!id) {
    tally.note(f.name, fmt::format("does not open with the {} password: {}", which, id.error().message()),
               "files that do not open here");
    return std::nullopt;
  }
  if (!engine.find(*id)->editable()) {
    tally.note(f.name, fmt::format("read-only with the {} password", which), "read-only sessions");
    return std::nullopt;
  }
  return *id;
}

void check_user(const CorpusFile& f, const Shown& s, const cos::SharedBytes& bytes, bool steps, Tally& tally) {
  if (!s.opened || !s.user) {
    tally.count("user password not known here");
    return;
  }
  Session engine;
  const auto id = open_as(engine, f, bytes, f.user, tally, "user");
  if (!id) return;
  const DocumentSession& d = *engine.find(*id);

  const auto summary = d.security_summary();
  const auto cipher = expected_cipher(s);
  if (!summary) {
    tally.failure(f.name, "no security summary");
  } else if (!cipher) {
    tally.note(f.name, fmt::format("qpdf names no cipher (ours: {})", summary->cipher));
  } else if (summary->cipher != *cipher) {
    tally.failure(f.name, fmt::format("cipher {} where qpdf reads {}", summary->cipher, *cipher));
  } else {
    tally.count("cipher agreements");
  }
  if (summary && summary->full_rights != s.owner) {
    tally.failure(f.name, fmt::format("full rights {} where qpdf's owner match is {}", summary->full_rights, s.owner));
  }

  if (s.owner) {
    // The user password is the owner password too: full rights.
    if (auto wrong = restricted_answers(engine, *id); !wrong.empty()) {
      tally.failure(f.name, "restricted with a password that is also the owner's: " + joined(wrong));
    } else {
      tally.count("files whose user password is the owner's, unrestricted");
    }
  } else {
    for (const Answer& a : user_answers(engine, *id, s)) {
      if (a.ours == a.peer) {
        tally.count("permission answers agreeing with qpdf");
      } else {
        tally.failure(f.name, fmt::format("{}: ours {}, qpdf {}", a.what, a.ours, a.peer));
      }
    }
  }

  if (!steps) return;
  // Removing the security needs every permission; once removed nothing is
  // restricted and there is nothing to describe.
  const bool all = d.allows_all_changes();
  auto removed = engine.apply_action(*id, Action::RemoveSecurity{});
  if (removed.has_value() != all) {
    tally.failure(f.name, fmt::format("removing security with the user password: {} though all changes are {}",
                                      removed ? "done" : removed.error().message(), all ? "allowed" : "not allowed"));
  } else if (!removed && removed.error().kind() != EngineError::Kind::NotPermitted) {
    tally.failure(f.name, "removal refused for another reason: " + removed.error().message());
  } else if (removed) {
    if (auto wrong = restricted_answers(engine, *id); !wrong.empty() || d.security_summary()) {
      tally.failure(f.name, "after removal with the user password: " + joined(wrong));
    } else {
      tally.count("removals with the user password, unrestricted after");
    }
  } else {
    tally.count("removals with the user password refused as not permitted");
  }
}

void check_owner(const CorpusFile& f, const cos::SharedBytes& bytes, bool steps, Tally& tally) {
  if (f.owner.empty()) {
    tally.count("owner password not known here");
    return;
  }
  const Shown s = show(f.path, f.owner);
  if (!s.opened || !s.owner) {
    tally.note(f.name, "qpdf does not take the listed owner password as the owner's");
    return;
  }
  Session engine;
  const auto id = open_as(engine, f, bytes, f.owner, tally, "owner");
  if (!id) return;
  const DocumentSession& d = *engine.find(*id);
  const auto summary = d.security_summary();
  auto wrong = restricted_answers(engine, *id);
  if (!summary || !summary->full_rights || !summary->unrestricted || summary->pending) wrong.push_back("summary");
  if (!wrong.empty()) {
    tally.failure(f.name, "with the owner password: " + joined(wrong));
  } else {
    tally.count("files unrestricted with the owner password");
  }
  if (!steps) return;

  Action::ProtectWithPassword protect;
  protect.settings.open_password = crypt::SecretBytes(std::string_view("corpus-user"));
  protect.settings.permissions_password = crypt::SecretBytes(std::string_view("corpus-owner"));
  protect.settings.allow_copying = 0;
  protect.settings.encryption = 2;  // AES-128
  if (auto applied = engine.apply_action(*id, protect); !applied) {
    tally.failure(f.name, "protection failed: " + applied.error().message());
    return;
  }
  const auto pending = d.security_summary();
  // The file as opened still governs (with full rights) until it is saved.
  wrong = restricted_answers(engine, *id);
  if (!pending || !pending->pending || pending->full_rights || pending->cipher != kCipherAes128 ||
      (pending->permissions & kPermitCopy) != 0) {
    wrong.push_back("pending summary");
  }
  if (!wrong.empty()) {
    tally.failure(f.name, "after protection: " + joined(wrong));
  } else {
    tally.count("protections pending with full rights kept");
  }

  if (!engine.undo(*id)) {
    tally.failure(f.name, "undoing the protection failed");
    return;
  }
  if (auto removed = engine.apply_action(*id, Action::RemoveSecurity{}); !removed) {
    tally.failure(f.name, "removal with the owner password failed: " + removed.error().message());
    return;
  }
  wrong = restricted_answers(engine, *id);
  if (d.security_summary()) wrong.push_back("summary still present");
  if (!requirement_met(CommandRequirement::WritableFile, engine, *id) ||
      requirement_met(CommandRequirement::PasswordProtected, engine, *id)) {
    wrong.push_back("requirements 15/16");
  }
  if (!wrong.empty()) {
    tally.failure(f.name, "after removal: " + joined(wrong));
  } else {
    tally.count("removals with the owner password, unrestricted after");
  }
}

TEST(CorpusSecurity, AnswersAgreeWithQpdf) {
  const fs::path dir = testsupport::corpus_dir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "corpus folder not found: " << dir << " (set QUILLET_CORPUS)";
  if (!testsupport::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";

  // The trailer's /Encrypt is never inside a compressed stream: a file
  // without those bytes is not encrypted, and qpdf is asked about the rest.
  const std::vector<CorpusFile> files = testsupport::corpus_files(dir);
  std::vector<const CorpusFile*> candidates;
  for (const CorpusFile& f : files) {
    if (testsupport::read_bytes(f.path).find("/Encrypt") != std::string::npos) candidates.push_back(&f);
  }
  std::vector<std::optional<Shown>> shown(candidates.size());
  testsupport::parallel_for(candidates.size(), kWorkers, [&](size_t i) {
    if (Shown s = show(candidates[i]->path, candidates[i]->user); s.encrypted) shown[i] = std::move(s);
  });
  struct Encrypted {
    const CorpusFile* file;
    Shown user;
    bool steps = false;
  };
  std::vector<Encrypted> encrypted;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (shown[i]) encrypted.push_back({candidates[i], std::move(*shown[i])});
  }
  if (encrypted.empty()) GTEST_SKIP() << "no encrypted file in " << dir;

  // The sample: small files whose owner password is known, for the owner's
  // steps, else any small ones.
  std::vector<Encrypted*> small, small_with_owner;
  for (Encrypted& e : encrypted) {
    if (testsupport::full_run()) e.steps = true;
    if (fs::file_size(e.file->path) > kStepMaxBytes) continue;
    small.push_back(&e);
    if (!e.file->owner.empty()) small_with_owner.push_back(&e);
  }
  if (!small_with_owner.empty()) small = small_with_owner;
  for (size_t i = 0; i < std::min(kStepSample, small.size()); ++i) {
    small[i * small.size() / std::min(kStepSample, small.size())]->steps = true;
  }

  Tally tally;
  tally.counts["files in the folder"] = files.size();
  tally.counts["encrypted files"] = encrypted.size();
  testsupport::parallel_for(encrypted.size(), kWorkers, [&](size_t i) {
    const Encrypted& e = encrypted[i];
    const auto bytes = std::make_shared<const cos::Bytes>(testsupport::read_bytes(e.file->path));
    if (!e.steps) tally.count("files left out of the rewriting steps (not a full run)");
    check_user(*e.file, e.user, bytes, e.steps, tally);
    check_owner(*e.file, bytes, e.steps, tally);
  });
  tally.print("security answers against qpdf");
  EXPECT_TRUE(tally.failures.empty());
}

}  // namespace
}  // namespace quillet::engine
