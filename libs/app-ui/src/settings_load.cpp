// Reading the settings text back into the App, once at start.

#include "app-ui/settings.hpp"

namespace quillet::ui {

void App::load_settings(std::string_view) {}

}  // namespace quillet::ui
