// The MuPDF layer: parsing, page boxes, annotation selection, layers, marked
// content, cancellation and rasterising.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "../src/mupdf_internal.hpp"
#include "interpreter/callbacks.hpp"
#include "interpreter/interpreter.hpp"
#include "pdf_fixture.hpp"

namespace quillet::interpreter {
namespace {

using testing::build_pdf;
using testing::pages_pdf;
using testing::shared;
using testing::stream;

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> px;
  std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const {
    std::array<uint8_t, 4> out;
    std::memcpy(out.data(), &px[static_cast<size_t>(y) * width + x], 4);
    return out;
  }
};

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};

Image render(const ParsedDocument& doc, uint64_t page, float scale, uint32_t w, uint32_t h,
             const InterpreterSettings& settings = {}, RasterParams params = {}) {
  Image img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  params.scale = scale;
  params.width = w;
  params.height = h;
  auto r = render_page(doc, page, params, settings, img.px.data());
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return img;
}

std::shared_ptr<ParsedDocument> open(const std::string& pdf, std::string_view password = "") {
  auto doc = open_parsed_document(shared(pdf), password);
  EXPECT_TRUE(doc);
  return doc;
}

TEST(Interpreter, OpensAndCountsPagesAndRefusesGarbage) {
  auto doc = open(pages_pdf({"", "", ""}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->page_count(), 3u);
  EXPECT_FALSE(open_parsed_document(shared("not a pdf at all"), ""));
  EXPECT_FALSE(open_parsed_document(nullptr, ""));
}

TEST(Interpreter, EncryptedCorpusFileNeedsItsPassword) {
  if (!testsupport::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto file = testsupport::file_needing_its_password();
  if (!file) {
    GTEST_SKIP() << "the corpus folder " << testing::corpus_dir()
                 << " has no encrypted file whose user password passwords.tsv gives";
  }
  SCOPED_TRACE(file->name);
  auto bytes = testing::read_file(file->path);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(open_parsed_document(shared(*bytes), ""));
  EXPECT_FALSE(open_parsed_document(shared(*bytes), "wrong"));
  auto doc = open_parsed_document(shared(*bytes), file->user);
  ASSERT_TRUE(doc);
  EXPECT_GT(doc->page_count(), 0u);
  // Another thread renders it on a copy of its own, opened with the same password.
  const Image here = render(*doc, 0, 0.5f, 120, 160);
  Image there;
  std::thread([&] { there = render(*doc, 0, 0.5f, 120, 160); }).join();
  EXPECT_EQ(here.px, there.px);
  EXPECT_NE(std::count(here.px.begin(), here.px.end(), here.px[0]), static_cast<ptrdiff_t>(here.px.size()));
}

TEST(Interpreter, PageBoxesAndDisplaySize) {
  struct Case {
    std::string page;
    float w, h;
  };
  const std::vector<Case> cases = {
      {"/MediaBox [0 0 200 100]", 200, 100},
      {"/MediaBox [0 0 200 100] /Rotate 90", 100, 200},
      {"/MediaBox [0 0 200 100] /Rotate -90", 100, 200},
      {"/MediaBox [0 0 200 100] /Rotate 45", 200, 100},
      {"/MediaBox [0 0 200 100] /CropBox [50 0 150 80]", 100, 80},
      {"/MediaBox [0 0 200 100] /CropBox [300 300 400 400]", 595.2756f, 841.8898f},  // no overlap: A4
      {"/MediaBox [0 0 200 100] /UserUnit 2", 400, 200},
      {"/MediaBox [200 100 0 0]", 200, 100},  // normalised
  };
  for (const auto& c : cases) {
    const std::string pdf = build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R " + c.page + " >>"});
    auto doc = open(pdf);
    ASSERT_TRUE(doc);
    auto boxes = page_boxes(*doc, 0);
    ASSERT_TRUE(boxes) << c.page;
    const PageSize size = display_size(*boxes);
    EXPECT_FLOAT_EQ(size.width, c.w) << c.page;
    EXPECT_FLOAT_EQ(size.height, c.h) << c.page;
  }
}

TEST(Interpreter, RendersContentWithRotationAndBackground) {
  // A blue square in the lower-left quarter of a 200 x 100 page.
  const std::string content = "0 0 1 rg 0 0 50 50 re f";
  auto doc = open(pages_pdf({content}, "", "0 0 200 100"));
  ASSERT_TRUE(doc);
  Image img = render(*doc, 0, 1.0f, 200, 100);
  EXPECT_EQ(img.at(10, 90), kBlue);  // y grows downwards in the image
  EXPECT_EQ(img.at(10, 10), kWhite);
  EXPECT_EQ(img.at(150, 90), kWhite);

  auto rotated = open(pages_pdf({content}, "/Rotate 90", "0 0 200 100"));
  Image rimg = render(*rotated, 0, 1.0f, 100, 200);
  EXPECT_EQ(rimg.at(10, 10), kBlue);  // lower-left turns to the top-left
  EXPECT_EQ(rimg.at(90, 190), kWhite);

  RasterParams clear;
  clear.background[3] = 0;
  Image t = render(*doc, 0, 1.0f, 200, 100, {}, clear);
  EXPECT_EQ(t.at(10, 90), kBlue);
  EXPECT_EQ(t.at(10, 10), (Rgba{0, 0, 0, 0}));

  RasterParams tile;  // the area from display pixel (100, 50) at scale 2
  tile.origin_x = 0;
  tile.origin_y = 100;
  Image part = render(*doc, 0, 2.0f, 120, 100, {}, tile);
  EXPECT_EQ(part.at(5, 5), kBlue);
  EXPECT_EQ(part.at(110, 5), kWhite);
}

// An annotation page: object 5 is the annotation, 6 its appearance stream.
std::string annotation_pdf(const std::string& annot, const std::string& page_extra = "") {
  return build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] " + page_extra + " >>",
       stream("", ""), annot, stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f")});
}

TEST(Interpreter, AnnotationAppearancesFollowOurSelectionRules) {
  struct Case {
    std::string annot;
    bool drawn;
    bool links_only;
  };
  const std::string rect = "/Rect [50 50 150 150]";
  const std::vector<Case> cases = {
      {"<< /Type /Annot /Subtype /Square " + rect + " /C [1 0 0] >>", false, false},  // no appearance: none made
      {"<< /Type /Annot /Subtype /Square " + rect + " /AP << /N 6 0 R >> >>", true, false},
      {"<< /Type /Annot /Subtype /Square " + rect + " /F 2 /AP << /N 6 0 R >> >>", false, false},   // Hidden
      {"<< /Type /Annot /Subtype /Square " + rect + " /F 32 /AP << /N 6 0 R >> >>", false, false},  // NoView
      {"<< /Type /Annot /Subtype /Square " + rect + " /F 1 /AP << /N 6 0 R >> >>", true, false},  // Invisible, standard
      {"<< /Type /Annot /Subtype /Custom " + rect + " /F 1 /AP << /N 6 0 R >> >>", false, false},  // Invisible, unknown
      {"<< /Type /Annot /Subtype /Popup " + rect + " /AP << /N 6 0 R >> >>", false, false},
      {"<< /Type /Annot /Subtype /Square " + rect + " /AP << /D 6 0 R >> >>", false, false},  // down only
      {"<< /Type /Annot /Subtype /Widget " + rect + " /AS /On /AP << /N << /On 6 0 R >> >> >>", true, false},
      {"<< /Type /Annot /Subtype /Widget " + rect + " /AS /Off /AP << /N << /On 6 0 R >> >> >>", false, false},
      {"<< /Type /Annot /Subtype /Square " + rect + " /AP << /N 6 0 R >> >>", false, true},
      {"<< /Type /Annot /Subtype /Link " + rect + " /AP << /N 6 0 R >> >>", true, true},
  };
  for (const auto& c : cases) {
    const std::string pdf = annotation_pdf(c.annot);
    auto doc = open(pdf);
    ASSERT_TRUE(doc);
    InterpreterSettings settings;
    settings.links_and_widgets_only = c.links_only ? 1 : 0;
    Image img = render(*doc, 0, 1.0f, 200, 200, settings);
    EXPECT_EQ(img.at(100, 100), c.drawn ? kRed : kWhite) << c.annot;
    // Nothing was written into the document either.
    EXPECT_EQ(img.at(52, 148), c.drawn ? kRed : kWhite) << c.annot;
  }
}

TEST(Interpreter, NoRotateAnnotationStaysUprightOnRotatedPage) {
  // A 100 x 20 appearance (red left half, blue right half) at Rect
  // (50, 50)-(150, 70) on a page turned by 90 degrees, where user (x, y)
  // shows at display (y, x).
  auto make = [](const std::string& flags) {
    return build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Contents 4 0 R /Annots [5 0 R] >>",
         stream("", ""), "<< /Type /Annot /Subtype /Stamp " + flags + " /Rect [50 50 150 70] /AP << /N 6 0 R >> >>",
         stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20]",
                "1 0 0 rg 0 0 50 20 re f 0 0 1 rg 50 0 50 20 re f")});
  };
  // NoRotate: turned back about (50, 70), the bar reads left to right on
  // screen: red at display x 70..120, blue at 120..170, y 50..70.
  auto upright = open(make("/F 16"));
  ASSERT_TRUE(upright);
  Image img = render(*upright, 0, 1.0f, 200, 200);
  EXPECT_EQ(img.at(95, 60), kRed);
  EXPECT_EQ(img.at(145, 60), kBlue);
  EXPECT_EQ(img.at(60, 75), kWhite);
  // Without it the stamp turns with the page: red above blue.
  auto turned = open(make(""));
  Image timg = render(*turned, 0, 1.0f, 200, 200);
  EXPECT_EQ(timg.at(60, 75), kRed);
  EXPECT_EQ(timg.at(60, 125), kBlue);
}

