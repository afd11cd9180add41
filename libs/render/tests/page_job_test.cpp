// One job on a parsed document: limits, page boxes, backgrounds, reading
// colours, tiles and failures.

#include <gtest/gtest.h>

#include <cstring>

#include <zlib.h>

#include "interpreter/interpreter.hpp"
#include "pdf_fixture.hpp"
#include "render/page_job.hpp"

namespace quillet::render {
namespace {

using interpreter::open_parsed_document;
using interpreter::ParsedDocument;
using interpreter::testing::build_pdf;
using interpreter::testing::pages_pdf;
using interpreter::testing::shared;

using Rgba = std::array<uint8_t, 4>;

Rgba pixel(const JobOutcome& o, uint32_t x, uint32_t y) {
  Rgba out;
  std::memcpy(out.data(), &o.pixels[static_cast<size_t>(y) * o.width + x], 4);
  return out;
}

RenderRequest whole(uint64_t page, float scale) {
  RenderRequest r;
  r.page = page;
  r.scale = scale;
  return r;
}

class PageJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // Page 1: black text-like square in the top-left, grey frame; page 2 turned.
    doc_ = open_parsed_document(
        shared(pages_pdf({"0 g 0 150 50 50 re f 0.5 G 4 w 100 50 80 80 re S", "0 0 1 rg 0 0 10 10 re f"}, "",
                         "0 0 200 200")),
        "");
    ASSERT_TRUE(doc_);
  }
  JobOutcome run(const RenderRequest& r, const RenderOptions& options = {}) {
    return run_page_job(*doc_, interpreter_settings(nullptr, 0), options, r);
  }
  std::shared_ptr<ParsedDocument> doc_;
};

