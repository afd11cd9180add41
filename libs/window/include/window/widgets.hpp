#pragma once
// The widget registry: every widget wrapper records, each frame, what it is
// (id, role, label, value, rectangle, flags, actions), so that an automation
// client can find widgets the way a screen reader would. Click and focus
// requests aimed at an id are handed to the wrapper of that id when it is
// drawn. The registry keeps its own keyboard focus: the widget last focused
// by a request, a click or typing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window/events.hpp"
#include "window/roles.hpp"

namespace quillet::window {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Toggled : uint8_t { False, True, Mixed };

struct AccessNode {
  Role role = Role::Unknown;
  std::optional<std::string> label;
  std::optional<std::string> value;
  std::optional<std::string> description;
  std::optional<Rect> bounds;
  bool disabled = false;
  bool clickable = false;
  bool focusable = false;
  std::optional<Toggled> toggled;
  std::optional<bool> selected;
  std::vector<uint64_t> children;
};

// The tree of one frame: nodes by id, the root and the focused node.
struct TreeUpdate {
  std::map<uint64_t, AccessNode> nodes;
  std::optional<uint64_t> root;
  std::optional<uint64_t> focus;
};

// The id of the window's root node.
inline constexpr uint64_t kRootNodeId = 1;

class WidgetRegistry {
 public:
  // Starts a frame's records; the requests are those of this frame's input.
  void begin_frame(std::vector<AccessActionEvent> requests);
  // Records one widget as a child of the innermost open container (or of the
  // root). Ids must be unique within a frame; a repeated id replaces the node.
  void record(uint64_t id, AccessNode node);
  // Opens a container: widgets recorded until end_container are its children.
  void begin_container(uint64_t id, AccessNode node);
  void end_container();
  // Whether a click request for the id came with this frame's input; taking
  // it consumes it.
  bool take_click(uint64_t id);
  bool take_focus(uint64_t id);
  // Marks the widget as the one with keyboard focus (a click, or typing).
  void set_focus(std::optional<uint64_t> id) { focus_ = id; }
  // The widget that has keyboard focus, as of the last finished frame.
  std::optional<uint64_t> focused() const { return focus_; }
  void set_root_label(std::string label) { root_label_ = std::move(label); }
  // Ends the frame: the focus is dropped when its widget was not drawn.
  TreeUpdate end_frame();
  // The last finished frame's tree.
  const TreeUpdate& last() const { return last_; }

 private:
  std::map<uint64_t, AccessNode> nodes_;
  std::vector<uint64_t> top_level_;
  std::vector<uint64_t> open_;
  std::vector<AccessActionEvent> requests_;
  std::optional<uint64_t> focus_;
  std::string root_label_;
  TreeUpdate last_;
};

}  // namespace quillet::window