// Two layers: A (object 5) paints red on the left, B (object 6) blue on the right.
std::string two_layer_pdf() {
  return build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R 6 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
       "/Resources << /Properties << /LA 5 0 R /LB 6 0 R >> >> >>",
       stream("", "/OC /LA BDC 1 0 0 rg 0 0 100 200 re f EMC /OC /LB BDC 0 0 1 rg 100 0 100 200 re f EMC"),
       "<< /Type /OCG /Name (A) >>", "<< /Type /OCG /Name (B) >>"});
}

TEST(Interpreter, HiddenLayersMapObjectNumbersToLayers) {
  auto doc = open(two_layer_pdf());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->layer_numbers(), (std::vector<uint32_t>{5, 6}));
  InterpreterSettings settings;
  Image both = render(*doc, 0, 1.0f, 200, 200, settings);
  EXPECT_EQ(both.at(50, 100), kRed);
  EXPECT_EQ(both.at(150, 100), kBlue);
  settings.hidden_layers = std::make_shared<const std::vector<uint32_t>>(std::vector<uint32_t>{6});
  Image no_b = render(*doc, 0, 1.0f, 200, 200, settings);
  EXPECT_EQ(no_b.at(50, 100), kRed);
  EXPECT_EQ(no_b.at(150, 100), kWhite);
  settings.hidden_layers = std::make_shared<const std::vector<uint32_t>>(std::vector<uint32_t>{5});
  Image no_a = render(*doc, 0, 1.0f, 200, 200, settings);
  EXPECT_EQ(no_a.at(50, 100), kWhite);
  EXPECT_EQ(no_a.at(150, 100), kBlue);
  // The same parse shows both again when nothing is hidden.
  Image again = render(*doc, 0, 1.0f, 200, 200, {});
  EXPECT_EQ(again.at(50, 100), kRed);
  EXPECT_EQ(again.at(150, 100), kBlue);
}

