#pragma once
// Following a link to another local PDF: the specification is resolved to an
// absolute local path (before the user is asked), and only after consent the
// file is read. Only regular local files named .pdf of at most 1 GiB are read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/file_uri.hpp"

namespace quillet::engine {

// Specifications longer than this (in UTF-8 bytes, before trimming) are refused.
inline constexpr size_t kMaxLinkSpecificationBytes = 4096;
// Largest linked file that is read.
inline constexpr uint64_t kMaxLinkedFileBytes = 1073741824;

class LinkedFileError {
 public:
  enum class Kind : uint8_t {
    Empty = 0,
    TooLong = 1,
    HiddenCharacters = 2,
    NotLocal = 3,
    RelativeWithoutSource = 4,
    NotPdf = 5,
    NotRegularFile = 6,
    TooLarge = 7,
    ReadFailed = 8,
  };

  explicit LinkedFileError(Kind kind) : kind_(kind) {}
  static LinkedFileError not_local(file_uri::FilePathProblem problem) {
    LinkedFileError e(Kind::NotLocal);
    e.problem_ = problem;
    return e;
  }
  static LinkedFileError read_failed(std::string system_text) {
    LinkedFileError e(Kind::ReadFailed);
    e.text_ = std::move(system_text);
    return e;
  }

  Kind kind() const { return kind_; }
  file_uri::FilePathProblem problem() const { return problem_; }
  const std::string& text() const { return text_; }
  std::string message() const;

  friend bool operator==(const LinkedFileError&, const LinkedFileError&) = default;

 private:
  Kind kind_;
  file_uri::FilePathProblem problem_ = file_uri::FilePathProblem::Invalid;
  std::string text_;
};

// Hidden or invisible characters: C0 and C1 controls, DEL, white space other
// than the plain space, and the invisible format characters.
bool is_hidden_character(char32_t c);

// The specification of a link (UTF-8) and the path of the document holding
// it (absent for a document without a path) -> an absolute local path.
std::expected<std::string, LinkedFileError> resolve_linked_file(std::string_view specification,
                                                                std::optional<std::string_view> document_path);

// The bytes of a linked PDF, after the checks of its name, kind and size.
std::expected<std::string, LinkedFileError> read_linked_pdf(const std::filesystem::path& path);

}  // namespace quillet::engine
