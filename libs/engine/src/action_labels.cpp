// The history label of every kind of action: fixed for most, made from the
// payload (a count, a name, a choice) for the others.

#include <array>
#include <variant>

#include "engine/action.hpp"

namespace quillet::engine {
namespace {

// ---- labels ----------------------------------------------------------------

// The label of every kind whose label is fixed; the others are made below.
constexpr std::array<StaticText, kActionKindCount> kFixedLabels{
    "Rotate pages", "Delete pages", "Move pages", "Reverse pages", "Insert blank page", "Duplicate pages",
    "Replace pages", "Set page boxes", "Change paper size", "Adjust page margins",
    // 10
    "Set page transitions", "Change {key}", "Insert pages from {name}", "Add bookmark", "Rename bookmark",
    "Delete bookmark", "Move bookmark", "Set bookmark destination", "Colour", "Style",
    // 20
    "New bookmarks from structure", "Number pages", "Measure distance", "Set measurement scale", "Add sticky note",
    "Add stamp", "Delete comment", "Edit comment", "Reply", "Set status None",
    // 30
    "Erase", "Replace text", "Mark with checkmark", "Lock comment", "Move comment", "Reshape comment", "Resize comment",
    "Change comment properties", "Change comment properties", "Change comment properties",
    // 40
    "Change comment properties", "Fill in {name}", "Clear form", "Add field", "Change field properties",
    "Set the image of {name}", "Duplicate field", "Delete field", "Set tab order", "Change initial view",
    // 50
    "Attach {name}", "Delete attachment {key}", "Automatically tag text", "Set alternate text", "Tag form fields",
    "Change tag properties", "Move object", "Mark figure as decorative", "Mark content as artifact",
    "Edit document JavaScript",
    // 60
    "Edit script of {name}", "Save as {level}", "Remove {standard} identification", "Run JavaScript", "Run form script",
    "Recognize text", "Edit text", "Move image", "Move objects", "Resize objects",
    // 70
    "Group page content", "Edit text", "Load document font", "Set tab order", "Set calculation order",
    "Add header & footer", "Add watermark", "Add background", "Remove header & footer", "Add text",
    // 80
    "Add image", "Edit content", "Delete content", "Replace image", "Paste", "Apply redactions",
    "Remove redaction marks", "Add link", "Change link properties", "Delete link",
    // 90
    "Remove all links", "Create links", "Import {name}", "Remove hidden information", "Sanitize document",
    "Convert to a static form", "Flatten", "Flatten Fill & Sign", "Protect with password", "Remove security",
    // 100
    "{batch}"};

constexpr std::array<StaticText, 5> kStatusLabels{"Set status None", "Set status Accepted", "Set status Rejected",
                                                  "Set status Cancelled", "Set status Completed"};
constexpr std::array<StaticText, 7> kImageLabels{"Move image", "Rotate image",  "Rotate image", "Flip image",
                                                 "Crop image", "Replace image", "Delete image"};
constexpr std::array<StaticText, 3> kMeasureLabels{"Measure distance", "Measure perimeter", "Measure area"};

struct LabelOf {
  const Action& action;

