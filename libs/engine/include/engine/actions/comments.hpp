#pragma once
// The payloads of the comment actions: new comments and stamps, replies,
// status, and changes to a comment's text, place, shape and look.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/object.hpp"
#include "engine/actions/common.hpp"
#include "engine/history.hpp"

namespace quillet::engine {

// The kind of a new annotation with its geometry. Only the members the kind
// uses are read by the annotation layer.
struct AnnotKind {
  AnnotTag tag = AnnotTag::Note;
  uint8_t sub_index = 0;      // MarkupKind, FillSignMarkKind, LineEnding at the start, cloud flag, icon...
  uint8_t line_end = 0;       // LineEnding at the end (Line and PolyLine)
  std::vector<Point> points;  // anchor, line ends, vertices, callout knee and anchor
  std::optional<Rect> rect;   // box of the kinds drawn in a rectangle
  std::vector<Quad> quads;    // text markup and redaction marks
  std::vector<std::vector<Point>> strokes;  // drawings, drawn signatures, typed-signature contours
  double font_size = 0;                     // text kinds, callouts, redaction overlay
  std::string text;                         // "By" line, overlay text, custom name, file name
  SourceFile data;                          // file attachment bytes
  std::optional<cos::ObjectId> image;       // picture stamp image
  Point picture_size;                       // picture stamp size in pixels
  Rgb text_colour{0, 0, 0};                 // redaction overlay text colour
  uint8_t alignment = 0;                    // redaction overlay: 0 left, 1 centre, 2 right
  uint8_t overlay_font = 0;                 // redaction overlay: Helv, TiRo, Cour
  uint8_t repeat = 0;                       // redaction overlay repeated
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

// Action inherits this holder, so each payload is named Action::AddComment etc.
struct CommentPayloads {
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
};

}  // namespace quillet::engine
