#include "engine/file_links.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/core.h>

#include "utf8.hpp"

namespace quillet::engine {

namespace {

using file_uri::FilePathProblem;

std::unexpected<LinkedFileError> refuse(LinkedFileError::Kind kind) {
  return std::unexpected<LinkedFileError>(LinkedFileError(kind));
}
std::unexpected<LinkedFileError> refuse(LinkedFileError e) { return std::unexpected<LinkedFileError>(std::move(e)); }

std::string system_text(int error) { return std::system_category().message(error); }

using detail::is_white_space;

bool ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Closes the descriptor on every path.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool is_hidden_character(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  if (c != 0x20 && is_white_space(c)) return true;
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::string LinkedFileError::message() const {
  switch (kind_) {
    case Kind::Empty:
      return "the file specification is empty";
    case Kind::TooLong:
      return "the file specification is too long";
    case Kind::HiddenCharacters:
      return "the file specification contains hidden or control characters";
    case Kind::NotLocal:
      return fmt::format("only local document paths are supported: {}", file_uri::message(problem_));
    case Kind::RelativeWithoutSource:
      return "a relative link needs a source document path";
    case Kind::NotPdf:
      return "the linked file is not a .pdf file";
    case Kind::NotRegularFile:
      return "the linked path is not a regular file";
    case Kind::TooLarge:
      return "the linked file is too large to open";
    case Kind::ReadFailed:
      return fmt::format("the linked file couldn't be read: {}", text_);
  }
  return {};
}

std::expected<std::string, LinkedFileError> resolve_linked_file(std::string_view specification,
                                                                std::optional<std::string_view> document_path) {
  using Kind = LinkedFileError::Kind;
  const bool utf8 = detail::valid_utf8(specification);

  // The specification without white space at either end.
  std::string_view trimmed = specification;
  if (utf8) {
    size_t pos = 0, first = specification.size(), end = 0;
    while (pos < specification.size()) {
      const size_t at = pos;
      const char32_t c = *detail::decode_utf8(specification, pos);
      if (!is_white_space(c)) {
        if (first == specification.size()) first = at;
        end = pos;
      }
    }
    trimmed = first < end ? specification.substr(first, end - first) : std::string_view();
    if (trimmed.empty()) return refuse(Kind::Empty);
  } else if (specification.empty()) {
    return refuse(Kind::Empty);
  }

  if (specification.size() > kMaxLinkSpecificationBytes) return refuse(Kind::TooLong);

  // A malformed byte is no visible character either.
  if (!utf8) return refuse(Kind::HiddenCharacters);
  for (size_t pos = 0; pos < trimmed.size();) {
    if (is_hidden_character(*detail::decode_utf8(trimmed, pos))) return refuse(Kind::HiddenCharacters);
  }

  // An address with a scheme (file: included); a drive letter does not count.
  const size_t colon = trimmed.find(':');
  if (colon != std::string_view::npos && colon >= 2 && ascii_alpha(trimmed[0])) {
    bool scheme = true;
    for (size_t i = 0; i < colon; ++i) {
      const char c = trimmed[i];
      if (!ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
        scheme = false;
        break;
      }
    }
    if (scheme) return refuse(LinkedFileError::not_local(FilePathProblem::NotFilePath));
  }

  auto path = file_uri::file_uri_to_path(trimmed, document_path);
  if (path) return std::move(*path);
  if (path.error() == FilePathProblem::Invalid &&
      (!document_path || !std::filesystem::path(std::string(*document_path)).is_absolute())) {
    if (file_uri::resolve_link_target(trimmed, document_path)) return refuse(Kind::RelativeWithoutSource);
  }
  return refuse(LinkedFileError::not_local(path.error()));
}

std::expected<std::string, LinkedFileError> read_linked_pdf(const std::filesystem::path& path) {
  using Kind = LinkedFileError::Kind;

  // The name decides before any file is touched.
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  if (name.empty() || name == ".." || dot == std::string::npos || dot == 0 || name.size() - dot - 1 != 3) {
    return refuse(Kind::NotPdf);
  }
  for (size_t i = 0; i < 3; ++i) {
    const char c = static_cast<char>(name[dot + 1 + i] | 0x20);
    if (c != "pdf"[i]) return refuse(Kind::NotPdf);
  }

  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return refuse(LinkedFileError::read_failed(system_text(errno)));
  // Folders and links, and also pipes and devices: reading those could block
  // or never end.
  if (!S_ISREG(st.st_mode)) return refuse(Kind::NotRegularFile);
  if (static_cast<uint64_t>(st.st_size) > kMaxLinkedFileBytes) return refuse(Kind::TooLarge);

  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (file.fd < 0) return refuse(LinkedFileError::read_failed(system_text(errno)));
  // The entry may have been swapped since it was looked at.
  struct stat opened {};
  if (::fstat(file.fd, &opened) != 0) return refuse(LinkedFileError::read_failed(system_text(errno)));
  if (!S_ISREG(opened.st_mode)) return refuse(Kind::NotRegularFile);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    // At most one byte past the limit, enough to tell that the file grew.
    const size_t want = std::min<uint64_t>(sizeof buffer, kMaxLinkedFileBytes + 1 - bytes.size());
    const ssize_t got = ::read(file.fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse(LinkedFileError::read_failed(system_text(errno)));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // The file grew while it was read.
    if (bytes.size() > kMaxLinkedFileBytes) return refuse(Kind::TooLarge);
  }
  return bytes;
}

}  // namespace quillet::engine
