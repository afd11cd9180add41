// Native file dialogs one at a time, their results delivered only while the
// document they were asked for is still the active one and unchanged, and
// where they start.

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "engine/session.hpp"
#include "textutil/utf8.hpp"

namespace quillet::ui {
namespace {

std::optional<uint64_t> generation_of(const Documents& documents, uint64_t id) {
  if (const auto* session = documents.engine().find(id)) return session->render_generation();
  return std::nullopt;
}

std::string internal_error_text(std::string_view what) {
  return i18n::substitute(i18n::tr("That didn't work: an internal error stopped it ({m})."), {{"m", std::string(what)}});
}

}  // namespace

FileDialogScope App::file_dialog_scope() const {
  const DocumentTab* tab = active();
  if (tab == nullptr) return FileDialogScope::Anywhere();
  return FileDialogScope::Document(tab->id, generation_of(documents, tab->id));
}

void App::request_file_dialog(FileDialogRequest request, FileDialogScope scope, FileDialogHandler handler) {
  if (file_dialogs->open.exchange(true)) {
    queued_file_dialogs.push_back(QueuedFileDialog{std::move(scope), std::move(request), std::move(handler)});
    set_status(kDialogQueuedMessage);
    return;
  }
  start_file_dialog(std::move(request), std::move(scope), std::move(handler));
}

void App::start_file_dialog(FileDialogRequest request, FileDialogScope scope, FileDialogHandler handler) {
  bool started = false;
  if (file_picker) {
    std::shared_ptr<window::Repainter> repainter;
    if (interface_context != nullptr) repainter = interface_context->repainter();
    // The picker's thread only appends the result and asks for a frame.
    auto done = [shared = file_dialogs, scope, handler = std::move(handler),
                 repainter = std::move(repainter)](std::vector<std::string> paths) mutable {
      {
        std::lock_guard lock(shared->mutex);
        shared->results.push_back(FileDialogResult{std::move(scope), std::move(paths), std::move(handler)});
      }
      if (repainter) repainter->request();
    };
    started = file_picker(request, std::move(done));
  }
  if (!started) {
    file_dialogs->open = false;
    set_status(kNoPickerMessage);
  }
}

void App::deliver_file_dialog_results(window::Context& context) {
  std::vector<FileDialogResult> taken;
  {
    std::lock_guard lock(file_dialogs->mutex);
    taken.swap(file_dialogs->results);
  }
  for (FileDialogResult& result : taken) {
    file_dialogs->open = false;
    // Opens held back while the dialog was open are looked at again.
    context.request_repaint();
    if (result.paths.empty()) continue;
    bool passes = result.scope.anywhere;
    if (!passes) {
      const DocumentTab* tab = active();
      passes = tab != nullptr && tab->id == result.scope.document &&
               generation_of(documents, result.scope.document) == result.scope.generation;
    }
    if (!passes) {
      set_status(kDocumentChangedMessage);
      continue;
    }
    try {
      FileDialogHandler handler = std::move(result.handler);
      if (handler) handler(*this, std::move(result.paths));
    } catch (const std::exception& e) {
      set_status_translated(internal_error_text(e.what()));
    } catch (...) {
      set_status_translated(internal_error_text("unknown error"));
    }
  }
}

void App::open_next_file_dialog() {
  if (queued_file_dialogs.empty()) return;
  if (file_dialogs->open.exchange(true)) return;
  QueuedFileDialog next = std::move(queued_file_dialogs.front());
  queued_file_dialogs.erase(queued_file_dialogs.begin());
  start_file_dialog(std::move(next.request), std::move(next.scope), std::move(next.handler));
}

namespace files {
namespace {

// A subfolder and a file name, both present, after the marker's first
// occurrence.
bool one_folder_below(std::string_view path, std::string_view marker) {
  const size_t at = path.find(marker);
  if (at == std::string_view::npos) return false;
  const std::string_view rest = path.substr(at + marker.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view folder = rest.substr(0, slash), name = rest.substr(slash + 1);
  return !folder.empty() && !name.empty() && name.find('/') == std::string_view::npos;
}

}  // namespace

bool is_mail_temp_folder(std::string_view path) {
  std::string copy(path);
  std::replace(copy.begin(), copy.end(), '\\', '/');
  for (char& c : copy) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (one_folder_below(copy, "/inetcache/content.outlook/")) return true;
  if (one_folder_below(copy, "/temporary internet files/content.outlook/")) return true;
  if (copy.find("/packages/microsoft.outlookforwindows_") != std::string::npos) return true;
  return copy.find("/library/containers/com.apple.mail/data/library/mail downloads/") != std::string::npos;
}

FileDialogRequest dialog_in_document_folder(FileDialogRequest request, const std::optional<std::string>& path) {
  if (!path || is_mail_temp_folder(*path)) return request;
  const std::string parent = std::filesystem::path(*path).parent_path().string();
  if (!parent.empty()) request.folder = parent;
  return request;
}

std::string display_name(std::string_view path) {
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  return textutil::lossy_utf8(name.empty() ? path : std::string_view(name));
}

}  // namespace files

}  // namespace quillet::ui
