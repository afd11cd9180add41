#pragma once
// Whether a file opens at all, the version its catalog names and its page
// list, as the interpreter's parser (MuPDF) sees them: what the document
// inspection and the check of an edited document take from it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace quillet::interpreter {

struct PageListFailure {
  enum class Kind : uint8_t {
    Unavailable,            // the interpreter could not be initialised
    PasswordRefused,        // the file is encrypted and the password does not open it
    UnsupportedEncryption,  // the parser does not know the file's encryption
    InvalidEncryption,      // the file's encryption could not be set up
    Unreadable,             // the parser's message says why
  };
  Kind kind = Kind::Unreadable;
  std::string message;
};

// What the page list had to work around in the page tree. Each page is
// listed once, at the first place the tree names it, and the tree's /Count
// entries are not believed.
struct PageTreeRepairs {
  uint64_t repeated = 0;   // references to a page or node reached a second time, left out
  bool loop = false;       // one of them names a node that contains it
  bool truncated = false;  // the tree holds more references than one walk follows
                           // (pages::kMaxFollowedReferences); the list ends there
  friend bool operator==(const PageTreeRepairs&, const PageTreeRepairs&) = default;
};

// A parse for its page list: page_count() is the number of pages the page
// tree reaches (walked once, as our own model's page list walks it), and
// page_boxes() reads the pages. It carries no password and no layers, so it
// is not for running pages.
struct PageList {
  std::shared_ptr<const ParsedDocument> document;
  std::string catalog_version;  // the catalog's /Version name (at most 15 bytes), or empty
  PageTreeRepairs repairs;
};

// The parse of the bytes with the password (absent: none given).
std::expected<PageList, PageListFailure> read_page_list(const SharedBytes& bytes,
                                                        std::optional<std::string_view> password);

}  // namespace quillet::interpreter
