#include "engine/history.hpp"

#include <gtest/gtest.h>

#include "engine/action.hpp"
#include "history_entry.hpp"

namespace quillet::engine {
namespace {

TEST(FillLabelTemplateTest, PlaceholderRule) {
  const struct {
    std::optional<std::string_view> argument;
    std::string_view template_text;
    const char* text;
  } cases[] = {
      {std::nullopt, "Fill in {name}", "Fill in {name}"},
      {"Q1", "Fill in {name}", "Fill in Q1"},
      {"", "Fill in {name}", "Fill in "},
      // The argument is inserted verbatim and never scanned again.
      {"{name}", "Fill in {name}", "Fill in {name}"},
      {"a}b{c", "x{y}z", "xa}b{cz"},
      // Only the first span is replaced.
      {"A", "{one} and {two}", "A and {two}"},
      // The first closing brace before the first opening one: copied unchanged.
      {"A", "} then {name}", "} then {name}"},
      {"A", "no placeholder", "no placeholder"},
      {"A", "open { only", "open { only"},
      {"A", "close } only", "close } only"},
      {"A", "{}", "A"},
      {"caf\u00e9", "Insert pages from {name} \u2014 fields renamed",
       "Insert pages from caf\u00e9 \u2014 fields renamed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_label_template(c.argument, c.template_text), c.text) << c.template_text;
  }
}

TEST(HistoryLabelTest, Constructors) {
  const HistoryLabel fixed = HistoryLabel::fixed("Clear form");
  EXPECT_EQ(fixed.text(), "Clear form");
  EXPECT_EQ(fixed.template_text(), "Clear form");
  EXPECT_FALSE(fixed.argument());

  EXPECT_EQ(HistoryLabel::counted("Delete page", "Delete pages", 0).text(), "Delete pages");
  EXPECT_EQ(HistoryLabel::counted("Delete page", "Delete pages", 1).text(), "Delete page");
  EXPECT_EQ(HistoryLabel::counted("Delete page", "Delete pages", 2).template_text(), "Delete pages");

  const HistoryLabel filled = HistoryLabel::with_argument("Fill in {name}", "Q1");
  EXPECT_EQ(filled.text(), "Fill in Q1");
  EXPECT_EQ(filled.template_text(), "Fill in {name}");
  EXPECT_EQ(filled.argument(), "Q1");
}

TEST(HistoryLabelTest, NewCommentLabels) {
  const struct {
    AnnotTag tag;
    uint8_t sub;
    uint8_t end;
    const char* label;
  } cases[] = {
      {AnnotTag::Note, 0, 0, "Add sticky note"},
      {AnnotTag::TextMarkup, 0, 0, "Add highlight"},
      {AnnotTag::TextMarkup, 1, 0, "Add underline"},
      {AnnotTag::TextMarkup, 2, 0, "Add strikethrough"},
      {AnnotTag::TextMarkup, 3, 0, "Add squiggly underline"},
      {AnnotTag::Rectangle, 0, 0, "Add rectangle"},
      {AnnotTag::Oval, 0, 0, "Add oval"},
      {AnnotTag::Line, 0, 4, "Add arrow"},
      {AnnotTag::Line, 0, 5, "Add line"},  // closed arrow
      {AnnotTag::Line, 4, 4, "Add line"},  // arrow heads at both ends
      {AnnotTag::Line, 0, 0, "Add line"},
      {AnnotTag::Pencil, 0, 0, "Add drawing"},
      {AnnotTag::TextBox, 0, 0, "Add text box"},
      {AnnotTag::Typewriter, 0, 0, "Add text"},
      {AnnotTag::FillSignMark, 0, 0, "Add checkmark"},
      {AnnotTag::FillSignMark, 1, 0, "Add cross"},
      {AnnotTag::FillSignMark, 2, 0, "Add dot"},
      {AnnotTag::FillSignMark, 3, 0, "Add line"},
      {AnnotTag::DrawnSignature, 0, 0, "Add signature"},
      {AnnotTag::StandardStamp, 7, 0, "Add stamp"},
      {AnnotTag::TypedSignature, 0, 0, "Add signature"},
      {AnnotTag::PictureStamp, 1, 0, "Add stamp"},
      {AnnotTag::Redact, 0, 0, "Add redaction mark"},
      {AnnotTag::Polygon, 0, 0, "Add polygon"},
      {AnnotTag::Polygon, 1, 0, "Add cloud"},
      {AnnotTag::PolyLine, 0, 4, "Add connected lines"},
      {AnnotTag::Callout, 0, 0, "Add callout"},
      {AnnotTag::Caret, 0, 0, "Add inserted text"},
      {AnnotTag::FileAttachment, 0, 0, "Add file attachment"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_comment_label(c.tag, c.sub, c.end).view(), c.label) << c.label;
  }
}

HistoryLabel label_of(Action action) { return action.history_label(); }

TEST(ActionLabelTest, LabelsByPayload) {
  auto comment = [](AnnotTag tag, uint8_t sub, uint8_t end) {
    Action::AddComment a;
    a.annot.kind.tag = tag;
    a.annot.kind.sub_index = sub;
    a.annot.kind.line_end = end;
    return Action(a);
  };
  Action::SetPageBoxes crop{{0, 1}, organize::boxes::PageBox::CropBox, {}};
  Action::SetPageBoxes trim{{0}, organize::boxes::PageBox::TrimBox, {}};
  Action::ImageOperation image;
  Action::Flatten both{1, 1}, neither{0, 0}, comments{1, 0}, fields{0, 1};
  Action::AddMeasurement area;
  area.request.kind = measure::MeasureKind::Area;
  Action::SetDocumentJavaScript delete_script{"init", std::nullopt};

  const struct {
    Action action;
    const char* text;
  } cases[] = {
      {Action::RotatePages{{3}, 90}, "Rotate page"},
      {Action::RotatePages{{3, 4}, 90}, "Rotate pages"},
      {Action::DeletePages{{}}, "Delete pages"},
      {Action::MovePages{{1}, 0}, "Move page"},
      {Action::ReversePages{{1, 2}}, "Reverse pages"},
      {Action::DuplicatePages{{2}, std::nullopt}, "Duplicate page"},
      {Action::ReplacePages{{0, 1}, "a.pdf", nullptr, {0, 1}}, "Replace pages"},
      {crop, "Crop pages"},
      {trim, "Set page boxes"},
      {Action::SetInfoField{"Title", "x"}, "Change Title"},
      {Action::SetInfoField{"Keywords", "x"}, "Change Keywords"},
      {Action::SetInfoField{"title", "x"}, "Change title"},
      {Action::InsertPagesFrom{"report.pdf", std::nullopt, nullptr, 0, false}, "Insert pages from report.pdf"},
      {Action::SetBookmarkColour{}, "Colour"},
      {area, "Measure area"},
      {comment(AnnotTag::TextMarkup, 0, 0), "Add highlight"},
      {comment(AnnotTag::Line, 0, 5), "Add line"},
      {comment(AnnotTag::Line, 0, 4), "Add arrow"},
      {Action::SetCommentStatus{0, 0, 0}, "Set status None"},
      {Action::SetCommentStatus{0, 0, 3}, "Set status Cancelled"},
      {Action::SetCheckmark{0, 0, 0}, "Remove checkmark"},
      {Action::SetCommentLocked{0, 0, 1}, "Lock comment"},
      {Action::SetCommentLocked{0, 0, 0}, "Unlock comment"},
      {Action::ChangeNoteIcon{}, "Change comment properties"},
      {Action::FillField{"Name", {}}, "Fill in Name"},
      {Action::FillField{"", {}}, "Fill in "},
      {Action::SetFieldImage{"Photo", nullptr}, "Set the image of Photo"},
      {Action::AttachFile{"data.csv", nullptr, {}, {}}, "Attach data.csv"},
      {Action::DeleteAttachment{"data.csv"}, "Delete attachment data.csv"},
      {Action::MoveTag{}, "Move object"},
      {delete_script, "Delete document JavaScript"},
      {Action::SetFieldScript{"Total", 0, "x"}, "Edit script of Total"},
      {Action::SaveAsPdfA{0}, "Save as PDF/A-2b"},
      {Action::SaveAsPdfA{1}, "Save as PDF/A-3b"},
      {Action::RemoveStandardIdentification{1}, "Remove PDF/X identification"},
      {Action::RemoveStandardIdentification{0}, "Remove PDF/A identification"},
      {image, "Move image"},
      {Action::ImageOperation{0, 0, 2, {}}, "Rotate image"},
      {Action::ImageOperation{0, 0, 5, {}}, "Replace image"},
      {Action::ImageOperation{0, 0, 6, {}}, "Delete image"},
      {Action::MoveObjects{0, {1}, {}}, "Move object"},
      {Action::ResizeObjects{0, {1, 2}, {}, {}}, "Resize objects"},
      {Action::EditParagraph{}, "Edit text"},
      {Action::EditText{}, "Edit text"},
      {Action::SetFieldTabOrder{}, "Set tab order"},
      {Action::SetHeaderFooter{{}, {}, 1}, "Update header & footer"},
      {Action::SetHeaderFooter{{}, {}, 0}, "Add header & footer"},
      {Action::SetWatermark{{}, {}, 1}, "Update watermark"},
      {Action::SetBackground{{}, {}, 0}, "Add background"},
      {Action::RemoveDecoration{0}, "Remove header & footer"},
      {Action::RemoveDecoration{1}, "Remove watermark"},
      {Action::RemoveDecoration{7}, "Remove background"},
      {Action::CreateLinks{{WebLinkRequest{}}, {}}, "Create link"},
      {Action::ImportFormData{"answers.xfdf", nullptr}, "Import answers.xfdf"},
      {both, "Flatten"},
      {neither, "Flatten"},
      {comments, "Flatten comments"},
      {fields, "Flatten form fields"},
      {Action::FlattenFillAndSign{}, "Flatten Fill & Sign"},
      {Action::ProtectWithPassword{}, "Protect with password"},
      {Action::RemoveSecurity{}, "Remove security"},
      {Action::ConvertToStaticForm{}, "Convert to a static form"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.action.history_label().text(), c.text) << static_cast<int>(c.action.kind());
  }
}

TEST(ActionLabelTest, ArgumentsAndTemplates) {
  const HistoryLabel creator = label_of(Action::SetInfoField{"Creator", "x"});
  EXPECT_EQ(creator.template_text(), "Change {key}");
  EXPECT_EQ(creator.argument(), "Creator");
  EXPECT_EQ(creator.text(), "Change Creator");

  const HistoryLabel title = label_of(Action::SetInfoField{"Title", "x"});
  EXPECT_EQ(title.template_text(), "Change Title");
  EXPECT_FALSE(title.argument());

  const HistoryLabel batch = label_of(Action::Batch{"Prepare for print", {}});
  EXPECT_EQ(batch.text(), "Prepare for print");
  EXPECT_EQ(batch.template_text(), "{batch}");
  EXPECT_EQ(batch.argument(), "Prepare for print");
  EXPECT_EQ(label_of(Action::Batch{"", {}}).text(), "");

  const HistoryLabel level = label_of(Action::SaveAsPdfA{1});
  EXPECT_EQ(level.template_text(), "Save as {level}");
  EXPECT_EQ(level.argument(), "PDF/A-3b");
}

// Every kind has a label, with a template the interface can translate.
TEST(ActionLabelTest, FixedLabelsOfPlainKinds) {
  EXPECT_EQ(label_of(Action::InsertBlankPage{}).text(), "Insert blank page");
  EXPECT_EQ(label_of(Action::ChangePaperSize{}).text(), "Change paper size");
  EXPECT_EQ(label_of(Action::AdjustPageMargins{}).text(), "Adjust page margins");
  EXPECT_EQ(label_of(Action::SetPageTransitions{}).text(), "Set page transitions");
  EXPECT_EQ(label_of(Action::BookmarksFromStructure{}).text(), "New bookmarks from structure");
  EXPECT_EQ(label_of(Action::SetMeasurementScale{}).text(), "Set measurement scale");
  EXPECT_EQ(label_of(Action::ReplyToComment{}).text(), "Reply");
  EXPECT_EQ(label_of(Action::EraseInk{}).text(), "Erase");
  EXPECT_EQ(label_of(Action::AutoTagText{}).text(), "Automatically tag text");
  EXPECT_EQ(label_of(Action::MarkFigureDecorative{}).text(), "Mark figure as decorative");
  EXPECT_EQ(label_of(Action::MarkAsArtifact{}).text(), "Mark content as artifact");
  EXPECT_EQ(label_of(Action::RecognizeText{}).text(), "Recognize text");
  EXPECT_EQ(label_of(Action::GroupPageContent{}).text(), "Group page content");
  EXPECT_EQ(label_of(Action::LoadDocumentFont{}).text(), "Load document font");
  EXPECT_EQ(label_of(Action::SetCalculationOrder{}).text(), "Set calculation order");
  EXPECT_EQ(label_of(Action::AddText{}).text(), "Add text");
  EXPECT_EQ(label_of(Action::AddImage{}).text(), "Add image");
  EXPECT_EQ(label_of(Action::EditContent{}).text(), "Edit content");
  EXPECT_EQ(label_of(Action::DeleteContent{}).text(), "Delete content");
  EXPECT_EQ(label_of(Action::ReplaceImage{}).text(), "Replace image");
  EXPECT_EQ(label_of(Action::Paste{}).text(), "Paste");
  EXPECT_EQ(label_of(Action::ApplyRedactions{}).text(), "Apply redactions");
  EXPECT_EQ(label_of(Action::RemoveRedactionMarks{}).text(), "Remove redaction marks");
  EXPECT_EQ(label_of(Action::AddLink{}).text(), "Add link");
  EXPECT_EQ(label_of(Action::ChangeLinkProperties{}).text(), "Change link properties");
  EXPECT_EQ(label_of(Action::DeleteLink{}).text(), "Delete link");
  EXPECT_EQ(label_of(Action::RemoveAllLinks{}).text(), "Remove all links");
  EXPECT_EQ(label_of(Action::RemoveHiddenInformation{}).text(), "Remove hidden information");
  EXPECT_EQ(label_of(Action::SanitizeDocument{}).text(), "Sanitize document");
  EXPECT_EQ(label_of(Action::RunFormScript{}).text(), "Run form script");
  EXPECT_EQ(label_of(Action::TagFormFields{}).text(), "Tag form fields");
}

HistoryEntry entry(int n) {
  return HistoryEntry{
      HistoryLabel::with_argument("Fill in {name}", std::to_string(n)), cos::Document(), {}, EditKind::FormFilling};
}

TEST(HistoryStackTest, UndoStackKeepsTheNewestHundred) {
  HistoryStack undo, redo;
  redo.push_back(entry(-1));
  for (int i = 0; i < 150; ++i) push_step(undo, redo, entry(i));
  ASSERT_EQ(undo.size(), kMaxUndoEntries);
  EXPECT_EQ(undo.front().label.text(), "Fill in 50");
  EXPECT_EQ(undo.back().label.text(), "Fill in 149");
  EXPECT_TRUE(redo.empty());
}

TEST(HistoryStackTest, HundredAndFirstStepDropsTheFirst) {
  HistoryStack undo, redo;
  for (int i = 0; i < 100; ++i) push_step(undo, redo, entry(i));
  EXPECT_EQ(undo.front().label.text(), "Fill in 0");
  redo.push_back(entry(-1));
  push_step(undo, redo, entry(100));
  EXPECT_EQ(undo.size(), 100u);
  EXPECT_EQ(undo.front().label.text(), "Fill in 1");
  EXPECT_TRUE(redo.empty());
}

}  // namespace
}  // namespace quillet::engine
