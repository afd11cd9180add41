#pragma once
// The payloads of the document-wide actions: document information, the
// initial view, attached files, standards identification and flattening.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/actions/common.hpp"
#include "organize/initial_view.hpp"

namespace quillet::engine {

// Action inherits this holder, so each payload is named Action::SetInfoField etc.
struct DocumentPayloads {
  struct SetInfoField {
    std::string key;
    std::string value;
  };
  // The whole record: the Document Properties dialog sends the current one
  // with its changes.
  struct ChangeInitialView {
    organize::InitialView view;
  };
  struct AttachFile {
    std::string name;
    SourceFile bytes;
    std::optional<std::string> description;
    std::optional<std::string> media_type;
  };
  struct DeleteAttachment {
    std::string key;
  };
  struct SaveAsPdfA {
    uint8_t level = 0;  // 0 PDF/A-2b, 1 PDF/A-3b
  };
  struct RemoveStandardIdentification {
    uint8_t standard = 0;  // 0 PDF/A, 1 PDF/X
  };
  struct Flatten {
    uint8_t comments = 1;
    uint8_t form_fields = 1;
  };
  struct FlattenFillAndSign {};
};

}  // namespace quillet::engine
