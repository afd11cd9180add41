#pragma once
// What the apply path lends a performer for one step: the inputs of the step
// (author, time, seeds, script runners) and the outputs it takes over after a
// successful step (notes, warnings, renamed fields, reports), with the
// services that draw on it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/object.hpp"

namespace quillet::engine {

// Owned by the layers that run form scripts, XFA forms and redaction.
class FormScriptRunner;
class XfaSession;
struct XfaAccounting;
struct ScriptHostSnapshot;
struct FormScriptReport;
struct ScriptRunTotals;
struct RedactionReport;

struct CalendarDate {
  int64_t year = 1970;
  uint32_t month = 1;
  uint32_t day = 1;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// What the apply path lends the dispatcher for one step (batch members share
// it): inputs, and outputs the apply path takes over after a successful step.
struct ApplyContext {
  // ---- inputs
  std::optional<std::string> default_author;        // author of new comments and attached files
  uint64_t id_seed = 0;                             // source of new comment names and generated passwords
  uint64_t draw_count = 0;                          // identity counter: +2 per comment stamp, +4 per 32 random bytes
  std::optional<std::string> now_pdf_date;          // the current time as a PDF date in UTC; absent when unknown
  CalendarDate today;                               // the engine's local date
  uint64_t page_count = 0;                          // pages of the session
  std::shared_ptr<FormScriptRunner> script_runner;  // absent: scripts are not run
  std::shared_ptr<XfaSession> xfa_session;          // absent with JavaScript off or without XFA
  std::shared_ptr<XfaAccounting> xfa_accounting;
  bool xfa_changed = false;
  std::shared_ptr<ScriptHostSnapshot> script_host;  // taken by the apply path when the action needs it
  // Shared by every form-script run of the step.
  struct ScriptRun {
    std::shared_ptr<ScriptRunTotals> totals;
    uint32_t time_factor = 1;
    bool abandoned = false;  // a script had to be abandoned for taking too long
  } script_run;

  // ---- outputs
  std::shared_ptr<FormScriptReport> report;
  std::vector<std::string> notes;  // messages for the user after the step
  std::vector<std::string> warnings;
  std::vector<std::string> changed_fields;  // fields whose values an XFA write changed
  // Form fields the step renamed to keep names apart: (old name, new name).
  std::vector<std::pair<std::string, std::string>> renamed_fields;
  std::vector<std::string> removed_xfa;        // XFA parts the step removed
  std::vector<cos::ObjectId> overlay_streams;  // redaction overlay content streams added
  std::shared_ptr<RedactionReport> redaction_report;
};

// What every new or changed comment carries.
struct CommentStamp {
  std::string name;  // a version-4 UUID made from the context
  std::optional<std::string> author;
};

// A fresh comment name from the context's seed and counter, and the default
// author. Advances the counter by 2.
CommentStamp comment_stamp(ApplyContext& context);
// 32 unpredictable bytes. Advances the counter by 4.
std::array<uint8_t, 32> random_bytes(ApplyContext& context);

}  // namespace quillet::engine
