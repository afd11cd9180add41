#pragma once
// The payloads of the document-wide actions: document information, the
// initial view, attached files, standards identification and flattening.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/actions/common.hpp"

namespace quillet::engine {

// Layout, mode, opening page and zoom, and window options of a document.
struct InitialViewSetting {
  std::optional<uint8_t> page_layout;
  std::optional<uint8_t> page_mode;
  std::optional<uint64_t> opening_page;
  std::optional<uint8_t> zoom_mode;
  std::optional<double> zoom;
  std::optional<bool> fit_window;
  std::optional<bool> centre_window;
  std::optional<bool> display_doc_title;
  std::optional<bool> hide_menubar;
  std::optional<bool> hide_toolbar;
  std::optional<bool> hide_window_ui;
};

// Action inherits this holder, so each payload is named Action::SetInfoField etc.
struct DocumentPayloads {
  struct SetInfoField {
    std::string key;
    std::string value;
  };
  struct ChangeInitialView {
    InitialViewSetting view;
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
