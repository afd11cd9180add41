// One small step through a session's apply path (write, reopen, verify) on
// the largest file of the folder, next to `qpdf in.pdf out.pdf` on the same
// file in the same run. Steps are undone between rounds, outside the timing.
//   build/release/bench/session_bench [folder] [rounds]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common.hpp"
#include "cos/text.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"
#include "engine/session.hpp"
#include "inspect/inspect.hpp"

using namespace quillet;

namespace {

// A document-information step: sets /Title in the Info dictionary.
engine::Result<void> set_title(cos::Document& doc, const engine::Action& action, engine::ApplyContext&) {
  const auto& a = std::get<engine::Action::SetInfoField>(action.payload);
  cos::Dictionary info;
  if (const cos::Object* entry = doc.trailer.get("Info")) {
    if (auto dict = doc.resolve_dictionary(*entry)) info = *dict;
  }
  info.remove(a.key);
  info.insert(a.key, cos::Object(cos::encode_text_string(a.value)));
  if (auto ref = doc.trailer.get_reference("Info")) {
    doc.set_object(ref->num, ref->gen, cos::Object(std::move(info)));
  } else {
    doc.trailer.insert("Info", cos::Object::reference(doc.add_dictionary(std::move(info)), 0));
  }
  return {};
}

constexpr const char* kOpenPassword = "bench-open";
constexpr const char* kOwnerPassword = "bench-owner";

engine::Action protect() {
  engine::Action::ProtectWithPassword a;
  a.settings.open_password = crypt::SecretBytes(std::string_view(kOpenPassword));
  a.settings.permissions_password = crypt::SecretBytes(std::string_view(kOwnerPassword));
  return a;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Median seconds of `rounds` applications of the step, each undone after.
double time_step(engine::Session& engine, uint64_t id, const std::function<engine::Action()>& make, int rounds,
                 bool& ok) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    engine::Result<void> applied;
    times.push_back(bench::time_seconds([&] { applied = engine.apply_action(id, make()); }));
    if (!applied) {
      std::printf("the step failed: %s\n", applied.error().message().c_str());
      ok = false;
      return 0;
    }
    if (!engine.undo(id)) {
      ok = false;
      return 0;
    }
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto files = bench::load_pdfs(folder);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.bytes->size() > b.bytes->size(); });

  // Opening as a session and one edit, on the three largest files that open
  // as editable sessions without a password.
  engine::register_performer(engine::ActionKind::SetInfoField, &set_title);
  {
    int shown = 0;
    for (const auto& f : files) {
      if (shown == 3) break;
      if (f.password) continue;
      engine::Session probe;
      auto first = probe.open(f.relative, f.path, f.bytes, std::nullopt);
      if (!first || !probe.find(*first)->editable()) continue;
      ++shown;
      std::vector<double> open_times, edit_times;
      uint64_t open_parses = 0, edit_parses = 0;
      for (int i = 0; i < rounds; ++i) {
        engine::Session e;
        const uint64_t before_open = cos::parse_count();
        std::expected<uint64_t, engine::InspectError> opened;
        open_times.push_back(bench::time_seconds([&] { opened = e.open(f.relative, f.path, f.bytes, std::nullopt); }));
        if (!opened) return 1;
        const uint64_t before_edit = cos::parse_count();
        engine::Result<void> applied;
        edit_times.push_back(bench::time_seconds([&] {
          applied = e.apply_action(*opened, engine::Action(engine::Action::SetInfoField{"Title", "Benchmark"}));
        }));
        if (!applied) return 1;
        open_parses = before_edit - before_open;
        edit_parses = cos::parse_count() - before_edit;
      }
      std::printf(
          "open as a session / one edit: %s (%.2f MB): open %.3f ms, edit %.3f ms (median of %d; parses of our "
          "model: open %llu, edit %llu)\n",
          f.relative.c_str(), f.bytes->size() / 1e6, median(open_times) * 1e3, median(edit_times) * 1e3, rounds,
          static_cast<unsigned long long>(open_parses), static_cast<unsigned long long>(edit_parses));
    }
  }

  // The largest file that opens as an editable session without a password.
  engine::Session engine;
  uint64_t id = 0;
  const bench::PdfFile* file = nullptr;
  for (const auto& f : files) {
    if (f.password) continue;
    auto opened = engine.open(f.relative, f.path, f.bytes, std::nullopt);
    if (opened && engine.find(*opened)->editable()) {
      id = *opened;
      file = &f;
      break;
    }
  }
  if (!file) {
    std::printf("no file of %s opens as an editable session\n", folder.c_str());
    return 1;
  }
  std::printf("%s: %.2f MB, %zu pages, %d rounds (median)\n", file->relative.c_str(), file->bytes->size() / 1e6,
              static_cast<size_t>(engine.find(id)->page_count()), rounds);

  engine::register_performer(engine::ActionKind::SetInfoField, &set_title);
  bool ok = true;
  const double protect_time = time_step(engine, id, protect, rounds, ok);
  const double info_time = time_step(
      engine, id,
      [] {
        return engine::Action(engine::Action::SetInfoField{"Title", "Benchmark"});
      },
      rounds, ok);
  if (!ok) return 1;

  // Where the protection step's time goes: the write and the re-read, of the
  // document the session edits, read from the same bytes and written once
  // already, as the session's was by the steps above.
  auto document = cos::Document::open(file->bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  if (!document || !document->save(cos::SaveOptions{})) return 1;
  std::vector<double> write_times, inspect_times;
  for (int i = 0; i < rounds; ++i) {
    cos::Document copy = document->clone();
    crypt::NewEncryption request;
    request.user_password = crypt::SecretBytes(std::string_view(kOpenPassword));
    request.owner_password = crypt::SecretBytes(std::string_view(kOwnerPassword));
    request.kind = crypt::EncryptionKind::Aes256;
    if (!copy.set_encryption(request)) return 1;
    cos::Result<cos::Bytes> out;
    write_times.push_back(bench::time_seconds([&] {
      cos::SaveOptions options;
      options.use_object_streams = true;
      out = copy.save(options);
    }));
    if (!out) return 1;
    auto bytes = std::make_shared<const cos::Bytes>(std::move(*out));
    inspect_times.push_back(
        bench::time_seconds([&] { benchmark::DoNotOptimize(inspect::inspect_document(bytes, kOpenPassword)); }));
  }

  const std::string out = (std::filesystem::temp_directory_path() /
                           ("quillet-session-bench-" + std::to_string(getpid()) + ".pdf"))
                              .string();
  const std::vector<bench::PdfFile> one{*file};
  std::vector<double> qpdf_times, startup_times;
  for (int i = 0; i < rounds; ++i) {
    qpdf_times.push_back(bench::time_peer(one, {"qpdf", "{file}", out}));
    startup_times.push_back(bench::time_peer_startup(1, {"qpdf", "--version"}));
  }
  std::filesystem::remove(out);
  const double qpdf = median(qpdf_times);
  const double startup = median(startup_times);

  std::printf("  protection step: write %.3f s, re-read %.3f s\n", median(write_times), median(inspect_times));
  bench::report("protect with password vs qpdf in out", protect_time, qpdf, startup);
  bench::report("document info step vs qpdf in out", info_time, qpdf, startup);
  std::printf("ours / qpdf: protection %.2fx (%.1f ms vs %.1f ms), document info %.4fx (%.2f ms) (goal: at most 2x)\n",
              protect_time / qpdf, protect_time * 1e3, qpdf * 1e3, info_time / qpdf, info_time * 1e3);
  return 0;
}
