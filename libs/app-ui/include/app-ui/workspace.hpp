#pragma once
// Small operations of the workspace that the interface calls: reading a
// typed page number, the natural order of names, a colour from the settings,
// the tools search match, and the debug names the channel reports.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "app-ui/app.hpp"

namespace quillet::ui {

// A typed page number that is not one, or not a page of the document.
struct PageInputError {
  struct NotANumber {
    std::string text;  // as typed
    friend bool operator==(const NotANumber&, const NotANumber&) = default;
  };
  struct OutOfRange {
    uint64_t value = 0;
    uint64_t page_count = 0;
    friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
  };
  std::variant<NotANumber, OutOfRange> kind;
  friend bool operator==(const PageInputError&, const PageInputError&) = default;
};

// The 0-based page index of a typed 1-based page number.
std::variant<uint64_t, PageInputError> parse_page_number(std::string_view text, uint64_t page_count);

// Names compared as people read them: digit runs by value, letters without case.
std::strong_ordering natural_compare(std::string_view a, std::string_view b);
bool name_precedes(const std::string& a, const std::string& b);

// Three finite numbers, each clamped to 0..1; anything else: none.
std::optional<std::array<double, 3>> read_colour_setting(const nlohmann::json& value);

// Whether a tool label matches the tools search (the query already in lower case).
bool tool_matches_query(std::string_view english, std::string_view translated, std::string_view query,
                        bool word_match);

// Shows the page (clamped to the document's pages), remembering the page
// left in the tab's history (at most 200 pages).
void go_to_page(DocumentTab& tab, uint64_t page, uint64_t page_count);

// The file backstage's sidebar: the window width less 190, kept within 130 to 202 points.
float backstage_sidebar_width(float window_width);

// Debug names as the channel and widget ids show them.
std::string doc_id_name(uint64_t id);  // "DocId(7)"
std::string_view zoom_kind_name(ZoomKind kind);

}  // namespace quillet::ui
