// Pages of the shared corpus rendered through the render service against
// `mutool draw` at the same resolution, on files whose annotations all carry
// appearance streams (MuPDF's tool makes up appearances we never draw);
// tiles stitched together against the whole-page render. QUILLET_CORPUS names
// the folder; QUILLET_CORPUS_FULL=1 takes every file instead of a sample.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "cos/document.hpp"
#include "pages/pages.hpp"
#include "pdf_fixture.hpp"
#include "render/renderer.hpp"

namespace quillet::render {
namespace {

namespace fs = std::filesystem;
namespace testing = interpreter::testing;
using interpreter::SharedBytes;
using namespace std::chrono_literals;

constexpr size_t kSampleFiles = 36;  // files looked at outside the full run
constexpr float kResolution = 36;    // dots per inch of the comparison

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  const fs::path root = testing::corpus_dir();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".pdf") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  if (!testing::full_corpus_run() && files.size() > kSampleFiles) {
    std::vector<fs::path> sample;
    for (size_t i = 0; i < kSampleFiles; ++i) sample.push_back(files[i * files.size() / kSampleFiles]);
    files = std::move(sample);
  }
  return files;
}

// Why the first page cannot be compared with MuPDF's own tool, or empty.
std::string ineligible(const cos::Document& doc) {
  if (auto root = doc.resolve_dictionary(doc.trailer.get("Root") ? *doc.trailer.get("Root") : cos::Object())) {
    if (const cos::Object* form = root->get("AcroForm")) {
      if (auto acro = doc.resolve_dictionary(*form)) {
        if (const cos::Object* need = acro->get("NeedAppearances")) {
          if (doc.resolve(*need)->as_bool().value_or(false)) return "form asks for new appearances";
        }
      }
    }
  }
  const auto pages = pages::page_list(doc);
  if (pages.empty()) return "no readable page";
  const cos::Dictionary& page = pages.front().dict;
  const int rotation = pages::rotation(page, doc);
  const cos::Object* annots_obj = page.get("Annots");
  if (!annots_obj) return "";
  const auto annots = doc.resolve(*annots_obj);
  const cos::Array* list = annots->as_array();
  if (!list) return "";
  for (const cos::Object& entry : *list) {
    auto annot = doc.resolve_dictionary(entry);
    if (!annot) continue;
    int64_t flags = 0;
    if (const cos::Object* f = annot->get("F")) flags = doc.resolve(*f)->as_integer().value_or(0);
    if (flags & (2 | 32)) continue;  // hidden by both
    if (const cos::Object* st = annot->get("Subtype"); st && doc.resolve(*st)->is_name("Popup")) continue;
    if (flags & 1) return "an Invisible annotation";
    if ((flags & 16) && rotation % 360 != 0) return "a NoRotate annotation on a rotated page";
    const cos::Object* ap = annot->get("AP");
    auto ap_dict = ap ? doc.resolve_dictionary(*ap) : std::nullopt;
    const cos::Object* n = ap_dict ? ap_dict->get("N") : nullptr;
    if (!n) return "an annotation without an appearance stream";
  }
  return "";
}

// Files whose first page is known to come out differently, and why.
const std::map<std::string, std::string>& known_differences() {
  static const std::map<std::string, std::string> known = {
      // Unusable page boxes: we take A4 as the page, MuPDF takes US Letter.
      {"pdfjs/boundingBox_invalid.pdf", "no usable page box: A4 here, Letter in MuPDF"},
      {"qpdf/issue-449.pdf", "no usable page box: A4 here, Letter in MuPDF"},
      // Our pixel size is ceil(w * s - 0.01), MuPDF's ceil(w * s - 0.001):
      // one pixel less here; the pixels they share are identical.
      {"pdfjs/issue1002.pdf", "one pixel narrower by the rounding of the page size"},
      // MuPDF draws form fields after every other annotation; we draw in Annots
      // order, where a later black box covers the check box.
      {"pdfjs/issue13003.pdf", "annotations drawn in Annots order, fields not moved to the top"},
  };
  return known;
}

struct Rendered {
  PixelBuffer pixels;
  uint32_t width = 0, height = 0;
  std::optional<std::string> error;
  bool out_of_time = false;  // the time limit or the test's own deadline answered
};

