// The questions the interface asks a session on every frame: the permission
// queries, the security summary, the window title and the requirement of
// every command code, on the largest file of the folder that opens as an
// editable session, on
// the largest encrypted one, on the largest of revision 6 (opened with
// their passwords) and on the largest whose window shows its own title. Each must answer in
// under kLimitMicros; the figures are printed next to the limit.
//   build/release/bench/engine_query_bench [folder] [--benchmark_... flags]

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common.hpp"
#include "crypt/security.hpp"
#include "engine/document_queries.hpp"
#include "engine/interface_queries.hpp"
#include "engine/session.hpp"
#include "organize/info.hpp"
#include "organize/initial_view.hpp"

using namespace quillet;

namespace {

constexpr double kLimitMicros = 20;

struct Opened {
  std::string label;
  const bench::PdfFile* file = nullptr;
  uint64_t id = 0;
};

// The largest file (files are sorted largest first) that `wanted` accepts and
// that opens as an editable session with its password.
std::optional<Opened> open_largest(engine::Session& engine, const std::vector<bench::PdfFile>& files,
                                   const std::function<bool(const bench::PdfFile&)>& wanted, std::string label) {
  for (const auto& f : files) {
    if (!wanted(f)) continue;
    std::optional<std::string_view> password;
    if (f.password) password = *f.password;
    auto id = engine.open(f.relative, f.path, f.bytes, password);
    if (!id) continue;
    if (!engine.find(*id)->editable()) {
      engine.close(*id);
      continue;
    }
    return Opened{std::move(label), &f, *id};
  }
  return std::nullopt;
}

bool encrypted(const bench::PdfFile& f) {
  auto doc = bench::open(f);
  return doc && doc->security != nullptr;
}

// Revision 6 reads its permissions by decrypting /Perms on every question.
bool revision_6(const bench::PdfFile& f) {
  auto doc = bench::open(f);
  return doc && doc->security != nullptr && doc->security->dict.r == 6;
}

// The window title comes from the Info dictionary: DisplayDocTitle and a Title.
bool shows_its_title(const bench::PdfFile& f) {
  auto doc = bench::open(f);
  return doc && organize::display_doc_title(*doc) && organize::info_value(*doc, "Title").has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  auto files = bench::load_pdfs(folder);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.bytes->size() > b.bytes->size(); });

  engine::Session engine;
  std::vector<Opened> sessions;
  if (auto any = open_largest(
          engine, files, [](const bench::PdfFile&) { return true; }, "largest")) {
    sessions.push_back(*any);
  }
  if (auto locked = open_largest(engine, files, encrypted, "encrypted")) sessions.push_back(*locked);
  if (auto r6 = open_largest(engine, files, revision_6, "revision6")) {
    if (sessions.empty() || sessions.back().file != r6->file) sessions.push_back(*r6);
  }
  if (auto titled = open_largest(engine, files, shows_its_title, "titled")) sessions.push_back(*titled);
  if (sessions.empty()) {
    std::printf("no file of %s opens as an editable session\n", folder.c_str());
    return 1;
  }

  std::vector<std::string> names;
  for (const Opened& o : sessions) {
    const engine::DocumentSession& d = *engine.find(o.id);
    const auto summary = d.security_summary();
    std::printf("%s: %s (%.2f MB, %llu pages, %s, %s)\n", o.label.c_str(), o.file->relative.c_str(),
                o.file->bytes->size() / 1e6, static_cast<unsigned long long>(d.page_count()),
                summary ? std::string(summary->cipher).c_str() : "not encrypted",
                d.has_restrictions() ? "restricted" : "unrestricted");

    const uint64_t id = o.id;
    auto add = [&](const std::string& what, std::function<void()> body) {
      const std::string name = o.label + "." + what;  // no "/": the reporter cuts names there
      names.push_back(name);
      benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) {
        for (auto _ : state) body();
      })->Unit(benchmark::kNanosecond);
    };
    add("has_restrictions", [&d] { benchmark::DoNotOptimize(d.has_restrictions()); });
    add("allows_all_changes", [&d] { benchmark::DoNotOptimize(d.allows_all_changes()); });
    add("can_modify", [&d] { benchmark::DoNotOptimize(d.can_modify()); });
    add("can_comment", [&d] { benchmark::DoNotOptimize(d.can_comment()); });
    add("can_change_pages", [&d] { benchmark::DoNotOptimize(d.can_change_pages()); });
    add("check_copy_permission", [&d] { benchmark::DoNotOptimize(d.check_copy_permission()); });
    add("security_summary", [&d] { benchmark::DoNotOptimize(d.security_summary()); });
    add("document_title", [&d] { benchmark::DoNotOptimize(d.document_title()); });
    for (uint8_t code = 0; code <= engine::kLastRequirementCode; ++code) {
      const auto requirement = static_cast<engine::CommandRequirement>(code);
      add("requirement_met(" + std::to_string(code) + ")",
          [&engine, requirement, id] { benchmark::DoNotOptimize(engine::requirement_met(requirement, engine, id)); });
    }
  }

  auto times = bench::run_benchmarks(argc, argv);
  std::printf("\n%-48s %12s\n", "query", "per call");
  double worst = 0;
  size_t over = 0;
  for (const std::string& name : names) {
    const double micros = times[name] * 1e6;
    worst = std::max(worst, micros);
    if (micros >= kLimitMicros) ++over;
    std::printf("%-48s %9.3f us%s\n", name.c_str(), micros, micros >= kLimitMicros ? "  OVER THE LIMIT" : "");
  }
  std::printf("\n%zu queries, slowest %.3f us, %zu at or over the limit of %.0f us\n", names.size(), worst, over,
              kLimitMicros);
  return over == 0 ? 0 : 1;
}
