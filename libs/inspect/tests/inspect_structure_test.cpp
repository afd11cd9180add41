// The structure pass: document information, page labels, bookmarks,
// transitions, form fields and the XFA flag, layers, fonts, embedded files,
// the open action and named destinations.

#include <gtest/gtest.h>

#include "inspect_fixture.hpp"

using namespace quillet;
using namespace quillet::inspect;
using namespace quillet::inspect::testing;
using namespace quillet::interpreter::testing;

TEST(InspectStructure, DocumentInformation) {
  DocRecipe recipe;
  recipe.trailer = "/Info 4 0 R";
  recipe.catalog = "/MarkInfo << /Marked true >>";
  std::string custom;
  for (int i = 0; i < 300; ++i) custom += fmt::format("/K{} (v{}) ", i, i);
  recipe.extra = {
      "<< /Title (  Report\\000) /Author <FEFF0041006E006E> /Company (ACME) /Count 3 /Dept (   ) "
      "/CreationDate (D:2024) " +
      custom + " >>"};
  InspectionReport r = report_of(recipe);
  EXPECT_EQ(r.title, "Report");
  EXPECT_EQ(r.author, "Ann");
  EXPECT_FALSE(r.subject);
  EXPECT_TRUE(r.marked);
  EXPECT_FALSE(r.encrypted);
  ASSERT_EQ(r.custom_properties.size(), 256u);
  EXPECT_EQ(r.custom_properties[0], (CustomProperty{"Company", "ACME"}));
  EXPECT_EQ(r.custom_properties[1].name, "K0");
  EXPECT_EQ(r.custom_properties[255].name, "K254");

  DocRecipe integer_mark;
  integer_mark.catalog = "/MarkInfo << /Marked 1 >>";
  EXPECT_FALSE(report_of(integer_mark).marked);
}