// How long the test waits for one answer. On a loaded machine under the
// sanitizers a page may run past the service's time limit or this deadline:
// such pages are reported, not failed.
constexpr auto kAnswerDeadline = 120s;

bool out_of_time(const RenderRequest& request, const std::optional<std::string>& error) {
  return error && (*error == timeout_message(request, kRenderTimeLimit) || *error == skip_message(request.page));
}

Rendered render_through_service(const SharedBytes& bytes, const std::optional<std::string>& password,
                                RenderRequest request) {
  RenderOptions options;
  if (password) options.password = std::make_shared<const crypt::SecretBytes>(*password);
  auto renderer = std::make_unique<Renderer>(bytes, 1, options, false);
  renderer->submit({request});
  Rendered out;
  const auto end = std::chrono::steady_clock::now() + kAnswerDeadline;
  std::optional<RenderResult> result;
  while (!result && std::chrono::steady_clock::now() < end) {
    result = renderer->poll();
    if (!result) std::this_thread::sleep_for(1ms);
  }
  auto handles = Renderer::shutdown(std::move(renderer));
  while (prune_finished_workers(handles) > 0) std::this_thread::sleep_for(2ms);
  if (!result) {
    out.error = "no answer within the test's deadline";
    out.out_of_time = true;
  } else if (result->error) {
    out.error = result->error;
    out.out_of_time = out_of_time(request, result->error);
  } else {
    out.pixels = std::move(result->pixels);
    out.width = result->width;
    out.height = result->height;
  }
  return out;
}

TEST(CorpusPixels, PagesMatchMutoolDraw) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << testing::corpus_dir();
  const auto passwords = testing::corpus_passwords();
  char tmpl[] = "/tmp/quillet-pixels-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const fs::path tmp(tmpl);

  size_t compared = 0, identical = 0, skipped = 0, size_differs = 0;
  std::vector<std::string> differing, out_of_time_pages;
  for (const fs::path& file : files) {
    const std::string rel = file.lexically_relative(testing::corpus_dir()).generic_string();
    auto data = testing::read_file(file);
    if (!data) continue;
    std::optional<std::string> password;
    if (auto it = passwords.find(rel); it != passwords.end()) password = it->second;
    auto bytes = testing::shared(*data);
    auto doc = cos::Document::open(
        bytes, password ? cos::OpenCredentials::password(std::string(*password)) : cos::OpenCredentials::none(),
        cos::kFullDecodeLimit);
    if (!doc) {
      ++skipped;
      continue;
    }
    if (const std::string why = ineligible(*doc); !why.empty()) {
      ++skipped;
      continue;
    }
    const fs::path ppm = tmp / "page.ppm";
    // -O 0: MuPDF's tool simulates overprint by default, drawing pages with CMYK
    // content through a CMYK pixmap; our renderer draws straight to RGB.
    // Some damaged files keep mutool busy for ever: it gets a minute.
    std::vector<std::string> args{
        "timeout", "60", "mutool", "draw", "-q", "-O", "0", "-o", ppm.string(), "-r", fmt::format("{}", kResolution)};
    if (password) {
      args.push_back("-p");
      args.push_back(*password);
    }
    args.push_back(file.string());
    args.push_back("1");
    fs::remove(ppm);
    if (testing::run_program(args) != 0) {
      ++skipped;
      continue;
    }
    auto theirs = testing::read_ppm(ppm);
    if (!theirs) {
      ++skipped;
      continue;
    }
    RenderRequest request;
    request.scale = kResolution / 72.0f;
    request.options = 1;
    const Rendered ours = render_through_service(bytes, password, request);
    if (ours.error) {
      (ours.out_of_time ? out_of_time_pages : differing).push_back(rel + ": " + *ours.error);
      continue;
    }
    ++compared;
    if (ours.width != theirs->width || ours.height != theirs->height) ++size_differs;
    const uint32_t w = std::min(ours.width, theirs->width);
    const uint32_t h = std::min(ours.height, theirs->height);
    uint64_t diff = 0;
    int worst = 0;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t px[4];
        std::memcpy(px, &ours.pixels[static_cast<size_t>(y) * ours.width + x], 4);
        const char* t = &theirs->rgb[(static_cast<size_t>(y) * theirs->width + x) * 3];
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int{px[c]} - int{static_cast<uint8_t>(t[c])});
          if (d) {
            ++diff;
            worst = std::max(worst, d);
          }
        }
      }
    }
    if (diff == 0 && ours.width == theirs->width && ours.height == theirs->height) {
      ++identical;
    } else if (auto known = known_differences().find(rel); known != known_differences().end()) {
      std::printf("  known difference: %s: %s\n", rel.c_str(), known->second.c_str());
    } else {
      differing.push_back(fmt::format("{}: ours {}x{}, mutool {}x{}, {} channel values differ (at most by {})", rel,
                                      ours.width, ours.height, theirs->width, theirs->height, diff, worst));
    }
  }
  fs::remove_all(tmp);
  std::printf("corpus pixels: %zu files, %zu compared, %zu identical, %zu with another size, %zu skipped\n",
              files.size(), compared, identical, size_differs, skipped);
  for (const auto& d : differing) std::printf("  differs: %s\n", d.c_str());
  for (const auto& d : out_of_time_pages) std::printf("  not compared, out of time: %s\n", d.c_str());
  EXPECT_TRUE(differing.empty());
  if (compared == 0 && differing.empty()) {
    GTEST_SKIP() << "the corpus folder has no first page both mutool draw and this renderer draw (of "
                 << files.size() << " files looked at)";
  }
}

