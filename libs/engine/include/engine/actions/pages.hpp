#pragma once
// The payloads of the page actions: arranging, inserting and replacing pages,
// their boxes, paper size, margins, transitions and page numbering.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/actions/common.hpp"
#include "organize/boxes.hpp"
#include "organize/import_request.hpp"
#include "organize/paper_size.hpp"
#include "organize/transitions.hpp"

namespace quillet::engine {

// Action inherits this holder, so each payload is named Action::RotatePages etc.
struct PagePayloads {
  struct RotatePages {
    PageList pages;
    int64_t angle = 0;
  };
  struct DeletePages {
    PageList pages;
  };
  struct MovePages {
    PageList pages;
    uint64_t target = 0;
  };
  struct ReversePages {
    PageList pages;
  };
  struct InsertBlankPage {
    uint64_t position = 0;
    double width = 612, height = 792;
  };
  struct DuplicatePages {
    PageList pages;
    std::optional<uint64_t> position;  // absent: after the last listed page
  };
  struct ReplacePages {
    PageList pages;  // pairs up one to one with source_pages
    std::string source_name;
    SourceFile source;
    PageList source_pages;
  };
  using SetPageBoxes = organize::boxes::PageBoxEdit;
  using ChangePaperSize = organize::paper_size::PaperResize;
  using AdjustPageMargins = organize::paper_size::MarginAdjust;
  using SetPageTransitions = organize::PageTransition;
  using InsertPagesFrom = organize::InsertPagesRequest;
  struct NumberPages {
    uint64_t first_page = 0;
    uint64_t last_page = 0;
    uint8_t style = 0;
    std::string prefix;
    uint32_t first_number = 1;
  };
};

// The name prefix of fields imported from a source: the file stem of the
// source name (last component without its last extension), or the whole name
// when it has no stem.
std::string source_name_prefix(std::string_view source_name);

}  // namespace quillet::engine
