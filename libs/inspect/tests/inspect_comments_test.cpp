// Comments, links and file-attachment annotations of the report, and the
// extraction of attachments.

#include <gtest/gtest.h>

#include "inspect_fixture.hpp"

using namespace quillet;
using namespace quillet::inspect;
using namespace quillet::inspect::testing;
using namespace quillet::interpreter::testing;

TEST(InspectComments, CollectionOrderAndRepeats) {
  DocRecipe recipe;
  // The second and third pages share the array 6; the first lists annotation 7 twice.
  recipe.pages = {"/Annots [7 0 R 8 0 R 7 0 R]", "/Annots 6 0 R", "/Annots 6 0 R"};
  recipe.extra = {"[9 0 R 7 0 R 10 0 R 11 0 R]",
                  "<< /Subtype /Text /Rect [0 0 10 100] /IRT 9 0 R >>",
                  "<< /Subtype /Popup /Rect [0 0 1 1] >>",
                  "<< /Subtype /popup /Rect [0 0 10 700] >>",
                  "<< /Subtype /Square /Rect [100 50 0 400] /IRT 8 0 R /NM (sq) >>",
                  "<< /Subtype /Widget >>"};
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.comments.size(), 3u);
  // Page 0: the Text at index 0; page 1: popup (top 700) before Square (top 400).
  EXPECT_EQ(r.comments[0].subtype, "Text");
  EXPECT_EQ(r.comments[0].page, 0u);
  EXPECT_EQ(r.comments[0].index, 0u);
  EXPECT_EQ(r.comments[0].reply_to, (AnnotKey{1, 0}));
  EXPECT_EQ(r.comments[1].subtype, "popup");
  EXPECT_EQ(r.comments[1].index, 0u);
  EXPECT_EQ(r.comments[2].subtype, "Square");
  EXPECT_EQ(r.comments[2].index, 2u);
  EXPECT_EQ(r.comments[2].rect, (std::array<float, 4>{0, 50, 100, 400}));
  EXPECT_FALSE(r.comments[2].reply_to);  // its IRT names a Popup
}

