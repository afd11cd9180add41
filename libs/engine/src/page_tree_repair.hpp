#pragma once
// Opening a file whose page tree lists no pages although the interpreter
// finds pages in it: the tree is rebuilt from the page objects and the file
// written and read again, kept only when it shows the same pages.

#include <optional>
#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "crypt/secret.hpp"
#include "inspect/inspect.hpp"
#include "session_state.hpp"

namespace quillet::engine::detail {

// A document written with the options and read again: the new inspection
// report (with the session password), bytes and editable document (with the
// caller's password).
struct Rewritten {
  inspect::InspectionReport report;
  cos::SharedBytes bytes;
  cos::Document document;
};
std::expected<Rewritten, std::string> rewrite_and_reopen(const cos::SaveOptions& options,
                                                         std::optional<std::string_view> session_password,
                                                         std::optional<std::string_view> caller_password,
                                                         const cos::Document& doc);

// The rebuilt file when the document's tree lists no page, the rebuild finds
// pages, no field is signed, and the rewritten file shows as many pages of
// the same sizes and rotations as `report` (without a report, because the
// file could not be inspected: as many pages as the rebuild found); none
// otherwise. Never fails.
std::optional<Rewritten> repair_page_tree_on_open(const OpenContext& context, const cos::Document& doc,
                                                  const cos::SharedBytes& file,
                                                  const inspect::InspectionReport* report,
                                                  std::optional<std::string_view> session_password,
                                                  std::optional<std::string_view> caller_password);

}  // namespace quillet::engine::detail
