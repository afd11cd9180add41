// The text device: glyph collection through the page interpreter, marked
// content exclusions, replacement-text spans and their repair.

#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "pdf_fixture.hpp"
#include "text/text_device.hpp"

using namespace quillet::interpreter;
using namespace quillet::text;
using namespace quillet::interpreter::testing;

namespace {

const std::string kFont = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

std::shared_ptr<ParsedDocument> open(const std::string& pdf) { return open_parsed_document(shared(pdf), ""); }

std::expected<PageText, std::string> extract(const std::string& content, const TextExclusions& x = {},
                                             const std::string& extra = "") {
  auto doc = open(pages_pdf({content}, kFont + " " + extra, "0 0 400 400"));
  if (!doc) return std::unexpected("unparsable");
  return extract_page_text(*doc, 0, InterpreterSettings{}, x);
}

std::string text_of(const std::string& content, const TextExclusions& x = {}, const std::string& extra = "") {
  auto t = extract(content, x, extra);
  return t ? t->text() : "error: " + t.error();
}

TEST(TextDevice, PlainTextAndPageErrors) {
  EXPECT_EQ(text_of("BT /F1 12 Tf 50 300 Td (Hello World) Tj 0 -20 Td (Second line) Tj ET"),
            "Hello World\nSecond line");
  auto empty = extract("0 0 10 10 re f");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);
  auto doc = open(pages_pdf({"BT ET"}));
  ASSERT_TRUE(doc);
  auto beyond = extract_page_text(*doc, 1, InterpreterSettings{}, {});
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(), "the page could not be read");
}

TEST(TextDevice, GlyphGeometryInDisplaySpace) {
  auto t = extract("BT /F1 10 Tf 100 300 Td (A) Tj ET");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->glyphs.size(), 1u);
  const TextGlyph& g = t->glyphs[0];
  // Baseline at y = 400 - 300; the box reaches 2 units below and 8 above it.
  EXPECT_NEAR(g.bbox.x0, 100, 0.01);
  EXPECT_NEAR(g.bbox.y0, 92, 0.01);
  EXPECT_NEAR(g.bbox.y1, 102, 0.01);
  EXPECT_NEAR(g.bbox.x1 - g.bbox.x0, 6.67, 0.01);  // Helvetica A is 667 units wide
  EXPECT_FLOAT_EQ(g.direction[0], 1);
  EXPECT_FLOAT_EQ(g.quad[1], g.bbox.y1);  // p0 on the descent side
}

TEST(TextDevice, RenderingModes) {
  const std::string invisible = "BT /F1 12 Tf 3 Tr 50 300 Td (Hidden) Tj ET";
  EXPECT_EQ(text_of(invisible), "Hidden");
  TextExclusions figures;
  figures.exclude_figures = true;
  EXPECT_EQ(text_of(invisible, figures), "");
  const std::string clip_only = "BT /F1 12 Tf 7 Tr 50 300 Td (Clip) Tj ET";
  EXPECT_EQ(text_of(clip_only), "Clip");
  EXPECT_EQ(text_of(clip_only, figures), "Clip");
  // Fill and stroke (2), fill and clip (4): each glyph once.
  EXPECT_EQ(text_of("BT /F1 12 Tf 2 Tr 50 300 Td (Both) Tj ET"), "Both");
  EXPECT_EQ(text_of("BT /F1 12 Tf 4 Tr 50 300 Td (FillClip) Tj ET"), "FillClip");
}

TEST(TextDevice, ReplacementTextSpans) {
  // Around one glyph: one item with the replacement text.
  auto lig = extract("/Span << /ActualText (fi) >> BDC BT /F1 12 Tf 50 300 Td (X) Tj ET EMC");
  ASSERT_TRUE(lig);
  ASSERT_EQ(lig->glyphs.size(), 1u);
  EXPECT_EQ(lig->glyphs[0].text, "fi");
  EXPECT_GT(lig->glyphs[0].bbox.x1 - lig->glyphs[0].bbox.x0, 5);
  // UTF-16 replacement text.
  EXPECT_EQ(text_of("/Span << /ActualText <FEFF00E9> >> BDC BT /F1 12 Tf 50 300 Td (e) Tj ET EMC"), "\u00e9");
  // Glyphs on two baselines keep their own texts.
  EXPECT_EQ(text_of("/Span << /ActualText (zz) >> BDC BT /F1 12 Tf 50 300 Td (a) Tj 0 -40 Td (b) Tj ET EMC"), "a\nb");
  // An empty replacement text removes the glyphs, and an unwrapped copy of
  // them at the same place too.
  EXPECT_EQ(text_of("/Span << /ActualText () >> BDC BT /F1 12 Tf 50 300 Td (gone) Tj ET EMC "
                    "BT /F1 12 Tf 50 300 Td (gone) Tj 0 -40 Td (kept) Tj ET"),
            "kept");
  // A span left open at the end of the page is flushed.
  EXPECT_EQ(text_of("/Span << /ActualText (open) >> BDC BT /F1 12 Tf 50 300 Td (x) Tj ET"), "open");
}

