#pragma once
// The payloads of the redaction actions: applying and removing redaction
// marks, removing hidden information and sanitizing a document.

#include <cstdint>
#include <optional>
#include <vector>

namespace quillet::engine {

// A redaction mark: a comment of a page.
struct MarkRef {
  uint64_t page = 0;
  uint64_t comment = 0;
};

// Action inherits this holder, so each payload is named Action::ApplyRedactions etc.
struct RedactionPayloads {
  struct ApplyRedactions {
    std::optional<std::vector<MarkRef>> marks;  // absent: every mark
  };
  struct RemoveRedactionMarks {};
  struct RemoveHiddenInformation {
    std::vector<uint8_t> kinds;
  };
  struct SanitizeDocument {};
};

}  // namespace quillet::engine