// Tiles of one size laid side by side give exactly the whole-page image.
struct Stitch {
  size_t differ = 0;  // pixels that differ from the whole page
  int worst = 0;      // largest channel difference
  size_t pixels = 0;  // pixels of the page
};

// `required`: the page must render (corpus pages that cannot, for instance
// one that runs past the time limit, are left out).
Stitch stitch_difference(const SharedBytes& bytes, const std::optional<std::string>& password, float scale,
                         const std::string& name, bool required = true) {
  RenderOptions options;
  if (password) options.password = std::make_shared<const crypt::SecretBytes>(*password);
  auto renderer = std::make_unique<Renderer>(bytes, 2, options, false);
  RenderRequest whole;
  whole.scale = scale;
  renderer->submit({whole});
  std::optional<RenderResult> page;
  auto end = std::chrono::steady_clock::now() + kAnswerDeadline;
  while (!page && std::chrono::steady_clock::now() < end) {
    page = renderer->poll();
    if (!page) std::this_thread::sleep_for(1ms);
  }
  if (!page || !page->has_image()) {
    EXPECT_FALSE(required) << name << ": " << (page ? page->error.value_or("") : "no result");
    auto handles = Renderer::shutdown(std::move(renderer));
    while (prune_finished_workers(handles) > 0) std::this_thread::sleep_for(2ms);
    return {};
  }
  constexpr uint32_t kTile = 96;
  std::vector<RenderRequest> tiles;
  for (uint32_t y = 0; y < page->height; y += kTile) {
    for (uint32_t x = 0; x < page->width; x += kTile) {
      RenderRequest t = whole;
      t.region = RenderRegion::tile(x, y, std::min(kTile, page->width - x), std::min(kTile, page->height - y));
      tiles.push_back(t);
    }
  }
  // Every tile runs the whole page again: a corpus page slow enough to make
  // the tiles outlast the deadline is left out rather than waited for.
  if (!required && std::chrono::milliseconds(uint64_t{page->elapsed_ms} * tiles.size()) > kAnswerDeadline / 4) {
    std::printf("%s: left out, %u ms per run for %zu tiles\n", name.c_str(), page->elapsed_ms, tiles.size());
    auto handles = Renderer::shutdown(std::move(renderer));
    while (prune_finished_workers(handles) > 0) std::this_thread::sleep_for(2ms);
    return {};
  }
  end = std::chrono::steady_clock::now() + kAnswerDeadline;
  renderer->submit(tiles);
  std::vector<uint32_t> stitched(page->pixels.size(), 0);
  size_t got = 0;
  while (got < tiles.size() && std::chrono::steady_clock::now() < end) {
    auto r = renderer->poll();
    if (!r) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    ++got;
    if (!r->has_image()) {
      // A corpus tile that ran out of time is reported; any other failure fails.
      const bool late = !required && out_of_time(r->request, r->error);
      if (late) std::printf("%s: left out, a tile ran out of time: %s\n", name.c_str(), r->error->c_str());
      EXPECT_TRUE(late) << name << " " << r->error.value_or("");
      auto handles = Renderer::shutdown(std::move(renderer));
      while (prune_finished_workers(handles) > 0) std::this_thread::sleep_for(2ms);
      return {};
    }
    for (uint32_t row = 0; row < r->height; ++row) {
      std::memcpy(&stitched[static_cast<size_t>(r->request.region.y + row) * page->width + r->request.region.x],
                  &r->pixels[static_cast<size_t>(row) * r->width], r->width * 4);
    }
  }
  if (got < tiles.size() && !required) {
    std::printf("%s: left out, %zu of %zu tiles within the deadline\n", name.c_str(), got, tiles.size());
    auto handles = Renderer::shutdown(std::move(renderer));
    while (prune_finished_workers(handles) > 0) std::this_thread::sleep_for(2ms);
    return {};
  }
  EXPECT_EQ(got, tiles.size()) << name;
  size_t differ = 0;
  int worst = 0;
  for (size_t i = 0; i < stitched.size(); ++i) {
    if (stitched[i] == page->pixels[i]) continue;
    ++differ;
    uint8_t a[4], b[4];
    std::memcpy(a, &stitched[i], 4);
    std::memcpy(b, &page->pixels[i], 4);
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int{a[c]} - int{b[c]}));
  }
  auto handles = Renderer::shutdown(std::move(renderer));
  while (prune_finished_workers(handles) > 0) std::this_thread::sleep_for(2ms);
  std::printf("%s: %zu tiles, %zu of %zu pixels differ (at most by %d)\n", name.c_str(), tiles.size(), differ,
              stitched.size(), worst);
  return {differ, worst, stitched.size()};
}

