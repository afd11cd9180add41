#pragma once
// What every part of page organisation shares: its error types with their
// messages, one page of the page list, and rectangles.
//
// Every operation of this library takes the caller's working copy of a
// document and either succeeds or returns an Error; a failed operation may
// leave the copy partly changed, and the caller then drops it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.hpp"
#include "pages/pages.hpp"

namespace quillet::organize {

// The error of every page-organisation operation. Messages are short
// lower-case sentences without a final full stop.
class Error {
 public:
  enum class Kind : uint8_t {
    Pdf,              // an object-model error, shown with its own message
    NoPageTree,       // "the document has no page tree"
    PageOutOfRange,   // "page {index + 1} does not exist"
    MustKeepOnePage,  // "a document must keep at least one page"
    Refused,          // its own text (paper size, margins, page boxes)
    Message,          // its own text (every other failure with a text)
  };

  static Error pdf(cos::Error error) {
    Error e(Kind::Pdf);
    e.pdf_ = std::move(error);
    return e;
  }
  // "object {} is not a dictionary" for the id.
  static Error not_dictionary(cos::ObjectId id) { return pdf(cos::Error::not_dictionary(id)); }
  static Error no_page_tree() { return Error(Kind::NoPageTree); }
  // A 0-based page index.
  static Error page_out_of_range(uint64_t index) {
    Error e(Kind::PageOutOfRange);
    e.page_ = index;
    return e;
  }
  static Error must_keep_one_page() { return Error(Kind::MustKeepOnePage); }
  static Error refused(std::string text) { return Error(Kind::Refused, std::move(text)); }
  static Error message(std::string text) { return Error(Kind::Message, std::move(text)); }

  Kind kind() const { return kind_; }
  // The payload text of Refused and Message (empty for the others).
  const std::string& text() const { return text_; }
  // The 0-based index of PageOutOfRange.
  uint64_t page() const { return page_; }
  // The wrapped error of Pdf.
  const std::optional<cos::Error>& cos_error() const { return pdf_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  explicit Error(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  uint64_t page_ = 0;
  std::optional<cos::Error> pdf_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

// The child positions from the outline root down to a bookmark, outermost first.
using BookmarkPath = std::vector<uint64_t>;

// The error of the bookmark operations.
class BookmarkError {
 public:
  enum class Kind : uint8_t {
    NoBookmarkAt,       // "there is no bookmark at [0, 2]"
    MoveIntoItself,     // "a bookmark cannot be moved inside itself"
    EmptyTitle,         // "the title must not be empty"
    PositionNotFinite,  // "a bookmark's position must be a finite number"
    BadColour,          // "a bookmark's colour must be three numbers from 0 to 1"
    NoTaggedHeadings,   // "this document has no tagged headings to make bookmarks from"
    Organize,           // the wrapped error's message
    Pdf,                // the wrapped error's message
  };

  static BookmarkError no_bookmark_at(BookmarkPath path) {
    BookmarkError e(Kind::NoBookmarkAt);
    e.path_ = std::move(path);
    return e;
  }
  static BookmarkError move_into_itself() { return BookmarkError(Kind::MoveIntoItself); }
  static BookmarkError empty_title() { return BookmarkError(Kind::EmptyTitle); }
  static BookmarkError position_not_finite() { return BookmarkError(Kind::PositionNotFinite); }
  static BookmarkError bad_colour() { return BookmarkError(Kind::BadColour); }
  static BookmarkError no_tagged_headings() { return BookmarkError(Kind::NoTaggedHeadings); }
  static BookmarkError organize(Error error) {
    BookmarkError e(Kind::Organize);
    e.organize_ = std::move(error);
    return e;
  }
  static BookmarkError pdf(cos::Error error) {
    BookmarkError e(Kind::Pdf);
    e.pdf_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // The path of NoBookmarkAt.
  const BookmarkPath& path() const { return path_; }
  const std::optional<Error>& organize_error() const { return organize_; }
  const std::optional<cos::Error>& cos_error() const { return pdf_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const BookmarkError&, const BookmarkError&) = default;

 private:
  explicit BookmarkError(Kind kind) : kind_(kind) {}
  Kind kind_;
  BookmarkPath path_;
  std::optional<Error> organize_;
  std::optional<cos::Error> pdf_;
};

template <class T>
using BookmarkResult = std::expected<T, BookmarkError>;

// A bookmark failure met inside a page operation: wrapped errors come out as
// they were, the others as Message with their text.
Error bookmark_error_to_error(const BookmarkError& error);

// Four coordinates in default user space. Rectangles this library reads are
// normalised (x0 <= x1, y0 <= y1) unless an operation says otherwise.
using Rect = pages::Rect;

// One page of the page list.
struct PageEntry {
  cos::ObjectId id;
  // Copies of the page's effective Resources, MediaBox, CropBox and Rotate,
  // in that order, each present only when the page or an ancestor has it;
  // references stay unresolved. Empty for a page the program creates or
  // copies in.
  cos::Dictionary inherited;
};

}  // namespace quillet::organize
