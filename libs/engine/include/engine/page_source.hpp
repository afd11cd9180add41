#pragma once
// Opening a PDF that is not a session as a source of pages. A protected
// document gives up its pages only when its permissions allow modifying or
// assembling, or when it was opened with owner rights.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cos/document.hpp"
#include "engine/errors.hpp"

namespace quillet::engine {

class SourceOpenError {
 public:
  enum class Kind : uint8_t { PasswordRequired = 0, WrongPassword = 1, NotPermitted = 2, Message = 3 };

  static SourceOpenError password_required() { return SourceOpenError(Kind::PasswordRequired); }
  static SourceOpenError wrong_password() { return SourceOpenError(Kind::WrongPassword); }
  static SourceOpenError not_permitted() { return SourceOpenError(Kind::NotPermitted); }
  static SourceOpenError message(std::string text) { return SourceOpenError(Kind::Message, std::move(text)); }

  Kind kind() const { return kind_; }
  std::string text() const;
  friend bool operator==(const SourceOpenError&, const SourceOpenError&) = default;

 private:
  explicit SourceOpenError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// Opens the bytes (1 GiB decode limit) under a guard against internal faults
// and applies the permission rule.
std::expected<cos::Document, SourceOpenError> load_pdf_guarded(cos::SharedBytes file,
                                                               std::optional<std::string_view> password);
// The same, refusals worded for the user: "couldn't use {name}: {reason}".
Result<cos::Document> open_source_pdf(std::string_view display_name, cos::SharedBytes file,
                                      std::optional<std::string_view> password);

// The page count of PDF bytes (1 GiB decode limit), under a fault guard;
// none on any failure. No permission rule applies.
std::optional<uint64_t> count_pdf_pages(cos::SharedBytes file, std::optional<std::string_view> password);
// The page count of a source file opened without a password.
Result<uint64_t> source_page_count(std::string_view display_name, cos::SharedBytes file);

}  // namespace quillet::engine
