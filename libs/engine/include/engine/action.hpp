#pragma once
// Every undoable change to an open document is one Action: 101 kinds, each
// with its payload as plain data. An action knows its kind of edit, the
// permission it needs and its history label; Action::apply performs it on a
// working copy through a table from kind to performer. A feature registers
// its performers when it lands; a kind without a performer is refused with
// an error (never applied as a no-op) and reported by action_available.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/object.hpp"
#include "crypt/secret.hpp"
#include "engine/errors.hpp"
#include "engine/history.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::engine {

// ---- common payload types ---------------------------------------------------

// Page indices count from 0.
using PageList = std::vector<uint64_t>;
// The child positions from the outline root down to a bookmark.
using BookmarkPath = std::vector<uint64_t>;
// A whole file (a PDF or an image file), shared and never changed.
using SourceFile = cos::SharedBytes;

struct Point {
  double x = 0, y = 0;
};
// Two opposite corners, in PDF user space unless said otherwise.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Eight numbers in QuadPoints order.
using Quad = std::array<double, 8>;
// Red, green, blue, 0 to 1.
using Rgb = std::array<double, 3>;

// A picture given as a file: an image file, or a PDF of which one page is used.
struct PictureSource {
  std::string name;
  SourceFile bytes;
  uint64_t page = 0;  // the page used when the file is a PDF
};

// ---- payload parts of the feature layers ---------------------------------------

// The kind of a new annotation with its geometry. Only the members the kind
// uses are read by the annotation layer.
struct AnnotKind {
  AnnotTag tag = AnnotTag::Note;
  uint8_t sub_index = 0;  // MarkupKind, FillSignMarkKind, LineEnding at the start, cloud flag, icon...
  uint8_t line_end = 0;   // LineEnding at the end (Line and PolyLine)
  std::vector<Point> points;               // anchor, line ends, vertices, callout knee and anchor
  std::optional<Rect> rect;                // box of the kinds drawn in a rectangle
  std::vector<Quad> quads;                 // text markup and redaction marks
  std::vector<std::vector<Point>> strokes;  // drawings, drawn signatures, typed-signature contours
  double font_size = 0;                    // text kinds, callouts, redaction overlay
  std::string text;                        // "By" line, overlay text, custom name, file name
  SourceFile data;                         // file attachment bytes
  std::optional<cos::ObjectId> image;      // picture stamp image
  Point picture_size;                      // picture stamp size in pixels
  Rgb text_colour{0, 0, 0};                // redaction overlay text colour
  uint8_t alignment = 0;                   // redaction overlay: 0 left, 1 centre, 2 right
  uint8_t overlay_font = 0;                // redaction overlay: Helv, TiRo, Cour
  uint8_t repeat = 0;                      // redaction overlay repeated
};

// The fixed label of a new comment of this kind.
inline StaticText add_comment_label(const AnnotKind& kind) {
  return add_comment_label(kind.tag, kind.sub_index, kind.line_end);
}

// The request to create one annotation.
struct NewAnnot {
  uint64_t page = 0;
  AnnotKind kind;
  Rgb colour{0, 0, 0};
  std::optional<Rgb> fill_colour;
  double opacity = 1;
  double border_width = 1;
  std::string contents;
  std::string author;
};

enum class MeasureKind : uint8_t { Distance = 0, Perimeter = 1, Area = 2 };

// The scale of a page viewport.
struct MeasureScale {
  std::string ratio;      // "1 in = 10 ft"
  std::string unit;       // length unit label
  std::string area_unit;  // area unit label
  double x_factor = 1, y_factor = 1, distance_factor = 1, area_factor = 1;
  uint32_t precision = 2;
};

struct NewMeasurement {
  MeasureKind kind = MeasureKind::Distance;
  std::vector<Point> vertices;
  uint64_t page = 0;
  Rgb colour{0, 0, 0};
  std::optional<Rgb> interior_colour;
  double opacity = 1;
  double line_width = 1;
  MeasureScale scale;
  std::string label;
  std::string author;
};

// The look of one of the two comments a text replacement makes.
struct CommentStyle {
  Rgb colour{0, 0, 0};
  std::optional<Rgb> fill_colour;
  double opacity = 1;
  double border_width = 1;
};

