#include "engine/errors.hpp"

#include <fmt/core.h>

#include "annot/annot.hpp"
#include "measure/scale.hpp"

namespace quillet::engine {

std::string annot_error_text(const annot::AnnotError& error) { return annot::error_text(error); }

EngineError EngineError::annot(const quillet::annot::AnnotError& error) { return annot(annot_error_text(error)); }

EngineError EngineError::measure(const quillet::measure::MeasureError& error) { return measure(error.to_text()); }

EngineError EngineError::create(std::string name, std::string error) {
  EngineError e(Kind::Create, std::move(error));
  e.name_ = std::move(name);
  return e;
}

EngineError EngineError::could_not_use_source(std::string_view name, std::string_view reason) {
  return could_not_use(fmt::format("{}: {}", name, reason));
}

std::string EngineError::message() const {
  switch (kind_) {
    case Kind::NoSuchDocument:
      return "no such document";
    case Kind::NotEditable:
      return fmt::format("this document can't be edited: {}", text_);
    case Kind::NotPermitted:
      return fmt::format(
          "the document's security settings don't allow {}; open it with the owner password to make this change",
          text_);
    case Kind::WrongPassword:
      return "the password is incorrect";
    case Kind::Create:
      if (name_) return fmt::format("{}: {}", *name_, text_);
      return text_;
    case Kind::WriteFailed:
      return fmt::format("the edited document could not be written: {}", text_);
    case Kind::ReopenFailed:
      return fmt::format("the edited document could not be reopened: {}", text_);
    case Kind::CouldNotUse:
      return fmt::format("couldn't use {}", text_);
    case Kind::NothingToUndo:
      return "nothing to undo";
    case Kind::NothingToRedo:
      return "nothing to redo";
    case Kind::Cancelled:
      return "cancelled";
    case Kind::NotInSignedDocument:
      return fmt::format(
          "{} isn't possible in a signed document: it would rewrite the file and invalidate the signatures", text_);
    case Kind::SignedDocument:
      return "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)";
    case Kind::Organize:
    case Kind::Bookmark:
    case Kind::Annot:
    case Kind::Measure:
    case Kind::Pdf:
    case Kind::Forms:
    case Kind::Redact:
    case Kind::Recognition:
    case Kind::Accessibility:
    case Kind::Xfdf:
    case Kind::Edit:
    case Kind::Sign:
    case Kind::Optimize:
    case Kind::Message:
    case Kind::Security:
      return text_;
  }
  return text_;
}

std::string OpenError::message() const {
  switch (kind_) {
    case Kind::Unreadable:
      return fmt::format("the file is not a readable PDF: {}", text_);
    case Kind::PasswordRequired:
      return "the document is protected by a password";
    case Kind::WrongPassword:
      return "the password is incorrect";
    case Kind::Other:
      return text_;
  }
  return text_;
}

}  // namespace quillet::engine