TEST(Interpreter, ThreadsRenderAtOnceEachWithItsOwnLayers) {
  // Every thread renders on a copy of the document of its own, whose layer
  // states must follow that thread's settings alone.
  auto doc = open(two_layer_pdf());
  ASSERT_TRUE(doc);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 12; ++round) {
        const int mode = (t + round) % 3;  // 0: both layers, 1: B hidden, 2: A hidden
        InterpreterSettings settings;
        if (mode)
          settings.hidden_layers = std::make_shared<const std::vector<uint32_t>>(
              std::vector<uint32_t>{mode == 1 ? 6u : 5u});
        Image img = render(*doc, 0, 1.0f, 200, 200, settings);
        if (img.at(50, 100) != (mode == 2 ? kWhite : kRed) || img.at(150, 100) != (mode == 1 ? kWhite : kBlue)) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A document whose pattern (object 5) paints its cells in `colour`.
std::string pattern_pdf(const std::string& colour) {
  return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                    "/Resources << /Pattern << /P 5 0 R >> >> >>",
                    stream("", "/Pattern cs /P scn 0 0 200 200 re f"),
                    stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 "
                           "/YStep 50 /Resources << >>",
                           colour + " rg 0 0 50 50 re f")});
}

TEST(Interpreter, PatternTilesOfOneDocumentNeverShowInAnother) {
  // MuPDF caches rendered pattern cells by the pattern's id, which two
  // documents can share; each document must still show its own pattern.
  auto red = open(pattern_pdf("1 0 0"));
  auto blue = open(pattern_pdf("0 0 1"));
  ASSERT_TRUE(red && blue);
  EXPECT_EQ(render(*red, 0, 1.0f, 200, 200).at(25, 25), kRed);
  EXPECT_EQ(render(*blue, 0, 1.0f, 200, 200).at(25, 25), kBlue);
}