// Changed properties of one comment; absent members stay as they are.
struct CommentProperties {
  std::optional<Rgb> colour;
  std::optional<double> opacity;
  std::optional<double> border_width;
  std::optional<Rgb> fill_colour;
  std::optional<uint8_t> border_style;
  std::optional<uint8_t> line_start;
  std::optional<uint8_t> line_end;
};

// A value to give a form field.
struct FieldValue {
  struct Text {
    std::string text;
  };
  struct Check {
    bool checked = false;
  };
  struct Radio {
    std::optional<std::string> state;
  };
  struct Choice {
    std::vector<std::string> values;
  };
  std::variant<Text, Check, Radio, Choice> value;
};

enum class FieldKind : uint8_t { Text = 0, CheckBox = 1, RadioButton = 2, ComboBox = 3, ListBox = 4, PushButton = 5, Signature = 6 };

// A new form field.
struct FieldDescription {
  std::string name;  // full name
  FieldKind kind = FieldKind::Text;
  bool multiline = false;            // text fields
  std::vector<std::string> options;  // combo and list boxes
};

// Changed properties of a form field; absent members stay as they are.
struct FieldProperties {
  std::optional<std::string> name;
  std::optional<std::string> tooltip;
  std::optional<bool> read_only;
  std::optional<bool> required;
  std::optional<bool> hidden;
  std::optional<bool> multiline;
  std::optional<double> font_size;
  std::optional<Rgb> text_colour;
  std::optional<std::optional<Rgb>> border_colour;
  std::optional<std::optional<Rgb>> fill_colour;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> default_value;
};

// Layout, mode, opening page and zoom, and window options of a document.
struct InitialViewSetting {
  std::optional<uint8_t> page_layout;
  std::optional<uint8_t> page_mode;
  std::optional<uint64_t> opening_page;
  std::optional<uint8_t> zoom_mode;
  std::optional<double> zoom;
  std::optional<bool> fit_window;
  std::optional<bool> centre_window;
  std::optional<bool> display_doc_title;
  std::optional<bool> hide_menubar;
  std::optional<bool> hide_toolbar;
  std::optional<bool> hide_window_ui;
};

// A script event of an XFA form field.
struct FormScriptEvent {
  std::string activity;  // "click", "change", ...
  std::string script;
  std::string content_type;
};

// A word found by text recognition, in PDF user space of its page.
struct RecognizedWord {
  std::string text;
  Rect box;
  double confidence = 0;
};

// The values of an image operation; the operation code says which are read.
struct ImageOperationValues {
  Rect rect;                 // 0 move: the new rectangle; 4 crop: the crop rectangle
  int32_t quarter_turns = 0;  // 1
  double angle = 0;          // 2, degrees
  uint8_t axis = 0;          // 3: 0 horizontal, 1 vertical
  std::string picture_name;  // 5
  SourceFile picture;        // 5
};

// The text settings of an added text item.
struct TextSettings {
  uint8_t family = 0;  // standard font family: Helvetica, Times, Courier
  bool bold = false;
  bool italic = false;
  double font_size = 12;
  Rgb colour{0, 0, 0};
  double char_spacing = 0;
  double word_spacing = 0;
  double line_height = 0;
  double horizontal_scale = 100;
  uint8_t alignment = 0;
  double rotation = 0;
};

struct TextItem {
  std::string text;
  Rect rect;
  TextSettings settings;
};

struct ImageItem {
  std::string name;
  Rect rect;
  double rotation = 0;
  double opacity = 1;
};

// A new value for an added item of a page.
using AddedItem = std::variant<TextItem, ImageItem>;

struct PastedImage {
  ImageItem item;
  PictureSource picture;
};

// Which box of a page to set, and its value.
struct BoxSetting {
  uint8_t box = 1;  // 0 MediaBox, 1 CropBox, 2 BleedBox, 3 TrimBox, 4 ArtBox
  Rect rect;
};

struct TransitionSetting {
  uint8_t style = 0;
  double duration = 1;
};

