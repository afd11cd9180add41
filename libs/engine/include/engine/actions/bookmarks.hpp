#pragma once
// The payloads of the bookmark (outline) actions.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/actions/common.hpp"

namespace quillet::engine {

// Action inherits this holder, so each payload is named Action::AddBookmark etc.
struct BookmarkPayloads {
  struct AddBookmark {
    std::string title;
    BookmarkPath parent;
    uint64_t position = 0;
    uint64_t target_page = 0;
    std::optional<double> x, y;
  };
  struct RenameBookmark {
    BookmarkPath path;
    std::string title;
  };
  struct DeleteBookmark {
    BookmarkPath path;
  };
  struct MoveBookmark {
    BookmarkPath path;
    BookmarkPath new_parent;
    uint64_t position = 0;
  };
  struct SetBookmarkDestination {
    BookmarkPath path;
    uint64_t target_page = 0;
  };
  struct SetBookmarkColour {
    BookmarkPath path;
    std::optional<Rgb> colour;
  };
  struct SetBookmarkStyle {
    BookmarkPath path;
    uint8_t italic = 2;  // 0 off, 1 on, 2 unchanged
    uint8_t bold = 2;
  };
  struct BookmarksFromStructure {};
};

}  // namespace quillet::engine