TEST_F(PageJob, WholePageAtScale) {
  JobOutcome o = run(whole(0, 0.5f));
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_EQ(o.width, 100u);
  EXPECT_EQ(o.height, 100u);
  EXPECT_EQ(o.pixels.size(), 100u * 100u);
  EXPECT_EQ(pixel(o, 5, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(o, 95, 5), (Rgba{255, 255, 255, 255}));
  EXPECT_FALSE(o.crashed);
}

TEST_F(PageJob, ScaleLimitsForHugePages) {
  PagePlan plan;
  // 200 x 200 inch: limited to 8000 x 8000 pixels.
  EXPECT_FALSE(plan_whole_page(14400, 14400, 1.0f, false, 0, plan));
  EXPECT_FLOAT_EQ(plan.scale, 0.5555555f);
  EXPECT_EQ(plan.width, 8000u);
  EXPECT_EQ(plan.height, 8000u);
  auto strict = plan_whole_page(14400, 14400, 1.0f, true, 0, plan);
  ASSERT_TRUE(strict);
  EXPECT_EQ(*strict, "requested page 1 raster scale 1 exceeds renderer limits (maximum scale 0.5555555)");
  for (float bad : {0.0f, -1.0f, std::nanf("")}) {
    EXPECT_FALSE(plan_whole_page(200, 100, bad, false, 0, plan));
    EXPECT_FLOAT_EQ(plan.scale, 40.96f);  // 8192 / 200
    EXPECT_TRUE(plan_whole_page(200, 100, bad, true, 0, plan).has_value());
  }
  EXPECT_FALSE(plan_whole_page(612, 792, 1.0f, false, 0, plan));
  EXPECT_EQ(plan.width, 612u);
  EXPECT_EQ(plan.height, 792u);
  EXPECT_FALSE(plan_whole_page(100.005f, 10, 1.0f, false, 0, plan));  // within 0.01 of a whole pixel
  EXPECT_EQ(plan.width, 100u);
}

TEST_F(PageJob, StrictScaleSettingRefuses) {
  RenderOptions options;
  options.setting = kSettingStrictScale;
  JobOutcome o = run(whole(0, 1000.0f), options);
  ASSERT_TRUE(o.error);
  EXPECT_EQ(*o.error, "requested page 1 raster scale 1000 exceeds renderer limits (maximum scale 40)");
  EXPECT_FALSE(o.crashed);
}

TEST_F(PageJob, TilesClampScaleAndSize) {
  RenderRequest tile = whole(0, 1.0f);
  tile.region = RenderRegion::tile(0, 0, 0, 5000);
  JobOutcome o = run(tile);
  ASSERT_FALSE(o.error);
  EXPECT_EQ(o.width, 1u);
  EXPECT_EQ(o.height, kMaxTileSide);
  // At scale 1000 (clamped to 400) the top-left tile lies inside the black square.
  tile.scale = 1000.0f;
  tile.region = RenderRegion::tile(400, 400, 16, 16);
  JobOutcome big = run(tile);
  ASSERT_FALSE(big.error);
  EXPECT_EQ(pixel(big, 8, 8), (Rgba{0, 0, 0, 255}));
  tile.region = RenderRegion::tile(20000, 400, 16, 16);  // x 50 at scale 400: white
  EXPECT_EQ(pixel(run(tile), 8, 8), (Rgba{255, 255, 255, 255}));
}

TEST_F(PageJob, BackgroundsAndReadingColours) {
  RenderOptions dark;
  // white-on-black: only_black 0, line_art 1, text ffffff, background 000000
  dark.reading = 0x0000'00FF'FFFF'0100ULL;
  JobOutcome o = run(whole(0, 1.0f), dark);
  ASSERT_FALSE(o.error);
  EXPECT_EQ(pixel(o, 190, 190), (Rgba{0, 0, 0, 255}));      // background
  EXPECT_EQ(pixel(o, 10, 10), (Rgba{255, 255, 255, 255}));  // black fill becomes the text colour

  RenderRequest preview = whole(0, 1.0f);
  preview.key = kKeyIgnoreReadingMode;
  JobOutcome p = run(preview, dark);
  EXPECT_EQ(pixel(p, 190, 190), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(pixel(p, 10, 10), (Rgba{0, 0, 0, 255}));

  RenderOptions clear = dark;
  clear.clear_background = 1;
  JobOutcome c = run(preview, clear);
  EXPECT_EQ(pixel(c, 190, 190), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(c, 10, 10), (Rgba{0, 0, 0, 255}));

  RenderOptions only_black = dark;
  only_black.reading = 0x0000'0000'FFFF'0101ULL;  // yellow on black, only black, line art
  JobOutcome y = run(whole(0, 1.0f), only_black);
  EXPECT_EQ(pixel(y, 10, 10), (Rgba{255, 255, 0, 255}));
  const Rgba frame = pixel(y, 100, 100);  // the grey frame keeps its colour
  EXPECT_EQ(frame[0], frame[2]);
  EXPECT_GT(frame[0], 100);
  EXPECT_LT(frame[0], 160);
}

TEST_F(PageJob, Failures) {
  JobOutcome missing = run(whole(5, 1.0f));
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(*missing.error, "page 6 does not exist");
  EXPECT_FALSE(missing.crashed);

  RenderRequest text = whole(5, 1.0f);
  text.kind = RenderKind::Text;
  JobOutcome missing_text = run(text);
  ASSERT_TRUE(missing_text.error);
  EXPECT_EQ(*missing_text.error, "page 6 does not exist");
  EXPECT_FALSE(missing_text.crashed);

  text.page = 0;
  JobOutcome ok_text = run(text);
  EXPECT_FALSE(ok_text.error);
  EXPECT_TRUE(ok_text.text);
  EXPECT_TRUE(ok_text.pixels.empty());

  // An empty box is taken as A4, which a tiny UserUnit shrinks below half a point.
  auto huge = open_parsed_document(shared(pages_pdf({""}, "/UserUnit 0.0001", "0 0 0 0")), "");
  ASSERT_TRUE(huge);
  JobOutcome bad_box = run_page_job(*huge, interpreter_settings(nullptr, 0), {}, whole(0, 1.0f));
  ASSERT_TRUE(bad_box.error);
  EXPECT_EQ(bad_box.error->rfind("page 1 has an empty or invalid page box (0.0595", 0), 0u) << *bad_box.error;
  EXPECT_NE(bad_box.error->find("×0.0841"), std::string::npos) << *bad_box.error;
  EXPECT_FALSE(bad_box.crashed);

  auto broken = open_parsed_document(
      shared(build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "(not a page)"})),
      "");
  ASSERT_TRUE(broken);
  ASSERT_EQ(broken->page_count(), 2u);
  // A page the interpreter cannot load is an error, not a crash, and the
  // page still exists for its text.
  JobOutcome unreadable = run_page_job(*broken, interpreter_settings(nullptr, 0), {}, whole(1, 1.0f));
  ASSERT_TRUE(unreadable.error);
  EXPECT_FALSE(unreadable.crashed);
  EXPECT_EQ(unreadable.error->rfind("page 2 could not be drawn: ", 0), 0u) << *unreadable.error;
  text.page = 1;
  JobOutcome unreadable_text = run_page_job(*broken, interpreter_settings(nullptr, 0), {}, text);
  ASSERT_TRUE(unreadable_text.error);
  EXPECT_FALSE(unreadable_text.crashed);
  EXPECT_EQ(unreadable_text.error->rfind("the text of page 2 could not be read: ", 0), 0u) << *unreadable_text.error;
}