// The format of an edited text region.
struct TextFormat {
  std::optional<std::string> font;
  std::optional<double> font_size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<uint8_t> alignment;
  std::optional<double> line_spacing;
};

struct HeaderFooterSettings {
  // Left, centre and right of the header, then of the footer.
  std::array<std::string, 6> texts;
  TextSettings text;
  double top_margin = 36, bottom_margin = 36, left_margin = 72, right_margin = 72;
  uint64_t first_number = 1;
};

struct WatermarkSettings {
  std::string text;
  TextSettings text_settings;
  std::optional<PictureSource> picture;
  double scale = 1;
  double rotation = 0;
  double opacity = 1;
  uint8_t vertical_align = 1;
  uint8_t horizontal_align = 1;
  double x_offset = 0, y_offset = 0;
  bool behind_page = false;
};

struct BackgroundSettings {
  std::optional<Rgb> colour;
  std::optional<PictureSource> picture;
  double scale = 1;
  double rotation = 0;
  double opacity = 1;
};

// Where a link goes.
struct LinkTarget {
  enum class Kind : uint8_t { Page = 0, Uri = 1, NamedDestination = 2, File = 3 };
  Kind kind = Kind::Page;
  uint64_t page = 0;
  std::optional<double> x, y, zoom;
  std::string text;  // address, destination name or file specification
};

struct LinkAppearance {
  double border_width = 0;
  Rgb colour{0, 0, 1};
  uint8_t border_style = 0;
  uint8_t highlight = 0;
};

// A web address found in the text of a page.
struct FoundAddress {
  uint64_t page = 0;
  std::string text;
  std::vector<Rect> rects;
};

// A redaction mark: a comment of a page.
struct MarkRef {
  uint64_t page = 0;
  uint64_t comment = 0;
};

// The settings of password protection.
struct ProtectionSettings {
  std::optional<crypt::SecretBytes> open_password;
  std::optional<crypt::SecretBytes> permissions_password;
  uint8_t printing = 2;        // 0 none, 1 low resolution, 2 high resolution
  uint8_t changes = 4;         // 0 none ... 4 any except extracting pages
  uint8_t allow_copying = 1;
  uint8_t allow_screen_readers = 1;
  uint8_t encryption = 3;      // 0 RC4 40, 1 RC4 128, 2 AES 128, 3 AES 256
  uint8_t metadata = 1;        // encrypt the metadata
};

// ---- kinds ---------------------------------------------------------------------

enum class ActionKind : uint8_t {
  RotatePages = 0,
  DeletePages,
  MovePages,
  ReversePages,
  InsertBlankPage,
  DuplicatePages,
  ReplacePages,
  SetPageBoxes,
  ChangePaperSize,
  AdjustPageMargins,
  SetPageTransitions = 10,
  SetInfoField,
  InsertPagesFrom,
  AddBookmark,
  RenameBookmark,
  DeleteBookmark,
  MoveBookmark,
  SetBookmarkDestination,
  SetBookmarkColour,
  SetBookmarkStyle,
  BookmarksFromStructure = 20,
  NumberPages,
  AddMeasurement,
  SetMeasurementScale,
  AddComment,
  AddStamp,
  DeleteComment,
  EditComment,
  ReplyToComment,
  SetCommentStatus,
  EraseInk = 30,
  ReplaceTextComment,
  SetCheckmark,
  SetCommentLocked,
  MoveComment,
  ReshapeComment,
  ResizeComment,
  ChangeCommentProperties,
  ChangeSelectedCommentsProperties,
  ChangeFreeTextProperties,
  ChangeNoteIcon = 40,
  FillField,
  ClearForm,
  AddField,
  ChangeFieldProperties,
  SetFieldImage,
  DuplicateField,
  DeleteField,
  SetPageTabOrder,
  ChangeInitialView,
  AttachFile = 50,
  DeleteAttachment,
  AutoTagText,
  SetAlternateText,
  TagFormFields,
  ChangeTagProperties,
  MoveTag,
  MarkFigureDecorative,
  MarkAsArtifact,
  SetDocumentJavaScript,
  SetFieldScript = 60,
  SaveAsPdfA,
  RemoveStandardIdentification,
  RunJavaScript,
  RunFormScript,
  RecognizeText,
  EditParagraph,
  ImageOperation,
  MoveObjects,
  ResizeObjects,
  GroupPageContent = 70,
  EditText,
  LoadDocumentFont,
  SetFieldTabOrder,
  SetCalculationOrder,
  SetHeaderFooter,
  SetWatermark,
  SetBackground,
  RemoveDecoration,
  AddText,
  AddImage = 80,
  EditContent,
  DeleteContent,
  ReplaceImage,
  Paste,
  ApplyRedactions,
  RemoveRedactionMarks,
  AddLink,
  ChangeLinkProperties,
  DeleteLink,
  RemoveAllLinks = 90,
  CreateLinks,
  ImportFormData,
  RemoveHiddenInformation,
  SanitizeDocument,
  ConvertToStaticForm,
  Flatten,
  FlattenFillAndSign,
  ProtectWithPassword,
  RemoveSecurity,
  Batch = 100,
};
inline constexpr size_t kActionKindCount = 101;

