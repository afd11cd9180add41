// Native file dialogs one at a time, and where they start.

#include "app-ui/app.hpp"

namespace quillet::ui {

FileDialogScope App::file_dialog_scope() const { return FileDialogScope::Anywhere(); }
void App::request_file_dialog(FileDialogRequest, FileDialogScope, FileDialogHandler) {}
void App::start_file_dialog(FileDialogRequest, FileDialogScope, FileDialogHandler) {}
void App::deliver_file_dialog_results(window::Context&) {}
void App::open_next_file_dialog() {}

namespace files {
bool is_mail_temp_folder(std::string_view) { return false; }
FileDialogRequest dialog_in_document_folder(FileDialogRequest request, const std::optional<std::string>&) {
  return request;
}
}  // namespace files

}  // namespace quillet::ui