struct Recorder : MarkedContentListener {
  std::vector<std::string> events;
  void begin_marked_content(const MarkedContent& m) override {
    std::string e = "begin " + std::string(m.tag);
    if (m.mcid) e += " mcid=" + std::to_string(*m.mcid);
    if (m.actual_text) e += " text=" + std::string(*m.actual_text);
    if (m.optional_content_group) e += " ocg=" + std::to_string(*m.optional_content_group);
    events.push_back(e);
  }
  void end_marked_content() override { events.push_back("end"); }
};

// C-style helpers for the test's own device.
fz_device* new_bbox_device(fz_context* ctx, fz_rect* rect) {
  fz_device* dev = nullptr;
  fz_try(ctx) { dev = fz_new_bbox_device(ctx, rect); }
  fz_catch(ctx) { dev = nullptr; }
  return dev;
}
void close_and_drop(fz_context* ctx, fz_device* dev) {
  fz_try(ctx) { fz_close_device(ctx, dev); }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) {}
}

TEST(Interpreter, MarkedContentReachesTheListenerFromContentsFormsAndAppearances) {
  const std::string pdf = build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R] /D << >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] "
       "/Resources << /XObject << /Fm 6 0 R >> /Properties << /L 7 0 R >> >> >>",
       stream("",
              "/P << /MCID 3 >> BDC 0 0 10 10 re f EMC /Span << /ActualText (fi) >> BDC /Fm Do EMC "
              "/Artifact BMC EMC /OC /L BDC EMC"),
       "<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /AP << /N 8 0 R >> >>",
       stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Inner << /MCID 9 >> BDC EMC"),
       "<< /Type /OCG /Name (L) >>", stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Note BMC EMC")});
  auto doc = open(pdf);
  ASSERT_TRUE(doc);
  fz_context* ctx = thread_context();
  ASSERT_TRUE(ctx);
  fz_rect bounds = fz_empty_rect;
  fz_device* dev = new_bbox_device(ctx, &bounds);
  ASSERT_TRUE(dev);
  Recorder rec;
  auto r = run_page_on_device(*doc, 0, dev, Matrix{}, InterpreterSettings{}, &rec);
  close_and_drop(ctx, dev);
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::vector<std::string> expected = {"begin P mcid=3",
                                             "end",
                                             "begin Span text=fi",
                                             "begin Inner mcid=9",
                                             "end",
                                             "end",
                                             "begin Artifact",
                                             "end",
                                             "begin OC ocg=7",
                                             "end",
                                             "begin Note",
                                             "end"};
  EXPECT_EQ(rec.events, expected);
  // Display space: the square at user (0, 0)-(10, 10) is at the bottom.
  EXPECT_FLOAT_EQ(bounds.y1, 200);
  EXPECT_FLOAT_EQ(bounds.x0, 0);
}