TEST(InspectStructure, PageLabels) {
  auto labels = [](const std::string& tree, size_t pages, std::vector<std::string> extra = {}) {
    DocRecipe recipe;
    recipe.pages.assign(pages, "");
    recipe.catalog = "/PageLabels " + tree;
    recipe.extra = std::move(extra);
    InspectionReport r = report_of(recipe);
    std::vector<std::string> out;
    for (const auto& p : r.pages) out.push_back(p.label);
    return std::make_pair(out, r.warnings);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(labels("<< /Nums [0 << /S /r >> 4 << /S /D >>] >>", 6).first, (V{"i", "ii", "iii", "iv", "1", "2"}));
  EXPECT_EQ(labels("<< /Nums [0 << /P (A-) /S /D /St 8 >>] >>", 2).first, (V{"A-8", "A-9"}));
  EXPECT_EQ(labels("<< /Nums [0 << /S /D /St -5 >>] >>", 2).first, (V{"1", "2"}));
  EXPECT_EQ(labels("<< /Nums [2 << /P (Cover) >>] >>", 4).first, (V{"1", "2", "Cover", "Cover"}));
  EXPECT_EQ(labels("<< /Nums [0 << /S /Roman /P (x) >>] >>", 1).first, (V{"x"}));
  auto letters = labels("<< /Nums [0 << /S /A >>] >>", 27).first;
  EXPECT_EQ(letters[26], "AA");
  EXPECT_EQ(labels("<< /Nums [0 << /S /D >> 1 << /S /a >> 9] >>", 2).first, (V{"1", "a"}));

  auto twice = labels("<< /Kids [4 0 R 5 0 R] >>", 1, {"<< /Nums [0 << /S /D >>] >>", "<< /Nums [0 << /S /r >>] >>"});
  EXPECT_EQ(twice.first, (V{"1"}));  // the second kid is walked first, the first wins last
  EXPECT_EQ(twice.second, (V{"Page labels: a range starts on page 1 twice; the later one is used."}));

  auto cyclic = labels("4 0 R", 1, {"<< /Kids [4 0 R] /Nums [0 << /S /r >>] >>"});
  EXPECT_EQ(cyclic.first, (V{"1"}));
  EXPECT_EQ(cyclic.second, (V{"Page labels were skipped: the number tree repeats a node or contains a cycle; using "
                              "physical page numbers."}));

  std::vector<std::string> chain;
  for (int i = 0; i < 34; ++i) chain.push_back(fmt::format("<< /Kids [{} 0 R] >>", 5 + i));
  chain.push_back("<< /Nums [0 << /S /r >>] >>");
  auto deep = labels("4 0 R", 1, {chain});
  EXPECT_EQ(deep.second, (V{"Page labels were skipped: the number tree is too deep; using physical page numbers."}));

  auto raw = labels("<< /Nums [0 << /P (" + std::string(2051, 'x') + ") >>] >>", 1);
  EXPECT_EQ(raw.second, (V{"Page labels were skipped: a raw prefix exceeds 2050 bytes; using physical page numbers."}));
  auto decoded = labels("<< /Nums [0 << /P (" + std::string(1500, 'x') + ") >>] >>", 1);
  EXPECT_EQ(decoded.second,
            (V{"Page labels were skipped: a decoded prefix exceeds 1024 UTF-8 bytes; using physical page numbers."}));

  auto big = labels("<< /Nums [0 << /S /r /St 5000000 >>] >>", 2);
  EXPECT_EQ(big.first, (V{"1", "2"}));
  EXPECT_EQ(big.second, (V{"Page labels: labels from page 1 exceed 1024 UTF-8 bytes; those pages show their physical "
                           "page numbers."}));
  EXPECT_TRUE(labels("7", 1).second.empty());
}

TEST(InspectStructure, Bookmarks) {
  DocRecipe recipe;
  recipe.pages = {"", "", "", ""};
  recipe.catalog = "/Outlines 7 0 R";
  recipe.extra = {
      "<< /First 8 0 R >>",
      "<< /Title (One) /Dest [5 0 R /Fit] /Next 9 0 R /First 10 0 R /Count 2 /C [1 0.5 2] /F 3 >>",
      "<< /Title (Two) /A << /S /URI /D [6 0 R /XYZ 10 null 2] >> /Next 8 0 R /Count 2.0 /C [0 0 0] >>",
      "<< /Count -3 /C [1 0 0 0] >>",
  };
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.outlines.size(), 2u);
  const OutlineNode& one = r.outlines[0];
  EXPECT_EQ(one.title, "One");
  EXPECT_EQ(one.destination->page, 2u);
  EXPECT_EQ(one.destination->view.kind, DestView::Kind::Fit);
  EXPECT_TRUE(one.open);
  EXPECT_TRUE(one.italic && one.bold);
  EXPECT_EQ(one.colour, (std::array<float, 3>{1, 0.5f, 1}));
  ASSERT_EQ(one.children.size(), 1u);
  EXPECT_EQ(one.children[0].title, "");
  EXPECT_FALSE(one.children[0].open);
  EXPECT_FALSE(one.children[0].colour);
  const OutlineNode& two = r.outlines[1];
  EXPECT_EQ(two.destination->page, 3u);
  EXPECT_FALSE(two.destination->view.top);
  EXPECT_EQ(two.destination->view.zoom, 2.0f);
  EXPECT_FALSE(two.open);
  EXPECT_FALSE(two.colour);
  EXPECT_FALSE(r.outlines_truncated);
}

