#include "organize/organize.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>

namespace quillet::organize {

std::string Error::message() const {
  switch (kind_) {
    case Kind::Pdf:
      return pdf_ ? pdf_->message() : std::string();
    case Kind::NoPageTree:
      return "the document has no page tree";
    case Kind::PageOutOfRange: {
      const uint64_t shown = page_ == std::numeric_limits<uint64_t>::max() ? page_ : page_ + 1;
      return fmt::format("page {} does not exist", shown);
    }
    case Kind::MustKeepOnePage:
      return "a document must keep at least one page";
    case Kind::Refused:
    case Kind::Message:
      return text_;
  }
  return text_;
}

std::string BookmarkError::message() const {
  switch (kind_) {
    case Kind::NoBookmarkAt:
      return fmt::format("there is no bookmark at [{}]", fmt::join(path_, ", "));
    case Kind::MoveIntoItself:
      return "a bookmark cannot be moved inside itself";
    case Kind::EmptyTitle:
      return "the title must not be empty";
    case Kind::PositionNotFinite:
      return "a bookmark's position must be a finite number";
    case Kind::BadColour:
      return "a bookmark's colour must be three numbers from 0 to 1";
    case Kind::NoTaggedHeadings:
      return "this document has no tagged headings to make bookmarks from";
    case Kind::Organize:
      return organize_ ? organize_->message() : std::string();
    case Kind::Pdf:
      return pdf_ ? pdf_->message() : std::string();
  }
  return {};
}

Error bookmark_error_to_error(const BookmarkError& error) {
  if (error.kind() == BookmarkError::Kind::Organize && error.organize_error()) return *error.organize_error();
  if (error.kind() == BookmarkError::Kind::Pdf && error.cos_error()) return Error::pdf(*error.cos_error());
  return Error::message(error.message());
}

}  // namespace quillet::organize