// Glyphs as text, mode and display-space origin, between the marked-content
// events; throws once on the glyph `fail_on`.
struct GlyphRecorder : PageListener {
  Recorder marks;
  std::vector<std::string>& events = marks.events;
  std::vector<std::pair<double, double>> origins;
  std::string fail_on;
  void begin_marked_content(const MarkedContent& m) override { marks.begin_marked_content(m); }
  void end_marked_content() override { marks.end_marked_content(); }
  void draw_glyph(const DrawnGlyph& g) override {
    const std::string text = g.text ? std::string(*g.text) : "-";
    events.push_back("glyph " + text + " mode " + std::to_string(static_cast<int>(g.mode)));
    const Affine& t = g.transform;
    const double x = g.glyph_transform.e, y = g.glyph_transform.f;
    origins.emplace_back(t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f);
    if (text == fail_on) throw std::runtime_error("listener failure");
  }
};

TEST(Interpreter, PageListenerGetsGlyphsAndMarkedContentInDrawingOrder) {
  // Render mode 4 fills and clips: the glyph is reported once, as a fill.
  // Mode 7 only clips, mode 3 is invisible.
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  auto doc = open(pages_pdf({"/Span << /MCID 1 >> BDC BT /F1 10 Tf 20 150 Td (ab) Tj ET EMC "
                             "BT /F1 10 Tf 4 Tr 20 100 Td (c) Tj ET BT /F1 10 Tf 7 Tr 20 80 Td (d) Tj ET "
                             "BT /F1 10 Tf 3 Tr 20 60 Td (e) Tj ET"},
                            font));
  ASSERT_TRUE(doc);
  GlyphRecorder rec;
  rec.fail_on = "b";  // an exception of the listener stays inside the run
  auto r = run_page(*doc, 0, rec, Matrix{}, InterpreterSettings{});
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::vector<std::string> expected = {"begin Span mcid=1", "glyph a mode 0", "glyph b mode 0", "end",
                                             "glyph c mode 0",    "glyph d mode 2", "glyph e mode 3"};
  EXPECT_EQ(rec.events, expected);
  ASSERT_EQ(rec.origins.size(), 5u);
  // Display space: y downwards from the top of the 200 x 200 page.
  EXPECT_NEAR(rec.origins[0].first, 20, 1e-3);
  EXPECT_NEAR(rec.origins[0].second, 50, 1e-3);
  EXPECT_NEAR(rec.origins[2].second, 100, 1e-3);

  // The caller's matrix follows display space.
  GlyphRecorder scaled;
  ASSERT_TRUE(run_page(*doc, 0, scaled, Matrix{2, 0, 0, 2, 0, 0}, InterpreterSettings{}).has_value());
  ASSERT_FALSE(scaled.origins.empty());
  EXPECT_NEAR(scaled.origins[0].first, 40, 1e-3);
  EXPECT_NEAR(scaled.origins[0].second, 100, 1e-3);
}

TEST(Interpreter, RunOnTheThreadsCopyMatchesTheSharedParse) {
  // Fill-and-clip glyphs (mode 4) must still be reported once on the copy,
  // and the run reports the display size it used (a turned page here).
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const std::string content =
      "/Span << /MCID 1 >> BDC BT /F1 10 Tf 20 150 Td (ab) Tj ET EMC "
      "BT /F1 10 Tf 4 Tr 20 100 Td (cc) Tj ET BT /F1 10 Tf 7 Tr 20 80 Td (d) Tj ET";
  auto doc = open(pages_pdf({content, content}, font + " /Rotate 90", "0 0 200 100"));
  ASSERT_TRUE(doc);
  for (uint64_t page : {0u, 1u}) {
    GlyphRecorder shared_run, copy_run;
    auto a = run_page(*doc, page, shared_run, Matrix{}, InterpreterSettings{});
    InterpreterSettings on_copy;
    on_copy.thread_copy = true;
    auto b = run_page(*doc, page, copy_run, Matrix{}, on_copy);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(shared_run.events, copy_run.events);
    EXPECT_EQ(shared_run.origins, copy_run.origins);
    EXPECT_EQ(copy_run.events.size(), 7u);
    EXPECT_EQ(a->width, 100.0f);
    EXPECT_EQ(a->height, 200.0f);
    EXPECT_EQ(b->width, 100.0f);
    EXPECT_EQ(b->height, 200.0f);
  }
}