TEST(TextDevice, Exclusions) {
  TextExclusions tables;
  tables.exclude_tables = true;
  const std::string mixed =
      "/Span << /ActualText (all) >> BDC BT /F1 12 Tf 50 300 Td (a) Tj ET /TD BMC BT /F1 12 Tf 60 300 Td (b) Tj ET "
      "EMC EMC";
  auto failed = extract(mixed, tables);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "a replacement text span mixes included and excluded content; disable the exclusions to count this page");
  EXPECT_EQ(text_of(mixed), "all");
  EXPECT_EQ(text_of("/Span << /ActualText (all) >> BDC /TD BMC BT /F1 12 Tf 60 300 Td (b) Tj ET EMC EMC "
                    "BT /F1 12 Tf 50 200 Td (rest) Tj ET",
                    tables),
            "rest");
  // Skipping ends only at the EMC closing the excluded tag; extra EMCs are harmless.
  EXPECT_EQ(text_of("/Table BMC /P BMC /Q BMC EMC BT /F1 12 Tf 50 300 Td (in) Tj ET EMC EMC "
                    "BT /F1 12 Tf 50 200 Td (out) Tj ET EMC EMC",
                    tables),
            "out");
  TextExclusions ids;
  ids.mcids = {4};
  EXPECT_EQ(text_of("/P << /MCID 4 >> BDC BT /F1 12 Tf 50 300 Td (four) Tj ET EMC "
                    "/P << /MCID 5 >> BDC BT /F1 12 Tf 50 200 Td (five) Tj ET EMC",
                    ids),
            "five");
}

TEST(TextDevice, AnnotationAppearances) {
  auto ap = [](const std::string& text) {
    return fmt::format(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 << /Type "
        "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Length {} >>\nstream\n{}\nendstream",
        text.size(), text);
  };
  auto content = [](const char* word) { return fmt::format("BT /F1 10 Tf 2 5 Td ({}) Tj ET", word); };
  const std::string pdf = build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
       stream("", ""), "<< /Type /Annot /Subtype /FreeText /Rect [50 300 150 320] /AP << /N 9 0 R >> >>",
       "<< /Type /Annot /Subtype /Popup /Rect [50 250 150 270] /AP << /N 10 0 R >> >>",
       "<< /Type /Annot /Subtype /Text /F 2 /Rect [50 200 150 220] /AP << /N 11 0 R >> >>",
       "<< /Type /Annot /Subtype /Square /Rect [50 150 150 170] /AP << /D 12 0 R >> >>", ap(content("shown")),
       ap(content("popup")), ap(content("hidden")), ap(content("down"))});
  auto doc = open(pdf);
  ASSERT_TRUE(doc);
  auto t = extract_page_text(*doc, 0, InterpreterSettings{}, {});
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->text(), "shown");
}

DrawnGlyph glyph(std::string_view text, double size, double x) {
  DrawnGlyph g;
  g.text = text;
  g.transform = {1, 0, 0, -1, 0, 1000};  // y downwards
  g.glyph_transform = {size / 1000, 0, 0, size / 1000, x, 500};
  g.advance = 500;
  return g;
}

TEST(TextDevice, OversizedAndUnprintableGlyphsAreDropped) {
  TextDevice dev({});
  DrawnGlyph wide = glyph("w", 1, 0);
  wide.advance = 10001000;  // 10001 units wide at size 1
  dev.draw_glyph(wide);
  DrawnGlyph fits = glyph("f", 1, 0);
  fits.advance = 10000000;
  dev.draw_glyph(fits);
  dev.draw_glyph(glyph("\u0085", 10, 0));
  dev.draw_glyph(glyph("\x1f", 10, 0));
  dev.draw_glyph(glyph("\u00a0", 10, 0));
  DrawnGlyph none = glyph("x", 10, 0);
  none.text.reset();
  dev.draw_glyph(none);
  ASSERT_EQ(dev.items().size(), 2u);
  EXPECT_EQ(dev.items()[0].text, "f");
  EXPECT_EQ(dev.items()[1].text, "\u00a0");
}

