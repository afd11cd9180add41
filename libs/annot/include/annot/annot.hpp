#pragma once
// The shared types of the annotation library: its error, the stamp every edit
// carries, the request for a new annotation with its kinds and sub-kinds, and
// the plain geometry the requests are made of.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annot/stamps.hpp"
#include "cos/object.hpp"

namespace quillet::annot {

// ---- geometry -------------------------------------------------------------

// PDF user space of the page.
struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
// Two opposite corners, in any order.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
// Eight numbers in QuadPoints order.
using Quad = std::array<double, 8>;
// Red, green, blue, 0 to 1.
using Rgb = std::array<double, 3>;
// [x0 y0 x1 y1] with the smaller corner first.
using Box = std::array<double, 4>;
using Stroke = std::vector<Point>;

// ---- errors ---------------------------------------------------------------

// The error of every annotation operation. Each variant has one message
// (error_text); page numbers in messages count from 1.
struct AnnotError {
  enum class Kind : uint8_t {
    NoPageTree,      // "the document has no page tree"
    PageOutOfRange,  // page
    NoComment,       // page, annotation
    Message,         // text: a refusal the operation words itself
    CannotRestyle,   // text: the subtype
    Undrawable,      // text: the whole notice
    Document,        // cos: the object model's own error
  };

  Kind kind = Kind::Message;
  uint64_t page = 0;        // 0-based
  uint64_t annotation = 0;  // 0-based position in /Annots
  std::string text;
  std::optional<cos::Error> cos;

  static AnnotError no_page_tree() { return make(Kind::NoPageTree); }
  static AnnotError page_out_of_range(uint64_t page) { return make(Kind::PageOutOfRange, page); }
  static AnnotError no_comment(uint64_t page, uint64_t annotation) {
    return make(Kind::NoComment, page, annotation);
  }
  static AnnotError message(std::string text) { return make(Kind::Message, 0, 0, std::move(text)); }
  static AnnotError cannot_restyle(std::string subtype) { return make(Kind::CannotRestyle, 0, 0, std::move(subtype)); }
  static AnnotError undrawable(std::string notice) { return make(Kind::Undrawable, 0, 0, std::move(notice)); }
  static AnnotError document(cos::Error error) {
    AnnotError e = make(Kind::Document);
    e.cos = std::move(error);
    return e;
  }

  friend bool operator==(const AnnotError&, const AnnotError&) = default;