// The kind of change a step makes; decides how the session refreshes itself.
enum class EditKind : uint8_t { Other = 0, DocumentInfo = 1, Comments = 2, FormFilling = 3, Links = 4, PageContent = 5 };

// The permission a kind of action needs.
enum class PermissionClass : uint8_t {
  PageChanges = 0,      // modify or assemble
  Comments = 1,         // annotate
  FormFilling = 2,      // annotate or fill in forms
  DocumentChanges = 3,  // modify
  Security = 4,         // every bit of kSecurityPermissionMask
  PdfaConversion = 5,   // every bit of kSecurityPermissionMask
  Batch = 6,            // every member's own
};

// Print, modify, copy, annotate, fill in forms, extract for accessibility,
// assemble and high-quality print.
inline constexpr uint32_t kSecurityPermissionMask = 0xF3C;

// The effective P value of a document and whether it was opened with owner access.
struct Permissions {
  uint32_t p = 0xFFFFFFFF;
  bool owner = true;
};

PermissionClass permission_class(ActionKind kind);
// The phrase of a refusal: "page changes", "comments", ...; empty for Batch.
std::string_view permission_phrase(PermissionClass permission);

// ---- the context of one step -------------------------------------------------

// Owned by the layers that run form scripts, XFA forms and redaction.
class FormScriptRunner;
class XfaSession;
struct XfaAccounting;
struct ScriptHostSnapshot;
struct FormScriptReport;
struct ScriptRunTotals;
struct RedactionReport;

struct CalendarDate {
  int32_t year = 1970;
  uint32_t month = 1;
  uint32_t day = 1;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// What the apply path lends the dispatcher for one step (batch members share
// it): inputs, and outputs the apply path takes over after a successful step.
struct ApplyContext {
  // ---- inputs
  std::optional<std::string> default_author;  // author of new comments and attached files
  uint64_t id_seed = 0;                       // source of new comment names and generated passwords
  uint64_t draw_count = 0;                    // identity counter: +2 per comment stamp, +4 per 32 random bytes
  std::optional<std::string> now_pdf_date;    // the current time as a PDF date in UTC; absent when unknown
  CalendarDate today;                         // the engine's local date
  uint64_t page_count = 0;                    // pages of the session
  std::shared_ptr<FormScriptRunner> script_runner;  // absent: scripts are not run
  std::shared_ptr<XfaSession> xfa_session;          // absent with JavaScript off or without XFA
  std::shared_ptr<XfaAccounting> xfa_accounting;
  bool xfa_changed = false;
  std::shared_ptr<ScriptHostSnapshot> script_host;  // taken by the apply path when the action needs it
  // Shared by every form-script run of the step.
  struct ScriptRun {
    std::shared_ptr<ScriptRunTotals> totals;
    uint32_t time_factor = 1;
    bool abandoned = false;  // a script had to be abandoned for taking too long
  } script_run;

