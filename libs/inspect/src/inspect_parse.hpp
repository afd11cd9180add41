#pragma once
// The page interpreter's parse of a file as the inspection uses it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/inspect.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/page_list.hpp"

namespace quillet::inspect {

enum class PdfVersion : uint8_t { V10, V11, V12, V13, V14, V15, V16, V17, V20 };
enum class DecryptionFailure : uint8_t { MissingIDEntry, PasswordProtected, InvalidEncryption, UnsupportedAlgorithm };

// "Pdf10" ... "Pdf20".
std::string_view pdf_version_name(PdfVersion v);
// What a decryption failure means, worded for users ("the file has no
// document identifier").
std::string_view decryption_failure_text(DecryptionFailure f);
// "Pdf17" -> "1.7"; a name without exactly two digits stays as it is.
std::string version_text(std::string_view name);
std::optional<PdfVersion> version_from_text(std::string_view text);
// The version the file header names, if it is one of the nine.
std::optional<PdfVersion> header_version(std::string_view bytes);

struct ParseFailure {
  enum class Kind : uint8_t { NothingReadable, Decryption, Crashed, PageTree };
  Kind kind = Kind::NothingReadable;
  DecryptionFailure decryption = DecryptionFailure::PasswordProtected;
  std::string text;  // Crashed, PageTree: the failure's text
};

struct ParsedFile {
  std::string version;  // "1.0" ... "2.0"
  uint64_t page_count = 0;
  std::vector<PageGeometry> pages;  // when asked for
  std::vector<std::string> notes;   // what the page list worked around, for the report's warnings
};

// The report's notes for what the page list worked around in the page tree.
std::vector<std::string> page_tree_notes(const interpreter::PageTreeRepairs& repairs, uint64_t pages);

// One page's entry from its boxes (index 0-based).
PageGeometry page_geometry(const interpreter::PageBoxes& boxes, uint64_t index);

// Never throws: a crash inside is a Crashed (or PageTree) failure.
std::expected<ParsedFile, ParseFailure> parse_file(const std::shared_ptr<const std::string>& bytes,
                                                   std::optional<std::string_view> password, bool with_pages);

LoadError load_error(const ParseFailure& failure, bool password_given);

}  // namespace quillet::inspect