TEST(InspectStructure, BookmarkLimits) {
  DocRecipe wide;
  wide.catalog = "/Outlines << /First 4 0 R >>";
  for (int i = 0; i < 10'001; ++i) wide.extra.push_back(fmt::format("<< /Title (t) /Next {} 0 R >>", 5 + i));
  InspectionReport r = report_of(wide);
  EXPECT_EQ(r.outlines.size(), 10'000u);
  EXPECT_TRUE(r.outlines_truncated);

  DocRecipe deep;
  deep.catalog = "/Outlines << /First 4 0 R >>";
  for (int i = 0; i < 40; ++i) deep.extra.push_back(fmt::format("<< /Title (t) /First {} 0 R >>", 5 + i));
  r = report_of(deep);
  size_t levels = 0;
  for (const OutlineNode* n = &r.outlines[0];; n = &n->children[0]) {
    ++levels;
    if (n->children.empty()) break;
  }
  EXPECT_EQ(levels, 33u);
  EXPECT_TRUE(r.outlines_truncated);
}

TEST(InspectStructure, Transitions) {
  DocRecipe recipe;
  recipe.pages = {"/Dur 5", "/Dur -1", "/Trans << /S /Wipe /Di 180 /D -2 /SS 0 >>",
                  "/Trans << /S /Zoom /Di /None /Dm /V /M /O /B true /D 3 >>", "/Trans << /Di 45 >> /Dur 2"};
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.transitions.size(), 4u);
  EXPECT_EQ(r.transitions[0].page, 0u);
  EXPECT_EQ(r.transitions[0].duration, 5.0f);
  EXPECT_FALSE(r.transitions[0].style);
  EXPECT_EQ(r.transitions[1].page, 2u);
  EXPECT_EQ(r.transitions[1].style, TransitionStyle::Wipe);
  EXPECT_EQ(r.transitions[1].direction, 180);
  EXPECT_EQ(r.transitions[1].effect_duration, 1.0f);
  EXPECT_EQ(r.transitions[1].scale, 1.0f);
  EXPECT_TRUE(r.transitions[1].horizontal && r.transitions[1].inward);
  EXPECT_EQ(r.transitions[2].style, TransitionStyle::R);
  EXPECT_FALSE(r.transitions[2].direction);
  EXPECT_FALSE(r.transitions[2].horizontal || r.transitions[2].inward);
  EXPECT_TRUE(r.transitions[2].opaque);
  EXPECT_EQ(r.transitions[2].effect_duration, 3.0f);
  EXPECT_EQ(r.transitions[3].direction, 0);
  EXPECT_EQ(r.transitions[3].duration, 2.0f);
}

TEST(InspectStructure, FormFields) {
  DocRecipe recipe;
  recipe.pages = {"/Annots [9 0 R 10 0 R 11 0 R 15 0 R]", "/Annots [12 0 R]"};
  recipe.catalog = "/AcroForm << /Fields [5 0 R 5 0 R 6 0 R] >>";
  recipe.extra = {
      // 5: root with a text child
      "<< /T (r) /FT /Tx /Kids [7 0 R] /Ff 4096 >>",
      // 6: root without T, its child b has a grandchild c
      "<< /Kids [8 0 R] /FT /Btn >>",
      // 7: r.t, terminal with two widgets
      "<< /T (t) /Parent 5 0 R /V (hello) /TU ( tip ) /Kids [9 0 R 10 0 R] >>",
      // 8: b with grandchild 13
      "<< /T (b) /Parent 6 0 R /Ff 32768 /Kids [13 0 R] /AA << >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [10 20 0 0] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [0 0 5 5] >>",
      // 11: an unlisted widget field with no parent
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V << /Filter /X >> /Rect [1 2 3 4] /P 4 0 R >>",
      // 12: a widget whose parent chain loops
      "<< /Type /Annot /Subtype /Widget /Parent 14 0 R /Rect [0 0 1 1] >>",
      "<< /T (c) /Parent 8 0 R /V [(a) 1 (b)] /Rect [0 0 1 1] /P 5 >>",
      "<< /T (loop) /Parent 12 0 R >>",
      // 15: a widget without FT, T and Parent
      "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>",
  };
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.form_fields.size(), 3u);
  const FieldInfo& t = r.form_fields[0];
  EXPECT_EQ(t.full_name, "r.t");
  EXPECT_EQ(t.kind, FieldKind::Text);
  EXPECT_EQ(t.value, "hello");
  EXPECT_EQ(t.tooltip, "tip");
  EXPECT_EQ(t.page, 0u);  // from the widgets on the first page
  EXPECT_EQ(t.rect, (std::array<float, 4>{0, 0, 10, 20}));
  EXPECT_FALSE(t.has_actions);
  const FieldInfo& c = r.form_fields[1];
  EXPECT_EQ(c.full_name, "b.c");
  EXPECT_EQ(c.kind, FieldKind::Radio);  // FT from the root, Ff from the middle
  EXPECT_EQ(c.value, "a, b");
  EXPECT_EQ(c.page, 5u);        // P as an integer, not checked against the page count
  EXPECT_FALSE(c.has_actions);  // the middle field's AA is not the leaf's
  const FieldInfo& sig = r.form_fields[2];
  EXPECT_EQ(sig.full_name, "sig");
  EXPECT_EQ(sig.kind, FieldKind::Signature);
  EXPECT_EQ(sig.value, "signed");
  EXPECT_EQ(sig.page, 1u);
  EXPECT_FALSE(r.has_javascript);
  EXPECT_FALSE(r.dynamic_xfa);
}

