// Adding a comment through a session (write, reopen, verify the saved update)
// on the largest file of the folder that has annotations, and on the largest
// whose comments lack appearances, each next to `qpdf in.pdf out.pdf` on the
// same file in the same run; and what the session's appearance cache spares
// the reopen after the next change.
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

struct Figures {
  double seconds = 0;  // median of the rounds
  uint64_t hits = 0;   // the reopen after the next change: appearances from the cache
  uint64_t draws = 0;  // and drawn
  bool failed = false;
};

// Rounds of AddComment (write, reopen, verify the saved update), each undone
// outside the timing; the undo's reopen is the next change's.
Figures add_comment_rounds(engine::Session& engine, uint64_t id, int rounds) {
  engine::SessionState& state = *engine::SessionAccess::state(engine, id);
  const engine::PageGeometry first_page = state.report.pages.front();
  Figures out;
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    engine::Result<void> applied;
    engine::Result<void> verified;
    times.push_back(bench::time_seconds([&] {
      applied = engine.apply_action(id, note(first_page, i));
      if (!applied) return;
      auto update = engine.save_incremental(id);
      verified = update ? engine.verify_saved_bytes(id, *update)
                        : engine::Result<void>(std::unexpected(update.error()));
    }));
    if (!applied || !verified) {
      std::printf("the step failed: %s\n", (!applied ? applied.error() : verified.error()).message().c_str());
      out.failed = true;
      return out;
    }
    const auto& cache = *state.editable->appearance_cache;
    const uint64_t hits_before = cache.hits, draws_before = cache.draws;
    if (!engine.undo(id)) {
      out.failed = true;
      return out;
    }
    out.hits = cache.hits - hits_before;
    out.draws = cache.draws - draws_before;
  }
  out.seconds = median(times);
  return out;
}

// Our rounds next to `qpdf in.pdf out.pdf` on the same file, and the cache's figures.
bool time_comment(engine::Session& engine, uint64_t id, const bench::PdfFile& file, size_t annotations, int rounds,
             const std::string& what) {
  engine::SessionState& state = *engine::SessionAccess::state(engine, id);
  std::printf("%s: %s: %.2f MB, %zu pages, %zu annotations, %d rounds (median)\n", what.c_str(), file.relative.c_str(),
              file.bytes->size() / 1e6, state.report.pages.size(), annotations, rounds);
  const Figures ours = add_comment_rounds(engine, id, rounds);
  if (ours.failed) return false;
  const std::string out =
      (std::filesystem::temp_directory_path() / ("quillet-annot-bench-" + std::to_string(getpid()) + ".pdf")).string();
  const std::vector<bench::PdfFile> one{file};
  std::vector<double> qpdf_times, startup_times;
  for (int i = 0; i < rounds; ++i) {
    qpdf_times.push_back(bench::time_peer(one, {"qpdf", "{file}", out}));
    startup_times.push_back(bench::time_peer_startup(1, {"qpdf", "--version"}));
  }
  std::filesystem::remove(out);
  const double qpdf = median(qpdf_times), startup = median(startup_times);
  bench::report("add a comment (write, reopen, verify) vs qpdf in out", ours.seconds, qpdf, startup);
  std::printf("ours / qpdf: %.2fx (%.1f ms vs %.1f ms) (goal: at most 2x)\n", ours.seconds / qpdf, ours.seconds * 1e3,
              qpdf * 1e3);
  std::printf("the reopen after the next change (undo): %llu appearances from the cache, %llu drawn\n",
              static_cast<unsigned long long>(ours.hits), static_cast<unsigned long long>(ours.draws));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto files = bench::load_pdfs(folder);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.bytes->size() > b.bytes->size(); });

  // The largest file with annotations that opens as an editable session
  // without a password; and the largest whose comments lack appearances
  // (drawn for the renderer when it opens), where the cache has work.
  engine::Session engine;
  bool largest_done = false, drawn_done = false;
  for (const auto& f : files) {
    if (largest_done && drawn_done) break;
    if (f.password) continue;
    auto doc = bench::open(f);
    size_t annotations = 0;
    if (!doc || (annotations = annotation_count(*doc)) == 0) continue;
    auto opened = engine.open(f.relative, f.path, f.bytes, std::nullopt);
    if (!opened) continue;
    const uint64_t id = *opened;
    engine::SessionState& state = *engine::SessionAccess::state(engine, id);
    if (!engine.find(id)->editable() || engine.find(id)->page_count() == 0) {
      engine.close(id);
      continue;
    }
    const bool draws = state.editable->appearance_cache && state.editable->appearance_cache->draws > 0;
    if (!largest_done) {
      if (!time_comment(engine, id, f, annotations, rounds, "the largest file with annotations")) return 1;
      largest_done = true;
      if (draws) drawn_done = true;
    } else if (draws) {
      if (!time_comment(engine, id, f, annotations, rounds, "the largest file with comments drawn for display")) return 1;
      drawn_done = true;
    }
    engine.close(id);
  }
  if (!largest_done) {
    std::printf("no file of %s with annotations opens as an editable session\n", folder.c_str());
    return 1;
  }
  if (!drawn_done) std::printf("no file of %s has comments without an appearance\n", folder.c_str());
  return 0;
}
