#pragma once
// The initial view: what the catalog asks of a viewer when the document
// opens (PageMode, PageLayout, ViewerPreferences, OpenAction, Lang), read
// into one record and written back.

#include <cstdint>
#include <optional>
#include <string>

#include "cos/document.hpp"
#include "organize/organize.hpp"

namespace quillet::organize {

enum class PageMode : uint8_t { None = 0, UseOutlines = 1, UseThumbs = 2, UseAttachments = 3, UseOC = 4 };

enum class PageLayout : uint8_t {
  Unset = 0,
  SinglePage = 1,
  OneColumn = 2,
  TwoPageLeft = 3,
  TwoColumnLeft = 4,
  TwoPageRight = 5,
  TwoColumnRight = 6,
};

// The magnification the document opens with.
struct OpenView {
  enum class Kind : uint8_t {
    Default = 0,
    ActualSize = 1,
    FitPage = 2,
    FitWidth = 3,
    FitHeight = 4,
    FitVisible = 5,
    Zoom = 6,
  };
  Kind kind = Kind::Default;
  double zoom_percent = 0;  // Zoom only
  friend bool operator==(const OpenView&, const OpenView&) = default;
};

// A written zoom is clamped to this range (as a factor).
inline constexpr double kMinOpenZoom = 0.01;
inline constexpr double kMaxOpenZoom = 64;

struct InitialView {
  PageMode page_mode = PageMode::None;
  bool full_screen = false;
  // Read only with full_screen; never written.
  PageMode non_full_screen_page_mode = PageMode::None;
  PageLayout page_layout = PageLayout::Unset;
  uint64_t open_page = 0;
  OpenView open_view;
  bool fit_window = false;
  bool center_window = false;
  bool display_doc_title = false;
  bool hide_menubar = false;
  bool hide_toolbar = false;
  bool hide_window_ui = false;
  bool right_to_left = false;
  std::optional<std::string> lang;
  friend bool operator==(const InitialView&, const InitialView&) = default;
};

// The catalog's id and a copy of its dictionary; NoPageTree when Root is not
// a reference to a dictionary (or stream).
struct Catalog {
  cos::ObjectId id;
  cos::Dictionary dict;
};
Result<Catalog> catalog(const cos::Document& doc);

// The record; missing or malformed entries read as their defaults.
InitialView initial_view(const cos::Document& doc);
// Writes the record (Change initial view). An unchanged open page and view
// leave OpenAction exactly as it was.
Result<void> set_initial_view(cos::Document& doc, const InitialView& view);
// ViewerPreferences' DisplayDocTitle is the boolean true.
bool display_doc_title(const cos::Document& doc);

// The value of a key as name bytes, following one reference.
std::optional<std::string> name_value(const cos::Document& doc, const cos::Dictionary& dict, std::string_view key);
// The dictionary's S is the name GoTo.
bool is_goto_action(const cos::Dictionary& dict);

}  // namespace quillet::organize
