#include "engine/page_source.hpp"

#include <fmt/core.h>

#include "crypt/security.hpp"
#include "engine/action.hpp"
#include "engine/permissions.hpp"

namespace quillet::engine {

std::string SourceOpenError::text() const {
  switch (kind_) {
    case Kind::PasswordRequired:
      return std::string(kSourcePasswordProtected);
    case Kind::WrongPassword:
      return std::string(kSourceWrongPassword);
    case Kind::NotPermitted:
      return std::string(kSourceNoCopying);
    case Kind::Message:
      return text_;
  }
  return text_;
}

std::expected<cos::Document, SourceOpenError> load_pdf_guarded(cos::SharedBytes file,
                                                               std::optional<std::string_view> password) {
  std::optional<cos::Document> doc;
  try {
    auto credentials = password ? cos::OpenCredentials::password(crypt::SecretBytes(*password))
                                : cos::OpenCredentials::none();
    auto opened = cos::Document::open(std::move(file), std::move(credentials), cos::kFullDecodeLimit);
    if (!opened) {
      switch (opened.error().kind()) {
        case cos::Error::Kind::PasswordRequired:
          return std::unexpected(SourceOpenError::password_required());
        case cos::Error::Kind::WrongPassword:
          return std::unexpected(SourceOpenError::wrong_password());
        default:
          return std::unexpected(SourceOpenError::message(opened.error().message()));
      }
    }
    doc = std::move(*opened);
  } catch (...) {
    return std::unexpected(SourceOpenError::message("the file could not be read"));
  }
  if (auto permissions = document_permissions(*doc)) {
    if (!permits(*permissions, PermissionNeed::PageChanges)) return std::unexpected(SourceOpenError::not_permitted());
  }
  return std::move(*doc);
}

Result<cos::Document> open_source_pdf(std::string_view display_name, cos::SharedBytes file,
                                      std::optional<std::string_view> password) {
  auto loaded = load_pdf_guarded(std::move(file), password);
  if (!loaded) return fail(EngineError::could_not_use_source(display_name, loaded.error().text()));
  return std::move(*loaded);
}

}  // namespace quillet::engine