TEST(InspectStructure, FieldKindsAndActions) {
  DocRecipe recipe;
  recipe.catalog = "/AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>";
  recipe.extra = {"<< /T (a) /FT /Btn /Ff 98304 >>",
                  "<< /T (b) /FT /btn >>",
                  "<< /T (c) /FT /Ch /Ff 131072 /V /Off >>",
                  "<< /T (d) /FT /Btn /Ff 9 0 R /AA << /K 1 >> >>",
                  "<< /T (e) /FT (Tx) /V [] >>",
                  "32768"};
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.form_fields.size(), 5u);
  EXPECT_EQ(r.form_fields[0].kind, FieldKind::PushButton);
  EXPECT_FALSE(r.form_fields[1].kind);
  EXPECT_EQ(r.form_fields[2].kind, FieldKind::Combo);
  EXPECT_EQ(r.form_fields[2].value, "Off");
  EXPECT_EQ(r.form_fields[3].kind, FieldKind::CheckBox);  // Ff by reference is ignored
  EXPECT_TRUE(r.form_fields[3].has_actions);
  EXPECT_FALSE(r.form_fields[4].kind);
  EXPECT_EQ(r.form_fields[4].value, "");
  EXPECT_FALSE(r.form_fields[4].rect);
  EXPECT_TRUE(r.has_javascript);
}

TEST(InspectStructure, XfaFlag) {
  auto flag = [](const std::string& acroform, const std::string& packet, const std::string& catalog = "") {
    DocRecipe recipe;
    recipe.catalog = "/AcroForm " + acroform + " " + catalog;
    recipe.extra = {stream_object("", packet)};
    return report_of(recipe).dynamic_xfa;
  };
  const std::string forbidden =
      "<config><acrobat><acrobat7><dynamicRender> forbidden </dynamicRender></acrobat7></acrobat></config>";
  const std::string required =
      "<?xml version=\"1.0\"?><xdp:xdp><template/><config><acrobat><acrobat7><dynamicRender>required"
      "</dynamicRender></acrobat7></acrobat></config></xdp:xdp>";
  EXPECT_EQ(flag("<< /Fields [] /XFA [(preamble) 4 0 R (config) 4 0 R] >>", forbidden), false);
  EXPECT_EQ(flag("<< /Fields [] /XFA 4 0 R >>", required), true);
  EXPECT_EQ(flag("<< /Fields [<< /T (x) >>] /XFA 4 0 R >>", required), false);
  EXPECT_EQ(flag("<< /Fields [<< /T (x) >>] /XFA 4 0 R >>", forbidden, "/NeedsRendering true"), true);
  EXPECT_EQ(flag("<< /Fields [] >>", forbidden), std::nullopt);
}

