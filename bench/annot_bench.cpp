// Adding a comment through a session (write, reopen, verify the saved update)
// on the largest file of the folder that has annotations, next to
// `qpdf in.pdf out.pdf` on the same file in the same run; and what the
// session's appearance cache spares the reopen after the next change.
// Steps are undone between rounds, outside the timing.
//   build/release/bench/annot_bench [folder] [rounds]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "annot/access.hpp"
#include "common.hpp"
#include "engine/session.hpp"
#include "session_state.hpp"

using namespace quillet;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

size_t annotation_count(const cos::Document& doc) {
  auto ids = annot::page_ids(doc);
  if (!ids) return 0;
  size_t n = 0;
  for (const cos::ObjectId& page : *ids) n += annot::page_annots(doc, page).size();
  return n;
}

engine::Action note(const engine::PageGeometry& page, int round) {
  engine::Action::AddComment a;
  a.annot.page = 0;
  a.annot.kind.tag = engine::AnnotTag::Note;
  const double x0 = std::min(page.box[0], page.box[2]), y1 = std::max(page.box[1], page.box[3]);
  a.annot.kind.points = {{x0 + 24.0 + round, y1 - 24.0}};
  a.annot.colour = {1, 0.8, 0};
  a.annot.contents = "Benchmark note";
  a.annot.author = "Quillet bench";
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto files = bench::load_pdfs(folder);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.bytes->size() > b.bytes->size(); });

  // The largest file with annotations that opens as an editable session
  // without a password.
  engine::Session engine;
  uint64_t id = 0;
  size_t annotations = 0;
  const bench::PdfFile* file = nullptr;
  for (const auto& f : files) {
    if (f.password) continue;
    auto doc = bench::open(f);
    if (!doc || (annotations = annotation_count(*doc)) == 0) continue;
    auto opened = engine.open(f.relative, f.path, f.bytes, std::nullopt);
    if (opened && engine.find(*opened)->editable() && engine.find(*opened)->page_count() > 0) {
      id = *opened;
      file = &f;
      break;
    }
  }
  if (!file) {
    std::printf("no file of %s with annotations opens as an editable session\n", folder.c_str());
    return 1;
  }
  engine::SessionState& state = *engine::SessionAccess::state(engine, id);
  const engine::PageGeometry first_page = state.report.pages.front();
  std::printf("%s: %.2f MB, %zu pages, %zu annotations, %d rounds (median)\n", file->relative.c_str(),
              file->bytes->size() / 1e6, state.report.pages.size(), annotations, rounds);

  std::vector<double> times;
  uint64_t hits = 0, draws = 0;
  for (int i = 0; i < rounds; ++i) {
    engine::Result<void> applied;
    engine::Result<void> verified;
    times.push_back(bench::time_seconds([&] {
      applied = engine.apply_action(id, note(first_page, i));
      if (!applied) return;
      auto update = engine.save_incremental(id);
      verified = update ? engine.verify_saved_bytes(id, *update) : engine::Result<void>(std::unexpected(update.error()));
    }));
    if (!applied || !verified) {
      std::printf("the step failed: %s\n", (!applied ? applied.error() : verified.error()).message().c_str());
      return 1;
    }
    // The next change's reopen: what the cache gave and what had to be drawn.
    const auto& cache = *state.editable->appearance_cache;
    const uint64_t hits_before = cache.hits, draws_before = cache.draws;
    if (!engine.undo(id)) return 1;
    hits = cache.hits - hits_before;
    draws = cache.draws - draws_before;
  }

  const std::string out = (std::filesystem::temp_directory_path() /
                           ("quillet-annot-bench-" + std::to_string(getpid()) + ".pdf"))
                              .string();
  const std::vector<bench::PdfFile> one{*file};
  std::vector<double> qpdf_times, startup_times;
  for (int i = 0; i < rounds; ++i) {
    qpdf_times.push_back(bench::time_peer(one, {"qpdf", "{file}", out}));
    startup_times.push_back(bench::time_peer_startup(1, {"qpdf", "--version"}));
  }
  std::filesystem::remove(out);
  const double ours = median(times), qpdf = median(qpdf_times), startup = median(startup_times);
  bench::report("add a comment (write, reopen, verify) vs qpdf in out", ours, qpdf, startup);
  std::printf("ours / qpdf: %.2fx (%.1f ms vs %.1f ms) (goal: at most 2x)\n", ours / qpdf, ours * 1e3, qpdf * 1e3);
  std::printf("the reopen after the next change (undo): %llu appearances from the cache, %llu drawn\n",
              static_cast<unsigned long long>(hits), static_cast<unsigned long long>(draws));
  return 0;
}
