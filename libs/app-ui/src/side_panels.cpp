#include "app-ui/side_panels.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app-ui/app.hpp"

namespace quillet::ui {

nlohmann::json panel_state_json(const App& app) {
  const SidePanels& p = app.side_panels;
  nlohmann::json out = nlohmann::json::object();
  out["tools_side"] = p.tools_side == ToolsSide::Left ? "left" : "right";
  out["tools_open"] = p.tools_open;
  out["tools_width"] = static_cast<double>(p.tools_width);
  out["side_open"] = p.side_panel.has_value();
  out["side_panel"] = p.side_panel ? nlohmann::json(*p.side_panel) : nlohmann::json(nullptr);
  out["side_width"] = static_cast<double>(p.side_width);
  return out;
}

std::variant<nlohmann::json, std::string> apply_panel_params(App& app, bool reset, const nlohmann::json& params) {
  SidePanels& p = app.side_panels;
  if (reset) {
    p.tools_side = ToolsSide::Right;
    p.tools_open = true;
    p.tools_width = 272;
    p.side_width = 330;
  } else {
    const nlohmann::json empty = nlohmann::json::object();
    const nlohmann::json& object = params.is_object() ? params : empty;
    const auto panel = object.find("panel");
    const bool side = panel != object.end() && panel->is_string() && panel->get<std::string>() == "side";
    const bool tools = panel != object.end() && panel->is_string() && panel->get<std::string>() == "tools";
    if (!side && !tools) return std::string("panel must be \"tools\" or \"side\"");
    const auto open = object.find("open");
    if (open != object.end() && !open->is_boolean()) return std::string("open must be a boolean");
    const auto width = object.find("width");
    if (width != object.end() && (!width->is_number() || !std::isfinite(width->get<double>()))) {
      return std::string("width must be a finite number");
    }
    if (open != object.end()) {
      const bool want = open->get<bool>();
      if (tools) {
        p.tools_open = want;
      } else if (want) {
        if (!p.side_panel) p.side_panel = p.last_side_panel;
      } else if (p.side_panel) {
        p.last_side_panel = *p.side_panel;
        p.side_panel.reset();
      }
    }
    if (width != object.end()) {
      const double w = width->get<double>();
      if (tools)
        p.tools_width = static_cast<float>(std::clamp(w, 240.0, 520.0));
      else
        p.side_width = static_cast<float>(std::clamp(w, 260.0, 520.0));
    }
  }
  return nlohmann::json{{"side_panels", panel_state_json(app)}};
}

}  // namespace quillet::ui

namespace quillet::ui::side_panels {

namespace {

using Json = nlohmann::json;

// Dock layouts nested deeper than this don't hold the pane.
constexpr int kMaxDockDepth = 32;

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A width as the saved state gives it: none unless a finite number.
std::optional<float> width_of(const Json* value, float low, float high) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double w = value->get<double>();
  if (!std::isfinite(w)) return std::nullopt;
  return std::clamp(static_cast<float>(w), low, high);
}

struct Located {
  bool leaf_alone = false;     // found in a leaf holding only this pane
  bool from_split = false;     // a split settled the size
  bool side_by_side = false;
  std::optional<double> size;
};

std::optional<Located> locate(const Json& node, std::string_view pane, int depth) {
  if (depth > kMaxDockDepth || !node.is_object()) return std::nullopt;
  std::optional<std::vector<std::string>> names;
  if (const Json* tabs = member(node, "Tabs"); tabs && tabs->is_object()) {
    if (const Json* panels = member(*tabs, "panels"); panels && panels->is_array()) {
      names.emplace();
      for (const Json& p : *panels)
        if (p.is_string()) names->push_back(p.get<std::string>());
    }
  }
  if (!names) {
    if (const Json* stack = member(node, "Stack"); stack && stack->is_object()) {
      if (const Json* entries = member(*stack, "entries"); entries && entries->is_array()) {
        names.emplace();
        for (const Json& e : *entries) {
          if (const Json* p = member(e, "panel"); p && p->is_string()) names->push_back(p->get<std::string>());
        }
      }
    }
  }
  if (names) {
    if (std::find(names->begin(), names->end(), pane) == names->end()) return std::nullopt;
    Located found;
    found.leaf_alone = std::all_of(names->begin(), names->end(), [&](const std::string& n) { return n == pane; });
    return found;
  }
  const Json* split = member(node, "Split");
  if (split == nullptr || !split->is_object()) return std::nullopt;
  bool in_first = true;
  std::optional<Located> child;
  if (const Json* first = member(*split, "first")) child = locate(*first, pane, depth + 1);
  if (!child) {
    in_first = false;
    if (const Json* second = member(*split, "second")) child = locate(*second, pane, depth + 1);
  }
  if (!child) return std::nullopt;
  if (!child->leaf_alone || child->from_split) return child;
  Located out;
  out.from_split = true;
  const Json* axis = member(*split, "axis");
  out.side_by_side = axis != nullptr && axis->is_string() && axis->get<std::string>() == "Horizontal";
  if (const Json* size = member(*split, "size")) {
    const Json* fixed = member(*size, in_first ? "FixedFirst" : "FixedSecond");
    if (fixed && fixed->is_number()) out.size = fixed->get<double>();
  }
  return out;
}

struct PaneFound {
  bool open = false;
  std::optional<double> size;
};

PaneFound find_pane(const Json& layout, const Json* hidden, std::string_view pane) {
  if (const Json* root = member(layout, "root")) {
    if (auto found = locate(*root, pane, 0)) {
      PaneFound out{true, std::nullopt};
      if (found->from_split && found->side_by_side) out.size = found->size;
      return out;
    }
  }
  if (const Json* floating = member(layout, "floating"); floating && floating->is_array()) {
    for (const Json& window : *floating) {
      const Json* panels = member(window, "panels");
      if (panels == nullptr || !panels->is_array()) continue;
      for (const Json& p : *panels)
        if (p.is_string() && p.get<std::string>() == pane) return PaneFound{true, std::nullopt};
    }
  }
  if (hidden != nullptr && hidden->is_array()) {
    for (const Json& entry : *hidden) {
      if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || entry[0].get<std::string>() != pane)
        continue;
      PaneFound out{false, std::nullopt};
      const Json* placement = member(entry[1], "placement");
      const Json* side = placement ? member(*placement, "Split") : nullptr;
      const Json* size = member(entry[1], "size");
      if (side && side->is_string() && size) {
        const std::string where = side->get<std::string>();
        const Json* fixed = where == "Right"  ? member(*size, "FixedSecond")
                            : where == "Left" ? member(*size, "FixedFirst")
                                              : nullptr;
        if (fixed && fixed->is_number()) out.size = fixed->get<double>();
      }
      return out;
    }
  }
  return PaneFound{};
}