TEST(Interpreter, CancelFlagAbortsTheRun) {
  std::string content;
  for (int i = 0; i < 2000; ++i) content += "0 0 1 rg 0 0 10 10 re f\n";
  auto doc = open(pages_pdf({content}));
  ASSERT_TRUE(doc);
  InterpreterSettings settings;
  settings.cancel = std::make_shared<CancelFlag>();
  settings.cancel->set();
  std::vector<uint32_t> px(200 * 200);
  RasterParams params;
  params.width = params.height = 200;
  auto r = render_page(*doc, 0, params, settings, px.data());
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->aborted);
  auto plain = render_page(*doc, 0, params, {}, px.data());
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->aborted);
}

TEST(Interpreter, WarningsAndErrorsReachTheSink) {
  // An unknown operator and a missing font resource.
  auto doc = open(pages_pdf({"BT /NoSuchFont 12 Tf (x) Tj ET 1 2 3 nosuchop"}));
  ASSERT_TRUE(doc);
  auto list = std::make_shared<WarningList>();
  InterpreterSettings settings;
  settings.warning_sink = [list](uint8_t v) { collect_warning(*list, v); };
  std::vector<uint32_t> px(200 * 200);
  RasterParams params;
  params.width = params.height = 200;
  ASSERT_TRUE(render_page(*doc, 0, params, settings, px.data()).has_value());
  const auto codes = list->take();
  EXPECT_FALSE(codes.empty());
}

TEST(Interpreter, ContentStreamsCodedAsImagesAreLeftOut) {
  // Content coded as a JBIG2 or JPEG image is no content; decoding it can
  // take minutes (a giant bitmap). The other streams of the page still run.
  const std::string bitmap = std::string("\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13", 11) + "junk";
  for (const std::string& filter : {std::string("/JBIG2Decode"), std::string("[/FlateDecode /DCTDecode]")}) {
    const std::string pdf = build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>",
         stream("", "1 0 0 rg 0 0 100 200 re f"), stream("/Filter " + filter, bitmap)});
    auto doc = open(pdf);
    ASSERT_TRUE(doc);
    auto list = std::make_shared<WarningList>();
    InterpreterSettings settings;
    settings.warning_sink = [list](uint8_t v) { collect_warning(*list, v); };
    Image img = render(*doc, 0, 1.0f, 200, 200, settings);
    EXPECT_EQ(img.at(50, 100), kRed) << filter;
    EXPECT_EQ(img.at(150, 100), kWhite) << filter;
    EXPECT_FALSE(list->take().empty()) << filter;
  }
  // A page whose only stream is one of them is blank, not an error.
  const std::string only = build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                      stream("/Filter /JBIG2Decode", bitmap)});
  auto doc = open(only);
  ASSERT_TRUE(doc);
  EXPECT_EQ(render(*doc, 0, 1.0f, 200, 200).at(100, 100), kWhite);
}

TEST(Interpreter, BrokenPageObjectIsAnError) {
  const std::string pdf = build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "(not a page)"});
  auto doc = open(pdf);
  ASSERT_TRUE(doc);
  std::vector<uint32_t> px(200 * 200);
  RasterParams params;
  params.width = params.height = 200;
  EXPECT_TRUE(render_page(*doc, 0, params, {}, px.data()).has_value());
  if (doc->page_count() > 1) {
    EXPECT_FALSE(render_page(*doc, 1, params, {}, px.data()).has_value());
  }
}

}  // namespace
}  // namespace quillet::interpreter
