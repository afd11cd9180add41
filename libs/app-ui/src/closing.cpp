// Closing tabs and the window without losing unsaved work.

#include "app-ui/app.hpp"

namespace quillet::ui {

void App::close_tab(size_t) {}
void App::close_file(size_t) {}
void App::close_all() {}
bool App::run_file_command(std::string_view) { return false; }
void App::answer_close_prompt(CloseAnswer, window::Context&) {}
void App::quit_shortcut(window::Context&) {}
void App::window_close_request(window::Context&) {}
void App::close_prompt_keys(window::Context&) {}
void App::close_prompt_attention(window::Context&) {}

}  // namespace quillet::ui