std::optional<float> clamp_size(std::optional<double> size, float low, float high) {
  if (!size || !std::isfinite(*size)) return std::nullopt;
  return std::clamp(static_cast<float>(*size), low, high);
}

}  // namespace

ReadState read_state(const nlohmann::json& settings) {
  ReadState out;
  if (!settings.is_object()) return out;
  if (const Json* state = member(settings, "side_panels")) {
    const Json* version = member(*state, "version");
    if (version == nullptr || !version->is_number_unsigned() || version->get<uint64_t>() != kStateVersion) return out;
    if (const Json* side = member(*state, "tools_side"); side && side->is_string()) {
      if (side->get<std::string>() == "left") out.tools_side = ToolsSide::Left;
    }
    if (const Json* open = member(*state, "tools_open"); open && open->is_boolean()) out.tools_open = open->get<bool>();
    out.tools_width = width_of(member(*state, "tools_width"), kMinToolsWidth, kMaxToolsWidth).value_or(272);
    out.side_width = width_of(member(*state, "side_width"), kMinSideWidth, kMaxSideWidth).value_or(330);
    return out;
  }
  const Json* docking = member(settings, "docking");
  const Json* layout = docking ? member(*docking, "layout") : nullptr;
  if (layout == nullptr || !layout->is_object() || member(*layout, "root") == nullptr) return out;
  if (!locate(*member(*layout, "root"), "canvas", 0)) return out;
  const Json* hidden = member(*docking, "hidden");
  const PaneFound tools = find_pane(*layout, hidden, "tools");
  const PaneFound inspector = find_pane(*layout, hidden, "inspector");
  out.tools_width = clamp_size(tools.size, kMinToolsWidth, kMaxToolsWidth).value_or(272);
  out.side_width = clamp_size(inspector.size, kMinSideWidth, kMaxSideWidth).value_or(330);
  out.tools_side = ToolsSide::Right;
  out.tools_open = tools.open;
  out.no_inspector = !inspector.open;
  if (const Json* left = member(settings, "docking_left_open"); left && left->is_boolean()) {
    out.tools_open = left->get<bool>();
  }
  return out;
}

nlohmann::json state_value(const SidePanels& state, bool tools_open) {
  return nlohmann::json{{"version", kStateVersion},
                        {"tools_side", state.tools_side == ToolsSide::Left ? "left" : "right"},
                        {"tools_open", tools_open},
                        {"tools_width", static_cast<double>(state.tools_width)},
                        {"side_width", static_cast<double>(state.side_width)}};
}

}  // namespace quillet::ui::side_panels