void expect_tiles_stitch(const SharedBytes& bytes, const std::optional<std::string>& password, float scale,
                         const std::string& name) {
  EXPECT_EQ(stitch_difference(bytes, password, scale, name).differ, 0u) << name;
}

TEST(CorpusPixels, TilesStitchIntoTheWholePage) {
  // Crafted pages: curves and text; an upscaled image; then corpus pages.
  const std::string fonts = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  // MuPDF's anti-aliased edges of paths come out a little differently where
  // a tile border cuts them than in the whole page (its scan conversion
  // starts at the top of the area it draws): a few edge pixels by a few
  // levels. Bounded so that a misplaced or missing tile still shows.
  auto expect_close = [](const Stitch& d, const std::string& name) {
    EXPECT_LE(d.worst, 32) << name;
    // At most 2% of the pixels, unless none is off by more than 2 levels.
    if (d.worst > 2) {
      EXPECT_LE(d.differ * 50, d.pixels) << name;
    }
    return d.differ == 0 && d.pixels > 0;
  };
  expect_close(
      stitch_difference(testing::shared(testing::pages_pdf({"q 0.2 0.6 0.9 rg 13 17 m 180 40 20 190 150 170 c f Q"})),
                        std::nullopt, 1.37f, "curves"),
      "curves");
  expect_tiles_stitch(testing::shared(testing::pages_pdf({"BT /F1 24 Tf 20 100 Td (Tiles) Tj ET"}, fonts)),
                      std::nullopt, 1.37f, "text");
  expect_tiles_stitch(
      testing::shared(testing::pages_pdf({"q 120 0 0 60 30 20 cm BI /W 4 /H 2 /BPC 8 /CS /RGB /F /AHx ID "
                                          "ff0000 00ff00 0000ff ffffff 000000 808080 ffff00 00ffff > EI Q"})),
      std::nullopt, 1.37f, "image");
  size_t done = 0, exact = 0;
  for (const fs::path& file : corpus_files()) {
    if (done == (testing::full_corpus_run() ? 40u : 4u)) break;
    auto data = testing::read_file(file);
    if (!data) continue;
    auto doc = interpreter::open_parsed_document(testing::shared(*data), "");
    if (!doc || doc->page_count() == 0) continue;
    const Stitch d = stitch_difference(testing::shared(*data), std::nullopt, 0.5f, file.filename().string(), false);
    if (d.pixels == 0) continue;
    exact += expect_close(d, file.filename().string());
    ++done;
  }
  std::printf("tiles stitched on %zu corpus pages, %zu of them exactly\n", done, exact);
}

}  // namespace
}  // namespace quillet::render