TEST(InspectStructure, Layers) {
  DocRecipe recipe;
  recipe.catalog =
      "/OCProperties << /OCGs [4 0 R 5 0 R << /Name (inline) >> 6 0 R] /D << /BaseState /OFF /ON [4 0 R 6 0 R] /OFF "
      "[6 0 R] /RBGroups [[4 0 R 5 0 R] [6 0 R] [4 0 R 5 0 R 6 0 R 7] 7 0 R] >> >>";
  recipe.extra = {"<< /Type /OCG /Name (Five) >>", "<< /Type /OCG >>", "<< /Type /OCG /Name (Seven) >>",
                  "[4 0 R 6 0 R]"};
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.layers.size(), 3u);
  EXPECT_EQ(r.layers[0].name, "Five");
  EXPECT_TRUE(r.layers[0].visible && r.layers[0].default_visible);
  EXPECT_EQ(r.layers[1].name, "Layer");
  EXPECT_FALSE(r.layers[1].visible);
  EXPECT_FALSE(r.layers[2].visible);  // in ON and OFF
  EXPECT_EQ(r.radio_groups.size(), 3u);
  EXPECT_EQ(r.radio_groups[1].size(), 3u);

  DocRecipe many;
  std::string refs;
  for (int i = 0; i < 5000; ++i) refs += "4 0 R ";
  many.catalog = "/OCProperties << /OCGs [4 0 R] /D << /RBGroups [[" + refs + "] [4 0 R 4 0 R]] >> >>";
  many.extra = {"<< /Type /OCG >>"};
  r = report_of(many);
  ASSERT_EQ(r.radio_groups.size(), 1u);
  EXPECT_EQ(r.radio_groups[0].size(), 4096u);
  EXPECT_TRUE(r.layers[0].visible);
}

TEST(InspectStructure, Fonts) {
  DocRecipe recipe;
  recipe.pages = {
      "/Resources << /Font << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R /F 10 0 R /G 11 0 R "
      "/H 13 0 R /I 15 0 R /J 16 0 R >> >>",
      "/Resources << /Font << /A 5 0 R >> >>"};
  recipe.extra = {
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldMT >>",
      "<< /Type /Font /Subtype /TrueType /BaseFont /abcdef+Arial >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /MyriadPro-It /FontDescriptor << /Flags 64 >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /GothicSerif >>",
      "<< /Type /Font /Subtype /Type3 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-H /DescendantFonts [12 0 R] >>",
      "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Ordering (Japan1) >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FontDescriptor 14 0 R /Encoding << /Differences [] >> >>",
      "<< /FontFile3 1 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman,Bold >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /BookmanOldStyle /FontDescriptor << /Flags 1 >> >>",
  };
  InspectionReport r = report_of(recipe);
  std::vector<std::string> names;
  for (const FontInfo& f : r.fonts) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"(unnamed)", "Arial-BoldMT", "BookmanOldStyle", "GothicSerif", "Mincho",
                                             "MyriadPro-It", "Times-Roman", "Times-Roman", "Times-Roman,Bold",
                                             "abcdef+Arial"}));
  auto font = [&](size_t i) { return r.fonts.at(i); };
  EXPECT_TRUE(font(0).embedded);
  EXPECT_FALSE(font(0).note);
  EXPECT_TRUE(font(1).subset);
  EXPECT_EQ(font(1).substitute, "Helvetica-Bold");
  EXPECT_EQ(font(1).note, "names one of the standard 14 fonts, or a well-known alias of one, whose metrics are exact");
  EXPECT_EQ(font(2).substitute, "Courier");
  EXPECT_EQ(font(3).substitute, "Times-Roman");
  EXPECT_EQ(font(3).note,
            "not embedded and not a known family, but its name hints at one (Serif, Roman or Mono),                  "
            "so the nearest standard-14 face was chosen from that hint");
  EXPECT_FALSE(font(4).substitute);
  EXPECT_EQ(font(4).encoding, "Identity-H");
  EXPECT_EQ(font(4).note,
            "no licensed face is available for the script this font declares, so nothing is drawn for it rather than "
            "the wrong glyphs");
  EXPECT_EQ(font(5).substitute, "Helvetica-Oblique");
  EXPECT_EQ(font(5).note,
            "not embedded and not a known family, so the nearest standard-14 face was chosen by its descriptor flags");
  EXPECT_FALSE(font(6).embedded);  // found first
  EXPECT_TRUE(font(7).embedded);
  EXPECT_EQ(font(7).encoding, "Custom");
  EXPECT_FALSE(font(9).subset);
  EXPECT_EQ(font(9).substitute, "Helvetica");
}