  // ---- outputs
  std::shared_ptr<FormScriptReport> report;
  std::vector<std::string> notes;     // messages for the user after the step
  std::vector<std::string> warnings;
  std::vector<std::string> changed_fields;  // fields whose values an XFA write changed
  // Form fields the step renamed to keep names apart: (old name, new name).
  std::vector<std::pair<std::string, std::string>> renamed_fields;
  std::vector<std::string> removed_xfa;         // XFA parts the step removed
  std::vector<cos::ObjectId> overlay_streams;   // redaction overlay content streams added
  std::shared_ptr<RedactionReport> redaction_report;
};

// What every new or changed comment carries.
struct CommentStamp {
  std::string name;  // a version-4 UUID made from the context
  std::optional<std::string> author;
};

// A fresh comment name from the context's seed and counter, and the default
// author. Advances the counter by 2.
CommentStamp comment_stamp(ApplyContext& context);
// 32 unpredictable bytes. Advances the counter by 4.
std::array<uint8_t, 32> random_bytes(ApplyContext& context);

// ---- the action --------------------------------------------------------------

struct Action {
  struct RotatePages {
    PageList pages;
    int64_t angle = 0;
  };
  struct DeletePages {
    PageList pages;
  };
  struct MovePages {
    PageList pages;
    uint64_t target = 0;
  };
  struct ReversePages {
    PageList pages;
  };
  struct InsertBlankPage {
    uint64_t position = 0;
    double width = 612, height = 792;
  };
  struct DuplicatePages {
    PageList pages;
    std::optional<uint64_t> position;  // absent: after the last listed page
  };
  struct ReplacePages {
    PageList pages;  // pairs up one to one with source_pages
    std::string source_name;
    SourceFile source;
    PageList source_pages;
  };
  struct SetPageBoxes {
    PageList pages;
    BoxSetting box;
    uint8_t flag = 0;
  };
  struct ChangePaperSize {
    PageList pages;
    double width = 612, height = 792;
    uint8_t fit_content = 0;
  };
  struct AdjustPageMargins {
    PageList pages;
    double left = 0, right = 0, top = 0, bottom = 0;
    uint8_t flag = 0;
  };
  struct SetPageTransitions {
    PageList pages;
    TransitionSetting transition;
  };
  struct SetInfoField {
    std::string key;
    std::string value;
  };
  struct InsertPagesFrom {
    std::string source_name;
    std::optional<PageList> source_pages;  // absent: every page of the source
    SourceFile source;
    uint64_t position = 0;
    uint8_t flag = 0;
  };
  struct AddBookmark {
    std::string title;
    BookmarkPath parent;
    uint64_t position = 0;
    uint64_t target_page = 0;
    std::optional<double> x, y;
  };
  struct RenameBookmark {
    BookmarkPath path;
    std::string title;
  };
  struct DeleteBookmark {
    BookmarkPath path;
  };
  struct MoveBookmark {
    BookmarkPath path;
    BookmarkPath new_parent;
    uint64_t position = 0;
  };
  struct SetBookmarkDestination {
    BookmarkPath path;
    uint64_t target_page = 0;
  };
  struct SetBookmarkColour {
    BookmarkPath path;
    std::optional<Rgb> colour;
  };
  struct SetBookmarkStyle {
    BookmarkPath path;
    uint8_t italic = 2;  // 0 off, 1 on, 2 unchanged
    uint8_t bold = 2;
  };
  struct BookmarksFromStructure {};
  struct NumberPages {
    uint64_t first_page = 0;
    uint64_t last_page = 0;
    uint8_t style = 0;
    std::string prefix;
    uint32_t first_number = 1;
  };
  struct AddMeasurement {
    NewMeasurement request;
  };
  struct SetMeasurementScale {
    uint64_t page = 0;
    Rect viewport;
    std::string name;
    MeasureScale scale;
  };
  struct AddComment {
    NewAnnot annot;
  };
  struct AddStamp {
    std::string contents;
    PictureSource picture;
    std::string second_text;
    uint64_t page = 0;
    Rect rect;  // equal corners: the user only clicked
  };
  struct DeleteComment {
    uint64_t page = 0;
    uint64_t comment = 0;
  };
  struct EditComment {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::string text;
  };
  struct ReplyToComment {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::string text;
    std::string second_text;
  };
  struct SetCommentStatus {
    uint64_t page = 0;
    uint64_t comment = 0;
    uint8_t state = 0;  // None, Accepted, Rejected, Cancelled, Completed
  };
  struct EraseInk {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::vector<Point> path;
    double width = 1;
  };
  struct ReplaceTextComment {
    uint64_t page = 0;
    std::vector<Quad> quads;
    std::string selected_text;
    std::string replacement;
    CommentStyle strike_out_style;
    CommentStyle insert_style;
  };
  struct SetCheckmark {
    uint64_t page = 0;
    uint64_t comment = 0;
    uint8_t marked = 1;
  };
  struct SetCommentLocked {
    uint64_t page = 0;
    uint64_t comment = 0;
    uint8_t locked = 1;
  };
  struct MoveComment {
    uint64_t page = 0;
    uint64_t comment = 0;
    Point offset;
  };
  struct ReshapeComment {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::vector<Point> vertices;
  };
  struct ResizeComment {
    uint64_t page = 0;
    uint64_t comment = 0;
    Rect rect;
  };
  struct ChangeCommentProperties {
    uint64_t page = 0;
    uint64_t comment = 0;
    CommentProperties properties;
  };
  struct ChangeSelectedCommentsProperties {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::optional<Rgb> colour;
  };
  struct ChangeFreeTextProperties {
    uint64_t page = 0;
    uint64_t comment = 0;
    double font_size = 12;
  };
  struct ChangeNoteIcon {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::optional<std::string> icon;
    std::optional<std::string> second_text;
    uint8_t setting = 0;
  };
  struct FillField {
    std::string field;
    FieldValue value;
  };
  struct ClearForm {
    std::optional<std::vector<std::string>> fields;  // absent: every field
  };
  struct AddField {
    FieldDescription field;
    uint64_t page = 0;
    Rect rect;
    std::optional<std::string> export_value;
  };
  struct ChangeFieldProperties {
    std::string field;
    FieldProperties properties;
  };
  struct SetFieldImage {
    std::string field;
    SourceFile picture;
  };
  struct DuplicateField {
    std::string field;
    PageList pages;
  };
  struct DeleteField {
    std::string field;
  };
  struct SetPageTabOrder {
    PageList pages;
    uint8_t order = 0;
  };
  struct ChangeInitialView {
    InitialViewSetting view;
  };
  struct AttachFile {
    std::string name;
    SourceFile bytes;
    std::optional<std::string> description;
    std::optional<std::string> media_type;
  };
  struct DeleteAttachment {
    std::string key;
  };
  struct AutoTagText {};
  struct SetAlternateText {
    uint32_t element = 0;  // object number; the generation is the document's current one
    std::optional<std::string> text;  // absent: removed
  };
  struct TagFormFields {};
  struct ChangeTagProperties {
    cos::ObjectId element;
    uint8_t property = 0;
    std::optional<std::string> text;
  };
  struct MoveTag {
    cos::ObjectId element;
    cos::ObjectId target;
    uint8_t position = 0;
  };
  struct MarkFigureDecorative {
    uint32_t element = 0;  // object number; the generation is the document's current one
  };
  struct MarkAsArtifact {
    cos::ObjectId element;
  };
  struct SetDocumentJavaScript {
    std::string name;
    std::optional<std::string> script;  // absent: the named script is deleted
  };
  struct SetFieldScript {
    std::string field;
    uint8_t trigger = 0;
    std::optional<std::string> script;
  };
  struct SaveAsPdfA {
    uint8_t level = 0;  // 0 PDF/A-2b, 1 PDF/A-3b
  };
  struct RemoveStandardIdentification {
    uint8_t standard = 0;  // 0 PDF/A, 1 PDF/X
  };
  struct RunJavaScript {
    std::string script;
  };
  struct RunFormScript {
    std::string field;
    FormScriptEvent event;
  };
  struct RecognizeText {
    uint64_t page = 0;
    std::vector<RecognizedWord> words;
  };
  struct EditParagraph {
    uint64_t page = 0;
    uint64_t paragraph = 0;
    std::string text;
  };
  struct ImageOperation {
    uint64_t page = 0;
    uint64_t image = 0;
    uint8_t code = 0;  // 0 move, 1 quarter turns, 2 angle, 3 flip, 4 crop, 5 replace, 6 delete
    ImageOperationValues values;
  };
  struct MoveObjects {
    uint64_t page = 0;
    std::vector<uint64_t> objects;
    Point offset;
  };
  struct ResizeObjects {
    uint64_t page = 0;
    std::vector<uint64_t> objects;
    Rect old_rect;
    Rect new_rect;
  };
  struct GroupPageContent {
    uint64_t page = 0;
  };
  struct EditText {
    uint64_t page = 0;
    uint64_t paragraph = 0;  // index into the page's text regions
    std::string text;
    TextFormat format;
    std::optional<Rgb> cover_colour;
    std::optional<Rgb> text_colour;
  };
  struct LoadDocumentFont {
    uint64_t page = 0;
    std::string resource_name;
    cos::ObjectId font;
  };
  struct SetFieldTabOrder {
    std::vector<std::string> widgets;  // in their new order
    uint8_t flag = 0;
  };
  struct SetCalculationOrder {
    std::vector<std::string> fields;
  };
  struct SetHeaderFooter {
    PageList pages;
    HeaderFooterSettings settings;
    uint8_t replace = 0;
  };
  struct SetWatermark {
    PageList pages;
    WatermarkSettings settings;
    uint8_t replace = 0;
  };
  struct SetBackground {
    PageList pages;
    BackgroundSettings settings;
    uint8_t replace = 0;
  };
  struct RemoveDecoration {
    uint8_t kind = 0;  // 0 header and footer, 1 watermark, other background
  };
  struct AddText {
    uint64_t page = 0;
    TextItem item;
  };
  struct AddImage {
    uint64_t page = 0;
    std::string name;
    SourceFile picture;
    std::optional<Rect> rect;
  };
  struct EditContent {
    uint64_t page = 0;
    uint64_t item = 0;
    AddedItem new_item;
  };
  struct DeleteContent {
    uint64_t page = 0;
    uint64_t item = 0;
  };
  struct ReplaceImage {
    uint64_t page = 0;
    uint64_t item = 0;
    SourceFile picture;
  };
  struct Paste {
    uint64_t page = 0;
    std::variant<TextItem, PastedImage> item;
  };
  struct ApplyRedactions {
    std::optional<std::vector<MarkRef>> marks;  // absent: every mark
  };
  struct RemoveRedactionMarks {};
  struct AddLink {
    uint64_t page = 0;
    Rect rect;
    LinkTarget target;
    LinkAppearance appearance;
  };
  struct ChangeLinkProperties {
    uint64_t page = 0;
    uint64_t link = 0;
    std::optional<LinkTarget> target;
    std::optional<LinkAppearance> appearance;
    std::optional<double> border_width;
    std::optional<uint8_t> highlight;
  };
  struct DeleteLink {
    uint64_t page = 0;
    uint64_t link = 0;
  };
  struct RemoveAllLinks {
    std::optional<PageList> pages;  // absent: every page
  };
  struct CreateLinks {
    std::vector<FoundAddress> addresses;
    LinkAppearance settings;
  };
  struct ImportFormData {
    std::string file_name;
    SourceFile bytes;
  };
  struct RemoveHiddenInformation {
    std::vector<uint8_t> kinds;
  };
  struct SanitizeDocument {};
  struct ConvertToStaticForm {};
  struct Flatten {
    uint8_t comments = 1;
    uint8_t form_fields = 1;
  };
  struct FlattenFillAndSign {};
  struct ProtectWithPassword {
    ProtectionSettings settings;
  };
  struct RemoveSecurity {};
  struct Batch {
    std::string name;
    std::vector<Action> actions;  // applied in order; members may be batches
  };