 private:
  static AnnotError make(Kind kind, uint64_t page = 0, uint64_t annotation = 0, std::string text = {}) {
    AnnotError e;
    e.kind = kind;
    e.page = page;
    e.annotation = annotation;
    e.text = std::move(text);
    return e;
  }
};

// The message shown for the error, unchanged by the engine.
std::string error_text(const AnnotError& error);

template <class T>
using Result = std::expected<T, AnnotError>;

inline std::unexpected<AnnotError> fail(AnnotError e) { return std::unexpected<AnnotError>(std::move(e)); }

// The refusal every operation on a locked comment gives where it refuses.
inline constexpr std::string_view kLockedMessage = "the comment is locked";

// ---- the edit -------------------------------------------------------------

// What the engine hands every annotation edit: the unique name of the
// annotations it creates (NM) and the date of the edit in PDF form (M,
// CreationDate of new annotations, ModDate of embedded files).
struct EditStamp {
  std::string name;
  std::optional<std::string> date;
};

// ---- sub-kinds, each an index in one byte -----------------------------------

struct MarkupKind {
  enum Value : uint8_t { Highlight = 0, Underline = 1, StrikeOut = 2, Squiggly = 3 };
  static constexpr uint8_t kCount = 4;
};

struct NoteIcon {
  enum Value : uint8_t {
    Comment = 0,
    Note = 1,
    Help = 2,
    Insert = 3,
    Key = 4,
    NewParagraph = 5,
    Paragraph = 6,
    Check = 7,
    Circle = 8,
    Cross = 9,
    CrossHairs = 10,
    Star = 11,
    RightArrow = 12,
    UpArrow = 13,
  };
  static constexpr uint8_t kCount = 14;
};
// The icon's /Name ("Comment", "Note", ...); an index past the list gives "Note".
std::string_view note_icon_name(uint8_t icon);

struct LineEnding {
  enum Value : uint8_t {
    None = 0,
    Square = 1,
    Circle = 2,
    Diamond = 3,
    OpenArrow = 4,
    ClosedArrow = 5,
    Butt = 6,
    ROpenArrow = 7,
    RClosedArrow = 8,
    Slash = 9,
  };
  static constexpr uint8_t kCount = 10;
  static constexpr uint8_t kUnknown = 255;
  // The ending of exactly this name (case-sensitive), or kUnknown.
  static uint8_t from_name(std::string_view name);
  // The /LE name; an index past the list gives "None".
  static std::string_view name(uint8_t ending);
};

struct FillSignMark {
  enum Value : uint8_t { Checkmark = 0, Cross = 1, Dot = 2, Line = 3 };
  static constexpr uint8_t kCount = 4;
  // The stamp /Name written for the mark (QLCheck, QLCross, QLDot, QLLine).
  static std::string_view name(uint8_t mark);
  // Its Subj: "Checkmark", "Cross", "Dot", "Line".
  static std::string_view subject(uint8_t mark);
};

struct AttachmentIcon {
  enum Value : uint8_t { PushPin = 0, Paperclip = 1, Graph = 2, Tag = 3 };
  static constexpr uint8_t kCount = 4;
  static std::string_view name(uint8_t icon);
};

// The standard font of a redaction overlay, by its resource name.
struct OverlayFont {
  enum Value : uint8_t { Helv = 0, TiRo = 1, Cour = 2 };
  static constexpr uint8_t kCount = 3;
  static std::string_view name(uint8_t font);
};

struct ReviewStatus {
  enum Value : uint8_t { None = 0, Accepted = 1, Rejected = 2, Cancelled = 3, Completed = 4 };
  static constexpr uint8_t kCount = 5;
  static constexpr uint8_t kNone = 255;  // a reply without a status
  // "None", "Accepted", "Rejected", "Cancelled", "Completed".
  static std::string_view name(uint8_t status);
};

// ---- the request for a new annotation -------------------------------------

enum class AnnotTag : uint8_t {
  Note = 0,
  TextMarkup = 1,
  Rectangle = 2,
  Oval = 3,
  Line = 4,
  Pencil = 5,
  TextBox = 6,
  Typewriter = 7,
  FillSignMark = 8,
  DrawnSignature = 9,
  StandardStamp = 10,
  TypedSignature = 11,
  PictureStamp = 12,
  Redact = 13,
  Polygon = 14,
  PolyLine = 15,
  Callout = 16,
  Caret = 17,
  FileAttachment = 18,
};

// The kind of a new annotation with its geometry. Only the members the kind
// uses are read:
//   Note, FileAttachment: points[0] is the anchor (top-left of the icon);
//   TextMarkup, Redact: quads; Line: points[0] start, points[1] end;
//   Pencil, DrawnSignature: strokes; TypedSignature: rect and its glyph
//   contours in strokes; Polygon, PolyLine: points; Callout: rect (the text
//   box), points[0] the knee, points[1] the anchor; the other kinds: rect.
struct AnnotKind {
  AnnotTag tag = AnnotTag::Note;
  // MarkupKind, NoteIcon, LineEnding at the start (Line, PolyLine, Callout's
  // anchor), FillSignMark, StandardStamp, cloud flag (Polygon),
  // image-signature flag (PictureStamp), AttachmentIcon.
  uint8_t sub_index = 0;
  uint8_t line_end = 0;  // LineEnding at the end (Line and PolyLine)
  std::vector<Point> points;
  std::optional<Rect> rect;
  std::vector<Quad> quads;
  std::vector<Stroke> strokes;
  double font_size = 0;                // text kinds, callouts, redaction overlay
  std::string text;                    // overlay text, custom name, file name
  std::optional<std::string> by_line;  // a standard stamp's "By" line, when given
  cos::SharedBytes data;               // file attachment bytes (null: empty file)
  std::optional<cos::ObjectId> image;  // picture stamp image
  Point picture_size;                  // picture stamp size in pixels
  Rgb text_colour{0, 0, 0};            // redaction overlay text colour
  uint8_t alignment = 0;               // redaction overlay: 0 left, 1 centre, 2 right
  uint8_t overlay_font = 0;            // OverlayFont of the redaction overlay
  uint8_t repeat = 0;                  // 1: the overlay text repeats
};

// The request to create one annotation.
struct NewAnnot {
  uint64_t page = 0;  // 0-based, page-tree order
  AnnotKind kind;
  Rgb colour{0, 0, 0};  // stroke or markup colour; text colour of text kinds
  std::optional<Rgb> fill_colour;
  double opacity = 1;
  double border_width = 1;
  std::string contents;
  std::string author;
};

}  // namespace quillet::annot
