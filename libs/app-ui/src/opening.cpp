// Opening a document into a tab: the open road on the interface thread, the
// outcomes of the worker and the open-password prompt's answer.

#include "app-ui/app.hpp"

namespace quillet::ui {

std::expected<uint64_t, std::string> App::start_open_worker(DocumentOpenRequest) {
  return std::unexpected(std::string(kWorkerStopped));
}
std::expected<void, std::string> App::open_document_at(std::string, std::optional<std::string>, std::string, bool) {
  return std::unexpected(std::string("not yet"));
}
std::expected<Converted, std::string> App::open_converted(const std::string&, const SharedBytes&) {
  return Converted::NotConvertible;
}
std::expected<void, std::string> App::open_document_into_tab(std::string, std::optional<std::string>, SharedBytes,
                                                             std::optional<Password>, bool) {
  return std::unexpected(std::string("not yet"));
}
void App::apply_open_outcome(PendingOpen, OpenOutcome) {}
void App::poll_open_outcomes() {}
void App::apply_link_destination(const LinkDestination&) {}
void App::submit_open_password(std::optional<Password>) {}
std::expected<uint64_t, std::string> App::apply_view_settings(const std::string&, std::optional<std::string>, uint64_t,
                                                              OpenedDocument, bool) {
  return std::unexpected(std::string("the document could not be opened"));
}
void App::attach_recovered_snapshot(RecoveredSnapshot) {}
std::optional<std::string> App::tab_title(size_t) const { return std::nullopt; }

}  // namespace quillet::ui