  HistoryLabel operator()(const Action::RotatePages& a) const {
    return HistoryLabel::counted("Rotate page", "Rotate pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::DeletePages& a) const {
    return HistoryLabel::counted("Delete page", "Delete pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::MovePages& a) const {
    return HistoryLabel::counted("Move page", "Move pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::DuplicatePages& a) const {
    return HistoryLabel::counted("Duplicate page", "Duplicate pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::ReplacePages& a) const {
    return HistoryLabel::counted("Replace page", "Replace pages", a.pages.size());
  }
  HistoryLabel operator()(const Action::SetPageBoxes& a) const {
    if (a.box == organize::boxes::PageBox::CropBox) return HistoryLabel::counted("Crop page", "Crop pages", a.pages.size());
    return HistoryLabel::fixed("Set page boxes");
  }
  HistoryLabel operator()(const Action::SetInfoField& a) const {
    if (a.key == "Title") return HistoryLabel::fixed("Change Title");
    if (a.key == "Author") return HistoryLabel::fixed("Change Author");
    if (a.key == "Subject") return HistoryLabel::fixed("Change Subject");
    if (a.key == "Keywords") return HistoryLabel::fixed("Change Keywords");
    return HistoryLabel::with_argument("Change {key}", a.key);
  }
  HistoryLabel operator()(const Action::InsertPagesFrom& a) const {
    return HistoryLabel::with_argument(kInsertPagesTemplate, a.source_path);
  }
  HistoryLabel operator()(const Action::AddMeasurement& a) const {
    const auto k = static_cast<size_t>(a.request.kind);
    return HistoryLabel::fixed(k < kMeasureLabels.size() ? kMeasureLabels[k] : kMeasureLabels[0]);
  }
  HistoryLabel operator()(const Action::AddComment& a) const {
    return HistoryLabel::fixed(add_comment_label(a.annot.kind));
  }
  HistoryLabel operator()(const Action::SetCommentStatus& a) const {
    return HistoryLabel::fixed(a.state < kStatusLabels.size() ? kStatusLabels[a.state] : kStatusLabels[0]);
  }
  HistoryLabel operator()(const Action::SetCheckmark& a) const {
    return HistoryLabel::fixed(a.marked != 0 ? StaticText("Mark with checkmark") : StaticText("Remove checkmark"));
  }
  HistoryLabel operator()(const Action::SetCommentLocked& a) const {
    return HistoryLabel::fixed(a.locked != 0 ? StaticText("Lock comment") : StaticText("Unlock comment"));
  }
  HistoryLabel operator()(const Action::FillField& a) const {
    return HistoryLabel::with_argument("Fill in {name}", a.field);
  }
  HistoryLabel operator()(const Action::SetFieldImage& a) const {
    return HistoryLabel::with_argument("Set the image of {name}", a.field);
  }
  HistoryLabel operator()(const Action::AttachFile& a) const {
    return HistoryLabel::with_argument("Attach {name}", a.name);
  }
  HistoryLabel operator()(const Action::DeleteAttachment& a) const {
    return HistoryLabel::with_argument("Delete attachment {key}", a.key);
  }
  HistoryLabel operator()(const Action::SetDocumentJavaScript& a) const {
    return HistoryLabel::fixed(a.script ? StaticText("Edit document JavaScript")
                                        : StaticText("Delete document JavaScript"));
  }
  HistoryLabel operator()(const Action::SetFieldScript& a) const {
    return HistoryLabel::with_argument("Edit script of {name}", a.field);
  }
  HistoryLabel operator()(const Action::SaveAsPdfA& a) const {
    return HistoryLabel::with_argument("Save as {level}", a.level != 0 ? "PDF/A-3b" : "PDF/A-2b");
  }
  HistoryLabel operator()(const Action::RemoveStandardIdentification& a) const {
    return HistoryLabel::with_argument("Remove {standard} identification", a.standard != 0 ? "PDF/X" : "PDF/A");
  }
  HistoryLabel operator()(const Action::ImageOperation& a) const {
    return HistoryLabel::fixed(a.code < kImageLabels.size() ? kImageLabels[a.code] : kImageLabels[0]);
  }
  HistoryLabel operator()(const Action::MoveObjects& a) const {
    return HistoryLabel::counted("Move object", "Move objects", a.objects.size());
  }
  HistoryLabel operator()(const Action::ResizeObjects& a) const {
    return HistoryLabel::counted("Resize object", "Resize objects", a.objects.size());
  }
  HistoryLabel operator()(const Action::SetHeaderFooter& a) const {
    return HistoryLabel::fixed(a.replace != 0 ? StaticText("Update header & footer")
                                              : StaticText("Add header & footer"));
  }
  HistoryLabel operator()(const Action::SetWatermark& a) const {
    return HistoryLabel::fixed(a.replace != 0 ? StaticText("Update watermark") : StaticText("Add watermark"));
  }
  HistoryLabel operator()(const Action::SetBackground& a) const {
    return HistoryLabel::fixed(a.replace != 0 ? StaticText("Update background") : StaticText("Add background"));
  }
  HistoryLabel operator()(const Action::RemoveDecoration& a) const {
    if (a.kind == 0) return HistoryLabel::fixed("Remove header & footer");
    if (a.kind == 1) return HistoryLabel::fixed("Remove watermark");
    return HistoryLabel::fixed("Remove background");
  }
  HistoryLabel operator()(const Action::CreateLinks& a) const {
    return HistoryLabel::counted("Create link", "Create links", a.addresses.size());
  }
  HistoryLabel operator()(const Action::ImportFormData& a) const {
    return HistoryLabel::with_argument("Import {name}", a.file_name);
  }
  HistoryLabel operator()(const Action::Flatten& a) const {
    if (a.comments != 0 && a.form_fields == 0) return HistoryLabel::fixed("Flatten comments");
    if (a.comments == 0 && a.form_fields != 0) return HistoryLabel::fixed("Flatten form fields");
    return HistoryLabel::fixed("Flatten");
  }
  HistoryLabel operator()(const Action::Batch& a) const { return HistoryLabel::with_argument(kBatchTemplate, a.name); }
  template <class T>
  HistoryLabel operator()(const T&) const {
    return HistoryLabel::fixed(kFixedLabels[static_cast<size_t>(action.kind())]);
  }
};

}  // namespace

HistoryLabel Action::history_label() const { return std::visit(LabelOf{*this}, payload); }

}  // namespace quillet::engine
