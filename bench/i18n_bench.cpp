// Interface translations: the per-frame lookup `tr`, which must not allocate,
// and reading a catalog of the largest shipped size (about 270 KB) once.
//
//   build/<config>/bench/i18n_bench
//
// The "allocs" counter is the number of heap allocations per call.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app-ui/i18n.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace i18n = quillet::ui::i18n;

// A catalog shaped like the shipped ones: comment blocks, plain entries, a
// few contexts and plurals, about `bytes` long.
std::string generated_catalog(std::size_t bytes) {
  std::string text = "# Test catalog.\n# Rules: context<TAB>source<TAB>translation; \\n, \\t and \\\\ escapes.\n\n";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    if (i % 100 == 0) text += "\n# ---- group " + std::to_string(i / 100) + " ----\n";
    const std::string n = std::to_string(i);
    if (i % 50 == 7) {
      text += "@plural\t{n} item " + n + "|{n} items " + n + "\t{n} Element " + n + "|{n} Elemente " + n + "\n";
    } else if (i % 20 == 3) {
      text += "calendar date\tMonth name " + n + "\tMonatsname " + n + "\n";
    } else {
      text += "\tThe interface text number " + n + " with {name} in it…\tDer Oberflächentext Nummer " + n +
              " mit {name} darin…\n";
    }
  }
  return text;
}

const std::string& catalog_270k() {
  static const std::string text = generated_catalog(270 * 1024);
  return text;
}

const i18n::Language& bench_language() {
  static const i18n::Language row{"xx", "Bench", catalog_270k(), i18n::plural_one_other, {}, false};
  return row;
}

void count_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before) /
                             static_cast<double>(state.iterations());
}

void BM_TrEnglish(benchmark::State& state) {
  i18n::set_current_language(i18n::LANGUAGES[0]);
  (void)i18n::tr("Open");
  const std::size_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr("Open"));
  count_allocations(state, before);
}
BENCHMARK(BM_TrEnglish);

void BM_TrTranslated(benchmark::State& state) {
  i18n::set_current_language(bench_language());
  const std::string_view text = "The interface text number 1234 with {name} in it…";
  if (i18n::tr(text) == text) state.SkipWithError("the text is not in the catalog");
  const std::size_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr(text));
  count_allocations(state, before);
  i18n::set_current_language(i18n::LANGUAGES[0]);
}
BENCHMARK(BM_TrTranslated);

void BM_TrMissing(benchmark::State& state) {
  i18n::set_current_language(bench_language());
  (void)i18n::tr("Not in the catalog");
  const std::size_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr("Not in the catalog"));
  count_allocations(state, before);
  i18n::set_current_language(i18n::LANGUAGES[0]);
}
BENCHMARK(BM_TrMissing);

void BM_TrCtx(benchmark::State& state) {
  i18n::set_current_language(bench_language());
  (void)i18n::tr_ctx("calendar date", "Month name 23");
  const std::size_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr_ctx("calendar date", "Month name 23"));
  count_allocations(state, before);
  i18n::set_current_language(i18n::LANGUAGES[0]);
}
BENCHMARK(BM_TrCtx);

void BM_LoadCatalog270K(benchmark::State& state) {
  const std::string& text = catalog_270k();
  std::size_t entries = 0;
  for (auto _ : state) {
    std::vector<std::string> errors;
    const auto catalog = i18n::TranslationCatalog::parse(text, 2, &errors);
    entries = catalog.entry_count();
    if (!errors.empty()) state.SkipWithError(errors.front().c_str());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadCatalog270K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
