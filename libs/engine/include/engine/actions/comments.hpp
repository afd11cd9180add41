#pragma once
// The payloads of the comment actions: new comments and stamps, replies,
// status, and changes to a comment's text, place, shape and look.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"
#include "engine/actions/common.hpp"
#include "engine/history.hpp"

namespace quillet::engine {

// A new annotation and its kind are the annotation library's request.
using AnnotKind = annot::AnnotKind;
using NewAnnot = annot::NewAnnot;
// The look of one of the two comments a text replacement makes.
struct CommentStyle {
  Rgb colour{0, 0, 0};
  std::optional<Rgb> fill_colour;
  double opacity = 1;
  double border_width = 1;
};

// The fixed label of a new comment of this kind.
inline StaticText add_comment_label(const AnnotKind& kind) {
  return add_comment_label(kind.tag, kind.sub_index, kind.line_end);
}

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
    std::string author;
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
    double radius = 1;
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
  // Absent members stay as they are.
  struct ChangeCommentProperties {
    uint64_t page = 0;
    uint64_t comment = 0;
    std::optional<Rgb> colour;
    std::optional<double> opacity;
    std::optional<double> border_width;
    std::optional<std::vector<uint8_t>> line_endings;  // LineEnding values, one per entry of /LE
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
  // The author and subject of a comment and the icon of a note; absent
  // texts and the icon kIconUnchanged leave them as they are.
  struct ChangeNoteIcon {
    static constexpr uint8_t kIconUnchanged = 255;
    uint64_t page = 0;
    uint64_t comment = 0;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    uint8_t icon = kIconUnchanged;
  };
};

}  // namespace quillet::engine
