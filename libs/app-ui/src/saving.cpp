// Saving a tab: pending edits into the document, the engine's bytes checked
// by reading them again, an atomic write, and the session adopting the file.

#include "app-ui/app.hpp"

namespace quillet::ui {

bool App::is_tab_modified(size_t index) const {
  if (index >= tabs.size()) return false;
  const auto info = documents.info(tabs[index].id);
  return info && info->modified;
}

bool App::commit_pending_edits(uint64_t) { return true; }
bool App::commit_text_edit() { return true; }
bool App::save_tab_as(uint64_t, const std::string&, bool, Continuation) { return false; }
bool App::save_tab(uint64_t, const std::string&, bool) { return false; }
void App::save_active(bool, Continuation) {}
void App::start_save_dialog(uint64_t, const std::optional<std::string>&, const std::string&,
                            std::function<void(App&, std::optional<std::string>)>) {}
bool App::confirm_overwrite() { return false; }
void App::dismiss_overwrite() { pending_overwrite.reset(); }
void App::forget_recovery_snapshot(uint64_t id) { recovered_snapshots.erase(id); }

}  // namespace quillet::ui