TEST(InspectComments, Fields) {
  DocRecipe recipe;
  recipe.pages = {"/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R]"};
  recipe.extra = {
      "<< /Subtype /Circle /C [1 0] /F 132 /Rect [10 20] /Contents (a\\r\\nb\\rc) /T (Ann) /M (D:20240131235959Z) "
      "/State (Accepted) /RT /Group /IT /CircleCloud >>",
      "<< /Subtype /Circle /C [1 (x) 0] /F 16 /Contents (   ) >>",
      "<< /Subtype /FreeText /C [1 1 1] /DA (0 0 1 rg /Helv 12 Tf) /IT /FreeTextTypeWriter /F -16 >>",
      "<< /Subtype /FreeText /C [1 1 1] /DA (1 rg) /F 4294967312 >>",
      "<< /Subtype /FreeText /DA (a b c rg) /F 16.7 >>",
      "<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] >>",
      "<< /Subtype /Line /L [0 0 100 100 5] /Vertices [1 2 3 4] >>",
      "<< /Subtype /Line /L [0 0 100] >>",
      "<< /Subtype /Polygon /Vertices [1 2 3 4 5] /L [1 2 3 4] >>",
      "<< /Subtype /Ink /Subj (Initials) >>",
  };
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.comments.size(), 10u);
  std::map<uint64_t, const CommentInfo*> by_index;
  for (const CommentInfo& c : r.comments) by_index[c.index] = &c;
  const CommentInfo& a = *by_index[0];
  EXPECT_FALSE(a.color);
  EXPECT_TRUE(a.locked);
  EXPECT_FALSE(a.no_rotate);
  EXPECT_EQ(a.rect, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(a.contents, "a\nb\nc");
  EXPECT_EQ(a.author, "Ann");
  EXPECT_EQ(a.modified, "2024-01-31 23:59");
  EXPECT_EQ(a.state, "Accepted");
  EXPECT_TRUE(a.group_reply);
  EXPECT_EQ(a.intent, "CircleCloud");
  const CommentInfo& b = *by_index[1];
  EXPECT_EQ(b.color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_TRUE(b.no_rotate);
  EXPECT_FALSE(b.contents);
  EXPECT_EQ(by_index[2]->color, (std::array<float, 3>{0, 0, 1}));
  EXPECT_TRUE(by_index[2]->fill_sign);
  EXPECT_FALSE(by_index[2]->no_rotate);
  EXPECT_EQ(by_index[3]->color, (std::array<float, 3>{1, 1, 1}));
  EXPECT_FALSE(by_index[3]->no_rotate || by_index[3]->locked);
  EXPECT_EQ(by_index[4]->color, (std::array<float, 3>{0, 0, 0}));
  EXPECT_TRUE(by_index[4]->no_rotate);
  EXPECT_FALSE(by_index[4]->locked);
  EXPECT_EQ(by_index[5]->quad_points.size(), 2u);
  EXPECT_EQ(by_index[6]->vertices, (std::vector<std::array<float, 2>>{{0, 0}, {100, 100}}));
  EXPECT_TRUE(by_index[7]->vertices.empty());
  EXPECT_EQ(by_index[8]->vertices.size(), 2u);
  EXPECT_FALSE(by_index[9]->fill_sign);
}

TEST(InspectComments, Links) {
  DocRecipe recipe;
  recipe.pages = {"/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R]", ""};
  recipe.extra = {
      "<< /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] /A << /S /URI /URI (x) >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /Dest /nowhere >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS (1) >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Named /N /NextPage >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI /name >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI <61ff> >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Launch /F (C:\\\\docs\\\\a.PDF) /NewWindow true >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Launch /F (report.txt) >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /F (other.pdf) /D [3 /Fit] >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /F << /FS /URL /F (http://x) >> /D [3 /Fit] >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /SetOCGState /State [/OFF 5 0 R 6 0 R /Toggle 7 0 R /Bogus 8 0 R] >> "
      ">>",
      "<< /Subtype /Link /A << /S /URI /URI (no rect) >> >>",
  };
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.links.size(), 9u);
  EXPECT_TRUE(r.has_javascript);
  EXPECT_TRUE(r.comments.empty());
  using T = LinkTarget;
  EXPECT_EQ(std::get<T::Destination>(r.links[0].target.value).destination.page, 1u);
  EXPECT_EQ(r.links[1].index, 2u);
  EXPECT_EQ(std::get<T::OtherAction>(r.links[1].target.value).action, "JavaScript");
  EXPECT_EQ(std::get<T::OtherAction>(r.links[2].target.value).action, "Named");
  EXPECT_EQ(std::get<T::Uri>(r.links[3].target.value).uri, "a\xEF\xBF\xBD");
  const auto& launch = std::get<T::File>(r.links[4].target.value);
  EXPECT_EQ(launch.file, "C:/docs/a.PDF");
  EXPECT_TRUE(launch.launch);
  EXPECT_EQ(launch.new_window, true);
  EXPECT_EQ(std::get<T::OtherAction>(r.links[5].target.value).action, "Launch");
  const auto& remote = std::get<T::File>(r.links[6].target.value);
  EXPECT_EQ(remote.file, "other.pdf");
  EXPECT_FALSE(remote.launch);
  const auto& explicit_dest = std::get<RemoteDestination::Explicit>(remote.dest->value);
  EXPECT_EQ(explicit_dest.page, 3u);
  EXPECT_EQ(explicit_dest.view.kind, DestView::Kind::Fit);
  EXPECT_EQ(std::get<T::OtherAction>(r.links[7].target.value).action, "GoToR");
  const auto& ocg = std::get<T::SetOcgState>(r.links[8].target.value);
  EXPECT_EQ(ocg.changes, (std::vector<OcgStateChange>{
                             {OcgStateOp::Off, {5, 0}}, {OcgStateOp::Off, {6, 0}}, {OcgStateOp::Toggle, {7, 0}}}));
  EXPECT_TRUE(ocg.preserve_rb);
}

TEST(InspectComments, TextBudgetHelpers) {
  uint64_t budget = 10;
  EXPECT_EQ(inspect::budgeted_lossy_text("abcdef", budget), "abcdef");
  EXPECT_FALSE(inspect::budgeted_lossy_text("ghijkl", budget));
  EXPECT_EQ(budget, 4u);
  EXPECT_EQ(inspect::budgeted_lossy_text("", budget), "");
}

TEST(InspectComments, FileAttachmentAnnotations) {
  DocRecipe recipe;
  recipe.pages = {"/Annots [4 0 R 5 0 R 6 0 R 7 0 R]"};
  recipe.extra = {
      "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /UF (a.txt) >> >>",
      "<< /Subtype /FileAttachment /Rect [0 0 1 1] /Contents (note) >>",
      "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS (x.bin) /Contents () >>",
      "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /F (d.bin) /Desc (D) /EF << /F 8 0 R >> >> >>",
      stream_object("/Type /EmbeddedFile /Params << /Size 9 0 R >>", "hello"),
      "1000",
  };
  InspectionReport r = report_of(recipe);
  ASSERT_EQ(r.attachments.size(), 3u);
  EXPECT_EQ(r.attachments[0].name, "a.txt");
  EXPECT_FALSE(r.attachments[0].size);
  EXPECT_EQ(r.attachments[1].name, "attachment");
  EXPECT_FALSE(r.attachments[1].description);
  EXPECT_EQ(r.attachments[2].name, "d.bin");
  EXPECT_EQ(r.attachments[2].description, "D");
  EXPECT_EQ(r.attachments[2].size, 5u);  // Size by reference is not followed
  EXPECT_EQ(r.attachments[2].source, (AttachmentSource{AttachmentSource::Annotation{0, 3}}));
  EXPECT_EQ(r.comments.size(), 4u);  // all are comments too
}

