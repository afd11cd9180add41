#pragma once
// The close guard and the save road's records: what the unsaved-changes
// question is about, its answers, and a save held back until the user
// confirms overwriting a file that changed on disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::ui {

class App;

// Work that waits for the user: run once on the interface thread after the
// awaited step succeeded, dropped uncalled otherwise.
using Continuation = std::function<void(App&)>;

// What the unsaved-changes question is about; at most one is pending.
struct CloseRequest {
  enum class Kind : uint8_t { CloseTab, Quit, CloseAll };
  Kind kind = Kind::Quit;
  uint64_t tab = 0;  // CloseTab only: the tab's id

  static CloseRequest close_tab(uint64_t id) { return CloseRequest{Kind::CloseTab, id}; }
  static CloseRequest quit() { return CloseRequest{Kind::Quit, 0}; }
  static CloseRequest close_all() { return CloseRequest{Kind::CloseAll, 0}; }
  friend bool operator==(const CloseRequest&, const CloseRequest&) = default;
};

// The answers to the question; the value is the answer's number.
enum class CloseAnswer : uint8_t { DontSave = 0, Save = 1, Cancel = 2 };

// The question's buttons by focus position: 0 Don't save, 1 Cancel, 2 Save
// (laid out left to right as 2, 0, 1). Save has the focus at first.
inline constexpr uint8_t kCloseFocusSave = 2;

// A save held back until "Save over the changed file?" is confirmed.
struct PendingOverwrite {
  std::string target;
  Continuation continuation;
  uint64_t tab = 0;
  bool as_new = false;
};

// The paths of closed tabs kept for reopening (the remembered views keep
// settings.hpp's kMaxLastViews).
inline constexpr size_t kMaxRecentlyClosed = 10;

// The dialog that asks before saving over a file that changed on disk.
inline constexpr std::string_view kOverwriteChangedDialog = "OverwriteChanged";

}  // namespace quillet::ui