  using Payload = std::variant<
      RotatePages, DeletePages, MovePages, ReversePages, InsertBlankPage, DuplicatePages, ReplacePages, SetPageBoxes,
      ChangePaperSize, AdjustPageMargins, SetPageTransitions, SetInfoField, InsertPagesFrom, AddBookmark,
      RenameBookmark, DeleteBookmark, MoveBookmark, SetBookmarkDestination, SetBookmarkColour, SetBookmarkStyle,
      BookmarksFromStructure, NumberPages, AddMeasurement, SetMeasurementScale, AddComment, AddStamp, DeleteComment,
      EditComment, ReplyToComment, SetCommentStatus, EraseInk, ReplaceTextComment, SetCheckmark, SetCommentLocked,
      MoveComment, ReshapeComment, ResizeComment, ChangeCommentProperties, ChangeSelectedCommentsProperties,
      ChangeFreeTextProperties, ChangeNoteIcon, FillField, ClearForm, AddField, ChangeFieldProperties, SetFieldImage,
      DuplicateField, DeleteField, SetPageTabOrder, ChangeInitialView, AttachFile, DeleteAttachment, AutoTagText,
      SetAlternateText, TagFormFields, ChangeTagProperties, MoveTag, MarkFigureDecorative, MarkAsArtifact,
      SetDocumentJavaScript, SetFieldScript, SaveAsPdfA, RemoveStandardIdentification, RunJavaScript, RunFormScript,
      RecognizeText, EditParagraph, ImageOperation, MoveObjects, ResizeObjects, GroupPageContent, EditText,
      LoadDocumentFont, SetFieldTabOrder, SetCalculationOrder, SetHeaderFooter, SetWatermark, SetBackground,
      RemoveDecoration, AddText, AddImage, EditContent, DeleteContent, ReplaceImage, Paste, ApplyRedactions,
      RemoveRedactionMarks, AddLink, ChangeLinkProperties, DeleteLink, RemoveAllLinks, CreateLinks, ImportFormData,
      RemoveHiddenInformation, SanitizeDocument, ConvertToStaticForm, Flatten, FlattenFillAndSign,
      ProtectWithPassword, RemoveSecurity, Batch>;