TEST(InspectComments, CommentListSizeLimit) {
  // Each comment costs a little over 1 MiB (32 bytes for each of the 32768
  // quadrilaterals of one array they all share): the list stops near 64 MiB,
  // the link after it is still listed.
  DocRecipe recipe;
  std::string annots;
  std::string zeros;
  for (int i = 0; i < 8 * 32768; ++i) zeros += "0 ";
  recipe.extra.push_back("[" + zeros + "]");
  for (int i = 0; i < 70; ++i) {
    annots += fmt::format("{} 0 R ", 5 + i);
    recipe.extra.push_back("<< /Subtype /Text /Rect [0 0 1 1] /QuadPoints 4 0 R >>");
  }
  annots += fmt::format("{} 0 R", 5 + 70);
  recipe.extra.push_back("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Named /N /X >> >>");
  recipe.pages = {"/Annots [" + annots + "]"};
  InspectionReport r = report_of(recipe);
  EXPECT_EQ(r.comments.size(), 63u);
  EXPECT_EQ(r.links.size(), 1u);
}

TEST(InspectAttachments, Extraction) {
  DocRecipe recipe;
  recipe.pages = {"/Annots [4 0 R 5 0 R 6 0 R 7 0 R (x)]"};
  recipe.catalog = "/Names << /EmbeddedFiles << /Names [(both) 10 0 R /n 11 0 R (ext) << /F (e.txt) >>] >> >>";
  recipe.extra = {
      "<< /Subtype /FileAttachment /FS << /EF << /F 8 0 R >> >> >>",
      "<< /Subtype /FileAttachment /FS (x.bin) >>",
      "<< /Subtype /FileAttachment /FS << /F (a) >> >>",
      "<< /Subtype /Text >>",
      stream_object("/Type /EmbeddedFile", "plain bytes"),
      stream_object("/Type /EmbeddedFile /Filter /ASCIIHexDecode", "68656c6c6f>"),
      "<< /EF << /F 8 0 R /UF 9 0 R >> >>",
      "<< /EF << /F 8 0 R >> >>",
  };
  const std::string pdf = doc_pdf(recipe);
  auto get = [&](AttachmentSource source) { return attachment_bytes(pdf, std::nullopt, source); };
  using A = AttachmentSource::Annotation;
  using N = AttachmentSource::Named;
  EXPECT_EQ(get({A{0, 0}}), "plain bytes");
  EXPECT_EQ(get({N{"both"}}), "hello");    // UF before F, decoded
  EXPECT_EQ(get({N{""}}), "plain bytes");  // the Name key
  EXPECT_EQ(get({A{0, 1}}).error(), "bad file specification");
  EXPECT_EQ(get({A{0, 2}}).error(), "the file is not embedded (external reference)");
  EXPECT_EQ(get({A{0, 3}}).error(), "annotation has no file");
  EXPECT_EQ(get({A{0, 4}}).error(), "annotation has no file");
  EXPECT_EQ(get({A{0, 5}}).error(), "annotation not found");
  EXPECT_EQ(get({A{1, 0}}).error(), "page not found");
  EXPECT_EQ(get({N{"missing"}}).error(), "attachment not found");
  EXPECT_EQ(get({N{"ext"}}).error(), "the file is not embedded (external reference)");

  DocRecipe bare;
  EXPECT_EQ(attachment_bytes(doc_pdf(bare), std::nullopt, {N{"x"}}).error(), "no /Names");
  EXPECT_EQ(attachment_bytes(doc_pdf(bare), std::nullopt, {A{0, 0}}).error(),
            "missing required dictionary key \"Annots\"");
  bare.catalog = "/Names << >>";
  EXPECT_EQ(attachment_bytes(doc_pdf(bare), std::nullopt, {N{"x"}}).error(), "no /EmbeddedFiles");
  bare.pages = {"/Annots 5"};
  EXPECT_EQ(attachment_bytes(doc_pdf(bare), std::nullopt, {A{0, 0}}).error(),
            "object has wrong type; expected type Array but found type Integer");
  EXPECT_FALSE(attachment_bytes("not a pdf", std::nullopt, {A{0, 0}}));
}