TEST(InspectStructure, EmbeddedFilesAndOpenAction) {
  DocRecipe recipe;
  recipe.pages = {"", "", "", ""};
  recipe.catalog =
      "/Names << /EmbeddedFiles << /Kids [9 0 R] >> /JavaScript << /Names [] >> >> /OpenAction [6 0 R /Fit]";
  recipe.extra = {
      stream_object("/Type /EmbeddedFile /Params << /Size 1234 >>", "abc"),
      stream_object("/Type /EmbeddedFile", "abcdef"),
      "<< /Names [(report.pdf) << /UF (Report Q1.pdf) /Desc (Numbers) /EF << /F 7 0 R >> >> "
      "(plain) << /EF << /F 8 0 R >> >> (num) 5 /n 2] >>",
  };
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.attachments.size(), 4u);
  EXPECT_EQ(r.attachments[0].name, "Report Q1.pdf");
  EXPECT_EQ(r.attachments[0].description, "Numbers");
  EXPECT_EQ(r.attachments[0].size, 1234u);
  EXPECT_EQ(r.attachments[0].source, (AttachmentSource{AttachmentSource::Named{"report.pdf"}}));
  EXPECT_EQ(r.attachments[1].name, "plain");
  EXPECT_EQ(r.attachments[1].size, 6u);
  EXPECT_EQ(r.attachments[2].name, "num");
  EXPECT_FALSE(r.attachments[2].size);
  EXPECT_EQ(r.attachments[3].name, "attachment");  // a Name key gives an empty key text
  EXPECT_TRUE(r.has_javascript);
  ASSERT_TRUE(r.open_destination);
  EXPECT_EQ(r.open_destination->page, 3u);
  EXPECT_EQ(r.open_destination->view.kind, DestView::Kind::Fit);

  DocRecipe js;
  js.catalog = "/OpenAction << /S /JavaScript /JS (app.alert(1)) >>";
  r = report_of(js);
  EXPECT_TRUE(r.has_javascript);
  EXPECT_FALSE(r.open_destination);
  DocRecipe not_page;
  not_page.catalog = "/OpenAction << /S /GoTo /D [4 0 R /XYZ 0 792 0] >>";
  not_page.extra = {"<< /Type /Annot >>"};
  EXPECT_FALSE(report_of(not_page).open_destination);
  DocRecipe beyond;
  beyond.catalog = "/OpenAction [7 /Fit]";
  EXPECT_FALSE(report_of(beyond).open_destination);
}

TEST(InspectStructure, NamedDestinations) {
  DocRecipe recipe;
  recipe.pages = {"", "", ""};
  recipe.catalog =
      "/Names << /Dests 6 0 R >> /Dests << /both [3 0 R /Fit] /only [4 0 R /Fit] >> "
      "/OpenAction << /S /GoTo /D (both) >> /Outlines << /First 8 0 R >>";
  recipe.extra = {"<< /Kids [7 0 R 6 0 R] >>", "<< /Names [(both) null (x) [5 0 R /FitH 30] (loop) << /D (loop) >>] >>",
                  "<< /Title (a) /Dest /only /Next 9 0 R >>", "<< /Title (b) /Dest (x) /Next 10 0 R >>",
                  "<< /Title (c) /Dest (loop) >>"};
  InspectionReport r = report_of(recipe);
  EXPECT_FALSE(r.open_destination);  // the tree's value is used, and it names nothing
  ASSERT_EQ(r.outlines.size(), 3u);
  EXPECT_EQ(r.outlines[0].destination->page, 1u);
  EXPECT_EQ(r.outlines[1].destination->page, 2u);
  EXPECT_EQ(r.outlines[1].destination->view.top, 30.0f);
  EXPECT_FALSE(r.outlines[2].destination);

  // A catalog whose Names is not a dictionary leaves the map empty.
  DocRecipe bad;
  bad.catalog = "/Names 5";
  auto src = own_source(doc_pdf(bad));
  inspect::Inspector in(*src);
  EXPECT_TRUE(in.named_destinations.empty());
}
