#pragma once
// The records and choices the application object keeps for its settings, as
// the settings text stores them (app-ui/settings.hpp reads and writes them).
// They are plain values: copied whole, compared member by member.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::ui {

enum class ScrollSpeed : uint8_t { Slow, Normal, Fast };
enum class PageUnits : uint8_t { Inches, Millimetres, Centimetres, Points };
enum class CombineColumn : uint8_t { Name, Pages, Size, Modified, Warnings };
enum class CombineView : uint8_t { Grid, List };

// The nineteen comment tools, in the order of their ids ("comment.note" …
// "comment.eraser").
enum class CommentTool : uint8_t {
  Note,
  FreeText,
  Highlight,
  Underline,
  StrikeOut,
  Squiggly,
  Ink,
  Line,
  Arrow,
  Square,
  Circle,
  Polygon,
  PolyLine,
  Cloud,
  Callout,
  Caret,
  Replace,
  Attach,
  Eraser,
};

// The steps of an Action Wizard action, in the order of their ids.
enum class ActionStepId : uint8_t {
  RecognizeText,
  ReduceFileSize,
  RemoveHiddenInformation,
  Sanitize,
  FlattenComments,
  FlattenFields,
  AddWatermark,
  AddFooter,
  AddHeader,
  SetTitle,
  DetectFormFields,
  RunJavascript,
};

// Auto follows the display's own scale; a fixed factor is physical pixels
// per point (0.5 to 3.0).
struct InterfaceScale {
  std::optional<float> fixed;
  bool is_auto() const { return !fixed.has_value(); }
  friend bool operator==(const InterfaceScale&, const InterfaceScale&) = default;
};

// Red, green, blue from 0 to 1.
using Rgb = std::array<double, 3>;

struct RecentFile {
  std::string name;  // as the list shows it
  std::string path;
  uint64_t pages = 0;
  uint64_t size = 0;  // bytes
  friend bool operator==(const RecentFile&, const RecentFile&) = default;
};

// The view a file was last seen in. `zoom` and `display` are the zoom text
// and page display text, kept as read.
struct LastView {
  std::string path;  // absolute
  uint64_t page = 0;  // 0-based
  std::string zoom;
  std::string display;
  bool cover = false;
  friend bool operator==(const LastView&, const LastView&) = default;
};

struct SessionFile {
  std::string path;  // absolute
  uint64_t page = 0;  // 0-based
  friend bool operator==(const SessionFile&, const SessionFile&) = default;
};

struct LastSession {
  std::vector<SessionFile> files;  // in tab order
  std::optional<std::string> active;
  friend bool operator==(const LastSession&, const LastSession&) = default;
};

// Replacement colours of the page: text drawn in `text` on `background`.
struct ReadingParams {
  std::array<uint8_t, 3> text{};
  std::array<uint8_t, 3> background{};
  bool only_black = false;
  bool line_art = true;
  friend bool operator==(const ReadingParams&, const ReadingParams&) = default;
};

struct CommentStyle {
  CommentTool tool = CommentTool::Note;
  Rgb color{1.0, 0.82, 0.0};
  double opacity = 1.0;
  double width = 1.0;
  std::optional<Rgb> fill;
  friend bool operator==(const CommentStyle&, const CommentStyle&) = default;
};

// A point of a drawn signature, and a stroke of them in drawing order.
using StrokePoint = std::array<float, 2>;
using Stroke = std::vector<StrokePoint>;

// A Fill & Sign signature or initials: drawn strokes, a typed text or the
// bytes of a picture file; only the member of its kind is used.
struct SavedSignature {
  enum class Kind : uint8_t { Drawn, Typed, Image };
  Kind kind = Kind::Drawn;
  std::vector<Stroke> strokes;
  std::string text;
  std::string image;
  friend bool operator==(const SavedSignature&, const SavedSignature&) = default;
};

// What a digital signature's appearance shows: the signer's name, the Fill &
// Sign signature, or a picture (the bytes of its file).
struct SignGraphic {
  enum class Kind : uint8_t { Name, FillSign, Image };
  Kind kind = Kind::Name;
  std::string image;
  friend bool operator==(const SignGraphic&, const SignGraphic&) = default;
};

struct DigitalIdEntry {
  std::string path;  // the key file, or a store reference ("windows:…", "keychain:…")
  std::string name;
  std::string issuer;
  std::string email;
  std::string expires;
  std::optional<std::string> unusable;  // why the ID can't be used
  friend bool operator==(const DigitalIdEntry&, const DigitalIdEntry&) = default;
};

struct CustomStamp {
  std::string category;
  std::string name;
  std::string file;  // the source file's path
  uint64_t page = 0;  // within a source PDF
  std::string data;  // the source file's bytes
  friend bool operator==(const CustomStamp&, const CustomStamp&) = default;
};

struct ActionStep {
  ActionStepId id = ActionStepId::RecognizeText;
  std::string text;  // only the steps that take a text hold one
  friend bool operator==(const ActionStep&, const ActionStep&) = default;
};

struct SavedAction {
  std::string name;
  std::string description;
  std::vector<ActionStep> steps;
  friend bool operator==(const SavedAction&, const SavedAction&) = default;
};

// The Home page's pinned folders, with the changes the page has not yet
// taken in; loading replaces the folders, empties both lists and sets
// `replaced`.
struct PinnedFolders {
  std::vector<std::string> folders;
  std::vector<std::string> added;
  std::vector<std::string> removed;
  bool replaced = false;
};

}  // namespace quillet::ui