TEST(PageJobParts, ResultFromOutcome) {
  RenderRequest r;
  r.page = 1;
  JobOutcome ok;
  ok.pixels = {1, 2};
  ok.width = 2;
  ok.height = 1;
  RenderResult a = result_from_outcome(r, std::chrono::steady_clock::now(), std::move(ok), {0});
  EXPECT_TRUE(a.has_image());
  EXPECT_EQ(a.warnings, (std::vector<uint8_t>{0}));
  EXPECT_FALSE(a.error);
  JobOutcome bad;
  bad.error = "nope";
  bad.pixels = {1};
  RenderResult b = result_from_outcome(r, std::chrono::steady_clock::now() - std::chrono::milliseconds(30),
                                       std::move(bad), {});
  EXPECT_EQ(b.error, "nope");
  EXPECT_TRUE(b.pixels.empty());
  EXPECT_GE(b.elapsed_ms, 30u);
}

}  // namespace
}  // namespace quillet::render

namespace quillet::render {
namespace {

constexpr uint64_t kPastBudget = (uint64_t{256} << 20) + 1;

// zlib data of `size` blanks, made a megabyte at a time.
std::string deflated_blanks(uint64_t size) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  const std::string chunk(1 << 20, ' ');
  std::string out;
  char buf[1 << 16];
  for (uint64_t left = size;;) {
    const uint64_t n = std::min<uint64_t>(left, chunk.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// One page whose contents (or a form they draw) are `blanks` blanks twice
// deflated, then a blue square.
std::string blank_bomb_pdf(uint64_t blanks, bool in_form) {
  static const std::string past_budget = deflated(deflated_blanks(kPastBudget));
  const std::string data = blanks == kPastBudget ? past_budget : deflated(deflated_blanks(blanks));
  const std::string bomb = interpreter::testing::stream("/Filter [/FlateDecode /FlateDecode]", data);
  const std::string square = "0 0 1 rg 0 0 50 50 re f";
  if (!in_form) {
    return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>", bomb,
                      interpreter::testing::stream("", square)});
  }
  return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                    "/Resources << /XObject << /X 5 0 R >> >> >>",
                    interpreter::testing::stream("", "/X Do " + square),
                    bomb.substr(0, 2) + " /Type /XObject /Subtype /Form /BBox [0 0 200 200]" + bomb.substr(2)});
}

TEST(PageJobLimits, ContentPastTheDecodeBudgetIsRefused) {
  const std::string budget = "stream data could not be decoded: decoded output exceeds the limit of 268435456 bytes";
  // In the page's contents for a drawing, in a form it draws for its text.
  for (bool in_form : {false, true}) {
    auto doc = open_parsed_document(shared(blank_bomb_pdf(kPastBudget, in_form)), "");
    ASSERT_TRUE(doc);
    RenderRequest r = whole(0, 1.0f);
    r.kind = in_form ? RenderKind::Text : RenderKind::Pixels;
    JobOutcome refused = run_page_job(*doc, interpreter_settings(nullptr, 0), {}, r);
    EXPECT_EQ(refused.error, (in_form ? "the text of page 1 could not be read: " : "page 1 could not be drawn: ") + budget);
    EXPECT_FALSE(refused.crashed);
  }
  // Streams whose filters could expand past the budget but do not draw as usual.
  auto fine = open_parsed_document(shared(blank_bomb_pdf(uint64_t{1} << 20, true)), "");
  ASSERT_TRUE(fine);
  JobOutcome drawn = run_page_job(*fine, interpreter_settings(nullptr, 0), {}, whole(0, 1.0f));
  ASSERT_FALSE(drawn.error) << *drawn.error;
  EXPECT_EQ(pixel(drawn, 10, 190), (Rgba{0, 0, 255, 255}));
}

TEST(PageJobLimits, InterpreterErrorsAreDrawingErrorsOfAnExistingPage) {
  // A tiling pattern that paints with itself overflows MuPDF's error stack.
  auto doc = open_parsed_document(
      shared(build_pdf(
          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
           "/Resources << /Pattern << /P0 5 0 R >> >> >>",
           interpreter::testing::stream("", "/Pattern cs /P0 scn 0 0 100 100 re f"),
           interpreter::testing::stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                        "/XStep 10 /YStep 10 /Resources << /Pattern << /P0 5 0 R >> >>",
                                        "/Pattern cs /P0 scn 0 0 10 10 re f")})),
      "");
  ASSERT_TRUE(doc);
  JobOutcome pixels = run_page_job(*doc, interpreter_settings(nullptr, 0), {}, whole(0, 1.0f));
  EXPECT_EQ(pixels.error, "page 1 could not be drawn: exception stack overflow!");
  EXPECT_FALSE(pixels.crashed);
  RenderRequest text = whole(0, 1.0f);
  text.kind = RenderKind::Text;
  JobOutcome later = run_page_job(*doc, interpreter_settings(nullptr, 0), {}, text);
  EXPECT_EQ(later.error, "the text of page 1 could not be read: exception stack overflow!");
  EXPECT_FALSE(later.crashed);
}

}  // namespace
}  // namespace quillet::render
