#pragma once
// Document inspection: the report read when a document is opened, reloaded or
// combined (version, pages and labels, information, bookmarks, comments,
// links, fields, layers, fonts, attachments, transitions, flags, warnings),
// the check of an edited document's bytes, attachment extraction, reply
// threads and the display of PDF dates.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::inspect {

// Why a file cannot be opened for inspection.
class LoadError {
 public:
  enum class Kind : uint8_t { NotReadable, PasswordRequired, WrongPassword, UnsupportedEncryption };

  static LoadError not_readable(std::string text) { return LoadError(Kind::NotReadable, std::move(text)); }
  static LoadError password_required() { return LoadError(Kind::PasswordRequired, {}); }
  static LoadError wrong_password() { return LoadError(Kind::WrongPassword, {}); }
  // The text begins "encryption not supported: ".
  static LoadError unsupported_encryption(std::string text) {
    return LoadError(Kind::UnsupportedEncryption, std::move(text));
  }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::string message() const;
  friend bool operator==(const LoadError&, const LoadError&) = default;

 private:
  LoadError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// One page of the report, in page order.
struct PageGeometry {
  std::string label;           // "1", "2", ... unless a page label replaces it
  std::array<float, 4> box{};  // crop box within the media box, user space
  float width = 0;             // displayed size in points (UserUnit and rotation applied)
  float height = 0;
  uint16_t rotation = 0;  // 0, 90, 180 or 270
};

// The view part of a destination.
struct DestView {
  enum class Kind : uint8_t { Unspecified, Xyz, Fit, FitH, FitV, FitR };
  Kind kind = Kind::Unspecified;
  std::optional<float> left;    // Xyz, FitV
  std::optional<float> top;     // Xyz, FitH
  std::optional<float> zoom;    // Xyz
  std::array<float, 4> rect{};  // FitR: smaller x, smaller y, larger x, larger y
  friend bool operator==(const DestView&, const DestView&) = default;
};

struct ResolvedDestination {
  uint64_t page = 0;  // 0-based
  DestView view;
  friend bool operator==(const ResolvedDestination&, const ResolvedDestination&) = default;
};

struct OutlineNode {
  std::optional<ResolvedDestination> destination;
  std::string title;
  std::vector<OutlineNode> children;
  std::optional<std::array<float, 3>> colour;
  bool open = false;
  bool italic = false;
  bool bold = false;
};

enum class TransitionStyle : uint8_t {
  Split = 0,
  Blinds = 1,
  Box = 2,
  Wipe = 3,
  Dissolve = 4,
  Glitter = 5,
  R = 6,
  Fly = 7,
  Push = 8,
  Cover = 9,
  Uncover = 10,
  Fade = 11,
};

struct TransitionInfo {
  std::optional<float> duration;  // Dur, seconds
  uint64_t page = 0;
  std::optional<uint16_t> direction = 0;
  float effect_duration = 1;
  float scale = 1;
  bool horizontal = true;
  bool inward = true;
  bool opaque = false;
  std::optional<TransitionStyle> style;
};

// Rectangles are x0, y0, x1, y1 with x0 <= x1 and y0 <= y1.
using AnnotQuad = std::array<float, 8>;
using AnnotPoint = std::array<float, 2>;
using AnnotRect = std::array<float, 4>;
using AnnotKey = std::pair<uint64_t, uint64_t>;  // page, position in its Annots

struct CommentInfo {
  std::optional<AnnotKey> reply_to;
  std::string subtype;
  std::vector<AnnotQuad> quad_points;
  std::vector<AnnotPoint> vertices;
  std::optional<std::string> author;
  std::optional<std::string> contents;
  std::optional<std::string> modified;
  std::optional<std::string> name;
  std::optional<std::string> reply_to_name;
  std::optional<std::string> state;
  std::optional<std::string> intent;
  std::optional<std::array<float, 3>> color;
  uint64_t page = 0;
  AnnotRect rect{};
  uint64_t index = 0;
  bool group_reply = false;
  bool locked = false;
  bool fill_sign = false;
  bool no_rotate = false;
};

enum class OcgStateOp : uint8_t { On = 0, Off = 1, Toggle = 2 };

struct OcgStateChange {
  OcgStateOp op = OcgStateOp::On;
  cos::ObjectId group;
  friend bool operator==(const OcgStateChange&, const OcgStateChange&) = default;
};

struct RemoteDestination {
  struct Named {
    std::string name;  // 1 to 1024 UTF-8 bytes
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Explicit {
    uint64_t page = 0;  // as written in the other file, 0 for its first page
    DestView view;
    friend bool operator==(const Explicit&, const Explicit&) = default;
  };
  std::variant<Named, Explicit> value;
  friend bool operator==(const RemoteDestination&, const RemoteDestination&) = default;
};

struct LinkTarget {
  struct Destination {
    ResolvedDestination destination;
  };
  struct Uri {
    std::string uri;
  };
  struct SetOcgState {
    std::vector<OcgStateChange> changes;
    bool preserve_rb = true;
  };
  struct File {
    std::string file;
    std::optional<RemoteDestination> dest;
    bool launch = false;
    std::optional<bool> new_window;
  };
  struct OtherAction {
    std::string action;  // the action's S name
  };
  std::variant<Destination, Uri, SetOcgState, File, OtherAction> value;
};

struct LinkInfo {
  LinkTarget target;
  uint64_t page = 0;
  uint64_t index = 0;
  AnnotRect rect{};
};

// Where an attachment lives; handed back to attachment_bytes.
struct AttachmentSource {
  struct Named {
    std::string key;  // the key text in the EmbeddedFiles name tree
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Annotation {
    uint64_t page = 0;
    uint64_t index = 0;
    friend bool operator==(const Annotation&, const Annotation&) = default;
  };
  std::variant<Named, Annotation> value;
  friend bool operator==(const AttachmentSource&, const AttachmentSource&) = default;
};

struct AttachmentInfo {
  std::optional<uint64_t> size;
  std::string name;  // never empty
  std::optional<std::string> description;
  AttachmentSource source;
};

enum class FieldKind : uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };

struct FieldInfo {
  std::string full_name;
  std::optional<FieldKind> kind;
  std::optional<std::string> value;
  std::optional<std::string> tooltip;
  std::optional<uint64_t> page;
  std::optional<AnnotRect> rect;
  bool has_actions = false;
};

struct LayerInfo {
  std::string name;
  cos::ObjectId id;
  bool default_visible = true;
  bool visible = true;
};

struct FontInfo {
  std::string name;
  std::string subtype;
  std::optional<std::string> encoding;
  std::optional<std::string> substitute;
  std::optional<std::string> note;
  bool embedded = false;
  bool subset = false;
};

struct CustomProperty {
  std::string name;
  std::string value;
  friend bool operator==(const CustomProperty&, const CustomProperty&) = default;
};

// Everything the program learns about a document when it opens it. Built by
// one inspection and only read afterwards.
struct InspectionReport {
  std::vector<CustomProperty> custom_properties;
  std::string version;
  std::vector<PageGeometry> pages;
  std::vector<OutlineNode> outlines;
  std::vector<CommentInfo> comments;
  std::vector<FieldInfo> form_fields;
  std::vector<LinkInfo> links;
  std::vector<LayerInfo> layers;
  std::vector<std::vector<cos::ObjectId>> radio_groups;
  std::vector<FontInfo> fonts;
  std::vector<AttachmentInfo> attachments;
  std::vector<TransitionInfo> transitions;
  std::vector<std::string> warnings;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> keywords;
  std::optional<std::string> creator;
  std::optional<std::string> producer;
  std::optional<ResolvedDestination> open_destination;
  uint64_t file_size = 0;
  bool encrypted = false;
  bool marked = false;
  bool has_javascript = false;
  bool outlines_truncated = false;
  std::optional<bool> dynamic_xfa;
};

// Decode limit of what the inspection reads through our own document model
// (256 MiB).
inline constexpr uint64_t kInspectionDecodeLimit = 268'435'456;
// Output limit of one attachment's decoding (1 GiB).
inline constexpr uint64_t kAttachmentDecodeLimit = 1'073'741'824;

// The report of a file, or why it cannot be opened. An absent password means
// none was given; an empty one was given explicitly. `document` is our own
// model's parse of the same bytes with the same password, null when our model
// could not open them. The structure is read through it, with the
// inspection's decode limit, unless it needed repairs to open; then (or when
// it is null) through the interpreter's object reader.
std::expected<InspectionReport, LoadError> inspect_document(std::shared_ptr<const cos::Document> document,
                                                            std::shared_ptr<const std::string> bytes,
                                                            std::optional<std::string_view> password);
// The same with our own model's parse of the bytes made here (one parse).
std::expected<InspectionReport, LoadError> inspect_document(std::shared_ptr<const std::string> bytes,
                                                            std::optional<std::string_view> password);

// What an edit of comments or of the document information can change in a
// report.
struct InfoAndComments {
  std::vector<CustomProperty> custom_properties;
  std::vector<CommentInfo> comments;  // reply links checked
};
// The custom properties and, when asked for, the comments of a document as
// the inspection reads them through our own model; none when an object could
// not be read or converted.
std::optional<InfoAndComments> read_info_and_comments(const cos::Document& document, bool with_comments);

// Whether the bytes of an edited document still open and have the expected
// number of pages.
std::expected<void, LoadError> check_edited_document(std::shared_ptr<const std::string> bytes,
                                                     std::optional<std::string_view> password, uint64_t expected_pages);

// The contents of one attachment of the file, or a message.
std::expected<std::string, std::string> attachment_bytes(std::string_view file,
                                                         std::optional<std::string_view> password,
                                                         const AttachmentSource& source);

// The text (UTF-8) of the raw bytes of a PDF text string.
std::string decode_text_bytes(std::string_view bytes);

// "D:20240131235959+01'00'" -> "2024-01-31 23:59"; other texts unchanged.
std::string parse_pdf_date(std::string_view text);

// Clears reply links to annotations not in the list, to the comment itself,
// and in chains longer than 64 links (loops included).
void check_reply_links(std::vector<CommentInfo>& comments);
// For every reply, the comment that heads its thread.
std::map<AnnotKey, AnnotKey> reply_thread_roots(const std::vector<CommentInfo>& comments);

// A reading-mode colour "#rrggbb" as red, green, blue, or the error text that
// names the colour by `label`.
std::expected<std::array<uint8_t, 3>, std::string> parse_hex_colour(std::string_view label, std::string_view text);

// The view of an explicit destination from its view name and up to four
// numbers after it (an absent number keeps its place).
DestView parse_destination_view(std::optional<std::string_view> name, std::span<const std::optional<float>> numbers);

// The style of a page-transition name; R for every unknown name.
TransitionStyle transition_style(std::string_view name);

}  // namespace quillet::inspect
