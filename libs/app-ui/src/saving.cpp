// Saving a tab: pending edits into the document, the engine's bytes checked
// by reading them again before anything is written, an atomic write, the
// write recorded for file watching, and the session adopting the file.

#include <filesystem>
#include <utility>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "engine/session.hpp"

namespace quillet::ui {
namespace {

constexpr std::string_view kClosedBeforeSave = i18n::tr_noop("The document was closed before it could be saved.");

std::string couldnt_save(std::string_view name, std::string_view e) {
  return i18n::substitute(i18n::tr("Couldn't save {name}: {e}"), {{"name", std::string(name)}, {"e", std::string(e)}});
}

DocumentTab* tab_by_id(std::vector<DocumentTab>& tabs, uint64_t id) {
  for (DocumentTab& tab : tabs) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

// The tab shows its session's pages again: requests made of the renderer
// the session replaced are asked anew.
void reload_pages(DocumentTab& tab) {
  tab.pending_render.reset();
  tab.page_errors.clear();
}

// ".pdf" appended unless the name already ends in it, in any letter case.
std::string default_file_name(const std::string& name) {
  if (name.size() >= 4) {
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (end == ".pdf") return name;
  }
  return name + ".pdf";
}

}  // namespace

// ---- the bookkeeping of the program's own reads and writes

uint64_t FileWatch::note_written(uint64_t tab, const std::optional<FileStamp>& stamp) {
  if (stamp) {
    known[tab] = *stamp;
    recorded[tab] = *stamp;
  }
  return ++generations[tab];
}

bool FileWatch::changed_since_recorded(uint64_t tab, const std::string& path) const {
  const auto found = recorded.find(tab);
  if (found == recorded.end()) return false;
  const auto now = FileStamp::of_path(path);
  return now && *now != found->second;
}

// ---- unsaved changes

bool App::is_tab_modified(size_t index) const {
  if (index >= tabs.size()) return false;
  const auto* session = documents.engine().find(tabs[index].id);
  // A tab holds no edit of its own outside the document yet (no page editor
  // exists), so the session's flag is the whole answer.
  return session != nullptr && session->modified();
}

bool App::commit_pending_edits(uint64_t) {
  // Nothing is ever pending in a tab: the on-page editors don't exist yet.
  return true;
}

bool App::commit_text_edit() { return true; }

// ---- saving

bool App::save_tab_as(uint64_t id, const std::string& target, bool as_new, Continuation continuation) {
  if (const auto* session = documents.engine().find(id);
      session != nullptr && session->source_path() && files::same_path(target, *session->source_path()) &&
      file_watch.changed_since_recorded(id, target)) {
    // A newer held save replaces an older one, whose continuation is dropped.
    pending_overwrite = PendingOverwrite{target, std::move(continuation), id, as_new};
    dialog = std::string(kOverwriteChangedDialog);
    return false;
  }
  if (!save_tab(id, target, as_new)) return false;
  if (continuation) continuation(*this);
  return true;
}

bool App::save_tab(uint64_t id, const std::string& target, bool as_new) {
  if (!commit_pending_edits(id)) return false;
  engine::Session& engine = documents.engine();

  if (flatten_fill_sign) {
    const auto* before = engine.find(id);
    const std::optional<uint64_t> generation =
        before != nullptr ? std::optional<uint64_t>(before->render_generation()) : std::nullopt;
    if (auto flattened = engine.apply_action(id, engine::Action::FlattenFillAndSign{}); !flattened) {
      set_status_translated(flattened.error().message());
      return false;
    }
    const auto* after = engine.find(id);
    if (DocumentTab* tab = tab_by_id(tabs, id);
        tab != nullptr && (!generation || after == nullptr || after->render_generation() != *generation)) {
      reload_pages(*tab);
    }
  }

  const auto* session = engine.find(id);
  if (session == nullptr) {
    set_status(kClosedBeforeSave);
    return false;
  }
  const std::string name = session->display_name();
  const bool elsewhere = !session->source_path() || !files::same_path(target, *session->source_path());
  const bool full = as_new && elsewhere && session->editable() && !session->has_signed_field();
  auto bytes = full ? engine.save_full(id) : engine.save_incremental(id);
  if (!bytes) {
    set_status_translated(couldnt_save(name, bytes.error().message()));
    return false;
  }
  if (auto verified = engine.verify_saved_bytes(id, *bytes); !verified) {
    set_status_translated(couldnt_save(name, verified.error().message()));
    return false;
  }
  if (auto written = files::save_atomically(target, **bytes); !written) {
    set_status_translated(couldnt_save(target, written.error().message()));
    return false;
  }
  file_watch.note_written(id, FileStamp::of_path(target));
  if (auto adopted = engine.adopt_saved_bytes(id, *bytes, target); !adopted) {
    set_status_translated(
        i18n::substitute(i18n::tr("Saved, but reopening failed: {e}"), {{"e", adopted.error().message()}}));
    return false;
  }
  forget_recovery_snapshot(id);
  if (DocumentTab* tab = tab_by_id(tabs, id)) reload_pages(*tab);
  set_status_translated(i18n::substitute(i18n::tr("Saved {name}"), {{"name", files::display_name(target)}}));
  return true;
}

void App::save_active(bool as_new, Continuation continuation) {
  const DocumentTab* tab = active();
  if (tab == nullptr) return;
  const uint64_t id = tab->id;
  if (!commit_pending_edits(id)) return;
  const auto* session = documents.engine().find(id);
  if (session == nullptr) return;
  const std::optional<std::string> path = session->source_path();
  if (!as_new && path && !files::is_mail_temp_folder(*path)) {
    save_tab_as(id, *path, false, std::move(continuation));
    return;
  }
  start_save_dialog(id, path, session->display_name(),
                    [id, as_new, continuation = std::move(continuation)](App& app, std::optional<std::string> picked) {
                      if (picked) app.save_tab_as(id, *picked, as_new, continuation);
                    });
}

void App::start_save_dialog(uint64_t id, const std::optional<std::string>& path, const std::string& name,
                            std::function<void(App&, std::optional<std::string>)> handler) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::SaveFile;
  request.filters.push_back(FileDialogFilter{"PDF", {"pdf"}});
  request.file_name = default_file_name(name);
  request = files::dialog_in_document_folder(std::move(request), path);
  // The handler finds the tab again by its id (kept in the handler) when the
  // path arrives.
  (void)id;
  request_file_dialog(std::move(request), file_dialog_scope(),
                      [handler = std::move(handler)](App& app, std::vector<std::string> paths) {
                        if (handler) handler(app, paths.empty() ? std::nullopt : std::optional(paths.front()));
                      });
}

bool App::confirm_overwrite() {
  if (!pending_overwrite) return false;
  PendingOverwrite held = std::move(*pending_overwrite);
  pending_overwrite.reset();
  if (dialog && *dialog == kOverwriteChangedDialog) dialog.reset();
  if (!save_tab(held.tab, held.target, held.as_new)) return false;
  if (held.continuation) held.continuation(*this);
  return true;
}

void App::dismiss_overwrite() {
  pending_overwrite.reset();
  if (dialog && *dialog == kOverwriteChangedDialog) dialog.reset();
}

void App::forget_recovery_snapshot(uint64_t id) {
  // Snapshots are not written in this build; the table only loses the tab.
  recovered_snapshots.erase(id);
}

}  // namespace quillet::ui
