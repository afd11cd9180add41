#pragma once
// Native file dialogs, one at a time: the request, what its result depends
// on, the results waiting for the logic step and the queue of requests that
// arrived while a dialog was open. The picker runs on a thread of its own
// and never touches the application.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::ui {

class App;

struct FileDialogFilter {
  std::string label;                    // "PDF"
  std::vector<std::string> extensions;  // "pdf"
  friend bool operator==(const FileDialogFilter&, const FileDialogFilter&) = default;
};

struct FileDialogRequest {
  enum class Kind : uint8_t { OpenFile, OpenFiles, SaveFile, Folder };
  Kind kind = Kind::OpenFile;
  std::optional<std::string> title;
  std::vector<FileDialogFilter> filters;
  std::optional<std::string> file_name;  // suggested
  std::optional<std::string> folder;     // starting folder
  friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

// What a dialog's result depends on: the document active when it was asked
// for (its id and generation, none when the engine had no such session), or
// nothing in particular.
struct FileDialogScope {
  bool anywhere = true;
  uint64_t document = 0;
  std::optional<uint64_t> generation;

  static FileDialogScope Anywhere() { return FileDialogScope{}; }
  static FileDialogScope Document(uint64_t id, std::optional<uint64_t> generation) {
    return FileDialogScope{false, id, generation};
  }
  friend bool operator==(const FileDialogScope&, const FileDialogScope&) = default;
};

// Takes the application and the chosen paths (never empty when called).
using FileDialogHandler = std::function<void(App&, std::vector<std::string>)>;

// One closed dialog; no paths when it was cancelled.
struct FileDialogResult {
  FileDialogScope scope;
  std::vector<std::string> paths;
  FileDialogHandler handler;
};

// A request that waits for the open dialog to close.
struct QueuedFileDialog {
  FileDialogScope scope;
  FileDialogRequest request;
  FileDialogHandler handler;
};

// The results the picker thread appends, behind their lock, and the flag set
// while a dialog is open; both shared with that thread.
struct FileDialogShared {
  std::mutex mutex;
  std::vector<FileDialogResult> results;
  std::atomic<bool> open{false};
};

// Shows the dialog on a thread of its own and calls `done` there with the
// chosen paths (empty when cancelled), once; false when it can't start.
using FilePicker =
    std::function<bool(const FileDialogRequest&, std::function<void(std::vector<std::string>)> done)>;

inline constexpr std::string_view kNoPickerMessage = "Couldn't show the file picker. Please try again.";
inline constexpr std::string_view kDialogQueuedMessage =
    "Another file dialog is still open. This one will open when it closes.";
inline constexpr std::string_view kDocumentChangedMessage =
    "The document changed while you were choosing a file, so nothing was changed.";

namespace files {

// Whether the document lies where a mail program puts opened attachments.
bool is_mail_temp_folder(std::string_view path);
// The request with its starting folder set to the document's folder, unless
// the document has no path, no parent folder, or lies in a mail attachment
// folder.
FileDialogRequest dialog_in_document_folder(FileDialogRequest request, const std::optional<std::string>& path);

}  // namespace files

}  // namespace quillet::ui
