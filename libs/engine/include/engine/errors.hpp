#pragma once
// The one error type of the engine's document operations, and the error of
// opening a document session.
//
// Errors of the feature layers (page organisation, bookmarks, annotations,
// measurement, forms, redaction, form-data exchange, editing, creating) are
// kept by their own message text: the interface only ever shows the text,
// and tells only EngineError::WrongPassword apart.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::annot {
struct AnnotError;
}
namespace quillet::measure {
class MeasureError;
}

namespace quillet::engine {

class EngineError {
 public:
  // In this order; the numbers are stable.
  enum class Kind : uint8_t {
    NoSuchDocument = 0,
    NotEditable = 1,
    NotPermitted = 2,
    Organize = 3,
    Bookmark = 4,
    Annot = 5,
    Measure = 6,
    Pdf = 7,
    WrongPassword = 8,
    Forms = 9,
    Redact = 10,
    Recognition = 11,
    Accessibility = 12,
    Xfdf = 13,
    Edit = 14,
    Create = 15,
    WriteFailed = 16,
    ReopenFailed = 17,
    CouldNotUse = 18,
    NothingToUndo = 19,
    NothingToRedo = 20,
    Sign = 21,
    Optimize = 22,
    Cancelled = 23,
    NotInSignedDocument = 24,
    SignedDocument = 25,
    Message = 26,
    // Failures of protecting a document or removing its protection, shown by
    // their own text.
    Security = 27,
  };

  static EngineError no_such_document() { return EngineError(Kind::NoSuchDocument); }
  // The session's reason for being read-only (empty when it keeps none).
  static EngineError not_editable(std::string reason) { return EngineError(Kind::NotEditable, std::move(reason)); }
  // The refused kind of change, such as "comments".
  static EngineError not_permitted(std::string_view phrase) {
    return EngineError(Kind::NotPermitted, std::string(phrase));
  }
  // Wrapped feature errors: their own message, shown unchanged.
  static EngineError organize(std::string message) { return EngineError(Kind::Organize, std::move(message)); }
  static EngineError bookmark(std::string message) { return EngineError(Kind::Bookmark, std::move(message)); }
  static EngineError annot(std::string message) { return EngineError(Kind::Annot, std::move(message)); }
  // An annotation error, kept by its text (annot_error_text).
  static EngineError annot(const quillet::annot::AnnotError& error);
  static EngineError measure(std::string message) { return EngineError(Kind::Measure, std::move(message)); }
  // A measurement error, kept by its text.
  static EngineError measure(const quillet::measure::MeasureError& error);
  static EngineError pdf(std::string text) { return EngineError(Kind::Pdf, std::move(text)); }
  static EngineError wrong_password() { return EngineError(Kind::WrongPassword); }
  static EngineError forms(std::string message) { return EngineError(Kind::Forms, std::move(message)); }
  static EngineError redact(std::string message) { return EngineError(Kind::Redact, std::move(message)); }
  static EngineError recognition(std::string text) { return EngineError(Kind::Recognition, std::move(text)); }
  static EngineError accessibility(std::string text) { return EngineError(Kind::Accessibility, std::move(text)); }
  static EngineError xfdf(std::string message) { return EngineError(Kind::Xfdf, std::move(message)); }
  static EngineError edit(std::string message) { return EngineError(Kind::Edit, std::move(message)); }
  // A creation error that is a message alone.
  static EngineError create(std::string message) { return EngineError(Kind::Create, std::move(message)); }
  // A creation error about one named input: shown "{name}: {error}".
  static EngineError create(std::string name, std::string error);
  static EngineError write_failed(std::string text) { return EngineError(Kind::WriteFailed, std::move(text)); }
  static EngineError reopen_failed(std::string text) { return EngineError(Kind::ReopenFailed, std::move(text)); }
  // The text is "{name}: {reason}" (see could_not_use_source).
  static EngineError could_not_use(std::string text) { return EngineError(Kind::CouldNotUse, std::move(text)); }
  // "couldn't use {name}: {reason}".
  static EngineError could_not_use_source(std::string_view name, std::string_view reason);
  static EngineError nothing_to_undo() { return EngineError(Kind::NothingToUndo); }
  static EngineError nothing_to_redo() { return EngineError(Kind::NothingToRedo); }
  static EngineError sign(std::string text) { return EngineError(Kind::Sign, std::move(text)); }
  static EngineError optimize(std::string text) { return EngineError(Kind::Optimize, std::move(text)); }
  static EngineError cancelled() { return EngineError(Kind::Cancelled); }
  // The label text of the step that was refused.
  static EngineError not_in_signed_document(std::string label) {
    return EngineError(Kind::NotInSignedDocument, std::move(label));
  }
  static EngineError signed_document() { return EngineError(Kind::SignedDocument); }
  static EngineError message(std::string text) { return EngineError(Kind::Message, std::move(text)); }
  static EngineError security(std::string text) { return EngineError(Kind::Security, std::move(text)); }

  Kind kind() const { return kind_; }
  // The payload: reason, phrase, wrapped message or text (empty for the
  // variants without one; for a named creation error, the error text).
  const std::string& text() const { return text_; }
  // The input name of a named creation error.
  const std::optional<std::string>& name() const { return name_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;

 private:
  explicit EngineError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::optional<std::string> name_;
};

template <class T>
using Result = std::expected<T, EngineError>;

inline std::unexpected<EngineError> fail(EngineError e) { return std::unexpected<EngineError>(std::move(e)); }

// The display text of an annotation error.
std::string annot_error_text(const quillet::annot::AnnotError& error);

// Reasons for refusing to take pages from a second document.
inline constexpr std::string_view kSourcePasswordProtected = "it is password-protected";
inline constexpr std::string_view kSourceWrongPassword = "the password is wrong";
inline constexpr std::string_view kSourceNoCopying = "its security settings don't allow copying pages";
inline constexpr std::string_view kSourceNotConvertible =
    "this file type can't be converted; use a PDF, an image or a .txt file";

// Why a document session could not be opened.
class OpenError {
 public:
  enum class Kind : uint8_t { Unreadable = 0, PasswordRequired = 1, WrongPassword = 2, Other = 3 };

  static OpenError unreadable(std::string text) { return OpenError(Kind::Unreadable, std::move(text)); }
  static OpenError password_required() { return OpenError(Kind::PasswordRequired); }
  static OpenError wrong_password() { return OpenError(Kind::WrongPassword); }
  static OpenError other(std::string text) { return OpenError(Kind::Other, std::move(text)); }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::string message() const;

  friend bool operator==(const OpenError&, const OpenError&) = default;

 private:
  explicit OpenError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

}  // namespace quillet::engine
