#pragma once
// The side panels and the tools pane as the automation channel and the
// commands set them: which is open, on which side, how wide.

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app-ui/app.hpp"

namespace quillet::ui {

// The side-panel state {"side_panels": {…}} after applying the params, or an
// error text. With `reset` the params are not read and the default layout
// comes back.
std::variant<nlohmann::json, std::string> apply_panel_params(App& app, bool reset, const nlohmann::json& params);
// {"side_open", "side_panel", "side_width", "tools_open", "tools_side", "tools_width"}.
nlohmann::json panel_state_json(const App& app);

namespace side_panels {
inline constexpr int kStateVersion = 1;
inline constexpr float kMinToolsWidth = 240, kMaxToolsWidth = 520;
inline constexpr float kMinSideWidth = 260, kMaxSideWidth = 520;

struct ReadState {
  float tools_width = 272;
  float side_width = 330;
  ToolsSide tools_side = ToolsSide::Right;
  std::optional<bool> tools_open;  // none: not given
  // The older dock-layout form without an inspector pane.
  bool no_inspector = false;
};

// The side-panel state of the whole settings value, of any type.
ReadState read_state(const nlohmann::json& settings);
// The `side_panels` record.
nlohmann::json state_value(const SidePanels& state, bool tools_open);
}  // namespace side_panels


}  // namespace quillet::ui
