#pragma once
// What the interface asks the engine while it lays out its window: the tool
// groups of the tools pane, whether a command's requirement holds for the
// active document, the titles of the undo and redo entries, and the
// settings a text-recognition request starts from. All cheap and read-only.
//
// The engine sits below the interface, so a command is given here by its
// requirement code, command id and label, not by the interface's row type.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::engine {

class Session;

// ---- tool groups ----------------------------------------------------------------

// Whether a tool or a group is usable. A planned item carries the short code
// of when it is due ("M7"); an optional one a note.
struct Availability {
  enum class Kind : uint8_t { Ready = 0, Planned = 1, Optional = 2 };
  Kind kind = Kind::Ready;
  std::string_view text;  // the planned code or the optional note; empty when ready

  friend bool operator==(const Availability&, const Availability&) = default;
};

struct ToolEntry {
  Availability availability;
  std::string_view label;
  std::string_view icon;
  // The dotted command id of the command table.
  std::string_view command;
  // Further commands the tool offers; empty for most tools.
  std::vector<std::string_view> related;
};

struct ToolSection {
  std::string_view title;
  std::vector<ToolEntry> tools;
};

struct ToolGroup {
  // The group's own: a group can be planned while most of its tools are ready.
  Availability availability;
  // Lower case with underscores.
  std::string_view id;
  // English; the interface translates it.
  std::string_view title;
  std::string_view icon;
  std::vector<ToolSection> sections;
  uint32_t accent = 0;  // 0xRRGGBB
};

inline constexpr size_t kToolGroupCount = 23;

// Every tool group, in the order of the tools pane.
std::span<const ToolGroup> tool_groups();
// The group with exactly that id (case-sensitive, whole text); null when none.
const ToolGroup* tool_group_by_id(std::string_view id);

// ---- command requirements ----------------------------------------------------------

// The precondition a row of the command table states; the numbers are the
// codes the rows carry.
enum class CommandRequirement : uint8_t {
  HasHeaderFooter = 0,
  HasWatermark = 1,
  HasBackground = 2,
  Always = 3,
  Document = 4,
  PageChanges = 5,
  ContentChanges = 6,
  Annotate = 7,
  CopyContent = 8,
  Print = 9,
  FillableFields = 10,
  Comments = 11,
  FormFields = 12,
  RedactionMarks = 13,
  // No row uses it; it asks for a decoration kind no document holds.
  UnusedDecoration = 14,
  WritableFile = 15,
  PasswordProtected = 16,
  Restrictions = 17,
  Undo = 18,
  Redo = 19,
  TwoPageView = 20,
};
inline constexpr uint8_t kLastRequirementCode = 20;

// Whether the requirement holds for the document with the id (none when no
// id is given or no document has it). A code above the last never holds.
bool requirement_met(CommandRequirement requirement, const Session& engine, std::optional<uint64_t> document);

// ---- menu titles ------------------------------------------------------------------

inline constexpr std::string_view kUndoCommand = "edit.undo";
inline constexpr std::string_view kRedoCommand = "edit.redo";
// Every "{}" is replaced by the label of the step.
inline constexpr std::string_view kUndoTitleTemplate = "Undo {}";
inline constexpr std::string_view kRedoTitleTemplate = "Redo {}";

// The title a command row shows: for the undo and redo rows with a step to
// name, the step's label in the row's template; else the row's own label.
std::string history_menu_title(std::string_view command, std::string_view label, const Session& engine,
                               std::optional<uint64_t> document);

// ---- text recognition -----------------------------------------------------------

// The settings of a text-recognition request.
struct RecognitionOptions {
  std::string language;
  float dpi = 0;
  // Pages that already have text are left alone.
  bool skip_pages_with_text = false;
  // Set only by recognition the program starts by itself.
  bool automatic = false;

  // What a request starts from: English at 300 dpi, skipping pages that
  // already have text.
  static RecognitionOptions defaults();
};

}  // namespace quillet::engine