  Payload payload;

  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Action> && std::is_constructible_v<Payload, T &&>)
  Action(T&& p) : payload(std::forward<T>(p)) {}

  ActionKind kind() const { return static_cast<ActionKind>(payload.index()); }
  // A batch has its members' common kind (Other when they differ or it is empty).
  EditKind edit_kind() const;
  // The label of the step; never fails.
  HistoryLabel history_label() const;
  // Success, or NotPermitted with the phrase of the refused class. Owner
  // access allows everything; a batch is refused by its first refused member.
  Result<void> check_permission(const Permissions& permissions) const;
  // Whether the apply path takes a script-host snapshot first: filling a
  // field, setting a field script, running JavaScript or setting the
  // calculation order, also inside a batch.
  bool needs_script_host() const;
  // Whether every kind it holds (batch members included) has a performer.
  bool available() const;
  // Performs the action on the working copy. A failure leaves the copy in
  // whatever state the performer left it; the caller throws it away.
  Result<void> apply(cos::Document& working_copy, ApplyContext& context) const;
};

// ---- the dispatch table ----------------------------------------------------------

// Performs one kind of action on a working copy.
using Performer = Result<void> (*)(cos::Document& working_copy, const Action& action, ApplyContext& context);

// Installs (or, with nullptr, removes) the performer of a kind. Safe to call
// from any thread; features call it once when they start.
void register_performer(ActionKind kind, Performer performer);
// Whether a kind can be applied now.
bool action_available(ActionKind kind);

// ---- dispatcher services ---------------------------------------------------------

// The permissions a document was opened with; none when it is not encrypted.
std::optional<Permissions> document_permissions(const cos::Document& doc);

// Refuses protection settings that give a useless or misleading protection.
Result<void> check_protection(const ProtectionSettings& settings);
// The P value of the settings: -1 without a permissions password.
int32_t permission_bits(const ProtectionSettings& settings);

// The matrix [cos t, -sin t, sin t, cos t, e, f] turning by the angle (degrees,
// taken modulo 360) about the box's centre; none when the angle is not finite.
std::optional<std::array<double, 6>> rotation_about_box(const Rect& box, double angle);

// The name prefix of fields imported from a source: the file stem of the
// source name (last component without its last extension), or the whole name
// when it has no stem.
std::string source_name_prefix(std::string_view source_name);

}  // namespace quillet::engine
