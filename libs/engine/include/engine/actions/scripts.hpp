#pragma once
// The payloads of the script actions: document JavaScript, field scripts,
// and running a script or an XFA form-field event.

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::engine {

// A script event of an XFA form field.
struct FormScriptEvent {
  std::string activity;  // "click", "change", ...
  std::string script;
  std::string content_type;
};

// Action inherits this holder, so each payload is named Action::RunJavaScript etc.
struct ScriptPayloads {
  struct SetDocumentJavaScript {
    std::string name;
    std::optional<std::string> script;  // absent: the named script is deleted
  };
  struct SetFieldScript {
    std::string field;
    uint8_t trigger = 0;
    std::optional<std::string> script;
  };
  struct RunJavaScript {
    std::string script;
  };
  struct RunFormScript {
    std::string field;
    FormScriptEvent event;
  };
};

}  // namespace quillet::engine