// Glyphs of a run share their transforms, and the device reuses what it
// worked out for the glyph before: a glyph that differs from it only in
// writing mode, turn or size must come out as it does on its own.
TEST(TextDevice, EachGlyphAsItWouldBeAlone) {
  DrawnGlyph level = glyph("a", 10, 0);
  DrawnGlyph vertical = glyph("b", 10, 20);
  vertical.vertical = true;
  DrawnGlyph turned = glyph("c", 10, 40);
  turned.glyph_transform = {0, 0.01, -0.01, 0, 40, 500};
  DrawnGlyph larger = glyph("d", 12, 60);
  DrawnGlyph flipped = glyph("e", 12, 80);
  flipped.transform = {-1, 0, 0, -1, 600, 1000};
  const DrawnGlyph run[] = {level, level, vertical, turned, level, larger, flipped, larger};
  TextDevice together({});
  for (const DrawnGlyph& g : run) together.draw_glyph(g);
  ASSERT_EQ(together.items().size(), std::size(run));
  for (size_t i = 0; i < std::size(run); ++i) {
    TextDevice alone({});
    alone.draw_glyph(run[i]);
    ASSERT_EQ(alone.items().size(), 1u);
    const TextItem& a = alone.items()[0];
    const TextItem& t = together.items()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.text, a.text);
    EXPECT_EQ(t.bbox, a.bbox);
    EXPECT_EQ(t.quarter, a.quarter);
    EXPECT_EQ(std::memcmp(t.quad, a.quad, sizeof a.quad), 0);
    EXPECT_EQ(std::memcmp(t.direction, a.direction, sizeof a.direction), 0);
    EXPECT_EQ(std::memcmp(t.direction32, a.direction32, sizeof a.direction32), 0);
  }
  // The run really turns: level, then down the page, then up it.
  EXPECT_EQ(together.items()[0].quarter, 0);
  EXPECT_NE(together.items()[2].quarter, 0);
  EXPECT_NE(together.items()[3].quarter, together.items()[2].quarter);
  EXPECT_EQ(together.items()[6].quarter, 2);
}

TEST(TextDevice, SpansOfUnprintableTextKeepTheirPieces) {
  TextDevice dev({});
  dev.begin_marked_content("Span", std::nullopt, std::nullopt);
  dev.begin_actual_text("\x01");
  dev.draw_glyph(glyph("a", 10, 100));
  dev.draw_glyph(glyph("b", 10, 105));
  dev.end_marked_content();
  EXPECT_TRUE(dev.items().empty());
  ASSERT_EQ(dev.spans().size(), 1u);
  EXPECT_FALSE(dev.spans()[0].merged);
  EXPECT_EQ(dev.spans()[0].pieces.size(), 2u);
  EXPECT_EQ(dev.depth(), 0u);
  dev.end_marked_content();
  EXPECT_EQ(dev.depth(), 0u);
}

TEST(TextDevice, MergeGlyphRun) {
  TextDevice dev({});
  dev.draw_glyph(glyph("a", 10, 100));
  dev.draw_glyph(glyph("b", 10, 105));
  auto merged = merge_glyph_run(dev.items(), "ab");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->text, "ab");
  EXPECT_FLOAT_EQ(merged->bbox.x0, 100);
  EXPECT_FLOAT_EQ(merged->bbox.x1, 110);
  EXPECT_FLOAT_EQ(merged->bbox.y0, 492);
  EXPECT_FLOAT_EQ(merged->bbox.y1, 502);
  EXPECT_FALSE(merge_glyph_run({}, "x"));
  // A glyph turned by 90 degrees does not merge.
  std::vector<TextItem> turned = dev.items();
  turned[1].direction[0] = 0;
  turned[1].direction[1] = 1;
  EXPECT_FALSE(merge_glyph_run(turned, "ab"));
}

TEST(TextDevice, TextOfAPageWhoseOtherContentIsCodedAsImages) {
  // The corpus's bomb: three 100000 x 100000 JBIG2 bitmaps as content
  // streams after a line of text. Its text comes back at once.
  auto bytes = read_file(corpus_dir() / "pdfjs/bomb_giant.pdf");
  if (!bytes) GTEST_SKIP() << "no corpus";
  auto bomb = open_parsed_document(shared(*bytes), "");
  ASSERT_TRUE(bomb);
  auto text = extract_page_text(*bomb, 0, InterpreterSettings{}, {});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text().substr(0, 16), "GIANT JBIG2 BOMB");
}

}  // namespace
