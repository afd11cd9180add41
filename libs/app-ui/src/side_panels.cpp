#include "app-ui/side_panels.hpp"

#include <algorithm>
#include <cmath>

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

ReadState read_state(const nlohmann::json&) { return {}; }

nlohmann::json state_value(const SidePanels& state, bool tools_open) {
  return nlohmann::json{{"version", kStateVersion},
                        {"tools_side", state.tools_side == ToolsSide::Left ? "left" : "right"},
                        {"tools_open", tools_open},
                        {"tools_width", static_cast<double>(state.tools_width)},
                        {"side_width", static_cast<double>(state.side_width)}};
}

}  // namespace quillet::ui::side_panels
