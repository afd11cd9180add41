#pragma once
// The side panels and the tools pane as the automation channel and the
// commands set them: which is open, on which side, how wide.

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace quillet::ui {

class App;

// The side-panel state {"side_panels": {…}} after applying the params, or an
// error text. With `reset` the params are not read and the default layout
// comes back.
std::variant<nlohmann::json, std::string> apply_panel_params(App& app, bool reset, const nlohmann::json& params);
// {"side_open", "side_panel", "side_width", "tools_open", "tools_side", "tools_width"}.
nlohmann::json panel_state_json(const App& app);

}  // namespace quillet::ui
