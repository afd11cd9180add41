// Whether a file opens at all, its version and its page list, as the page
// interpreter's parser (MuPDF) sees them; the check of an edited document.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "inspect_parse.hpp"
#include "interpreter/callbacks.hpp"
#include "interpreter/page_list.hpp"
#include "pages/pages.hpp"

namespace quillet::inspect {

std::string_view pdf_version_name(PdfVersion v) {
  static constexpr std::string_view kNames[] = {"Pdf10", "Pdf11", "Pdf12", "Pdf13", "Pdf14",
                                                "Pdf15", "Pdf16", "Pdf17", "Pdf20"};
  return kNames[static_cast<size_t>(v)];
}

std::string_view decryption_failure_text(DecryptionFailure f) {
  static constexpr std::string_view kTexts[] = {"the file has no document identifier", "a password is needed",
                                                "the encryption dictionary is invalid",
                                                "the encryption method is not supported"};
  return kTexts[static_cast<size_t>(f)];
}

std::string version_text(std::string_view name) {
  std::string digits;
  for (char c : name) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() != 2) return std::string(name);
  return fmt::format("{}.{}", digits[0], digits[1]);
}

std::optional<PdfVersion> version_from_text(std::string_view text) {
  static constexpr std::string_view kTexts[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "2.0"};
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    if (text == kTexts[i]) return static_cast<PdfVersion>(i);
  }
  return std::nullopt;
}

std::optional<PdfVersion> header_version(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 1024);
  const size_t at = head.find("%PDF-");
  if (at == std::string_view::npos || at + 8 > bytes.size()) return std::nullopt;
  return version_from_text(bytes.substr(at + 5, 3));
}

PageGeometry page_geometry(const interpreter::PageBoxes& boxes, uint64_t index) {
  PageGeometry g;
  const double x0 = std::max(boxes.media[0], boxes.crop[0]);
  const double y0 = std::max(boxes.media[1], boxes.crop[1]);
  const double x1 = std::max(x0, std::min(boxes.media[2], boxes.crop[2]));
  const double y1 = std::max(y0, std::min(boxes.media[3], boxes.crop[3]));
  g.box = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
  const interpreter::PageSize size = interpreter::display_size(boxes);
  g.width = size.width;
  g.height = size.height;
  if (!std::isfinite(g.width) || !std::isfinite(g.height) || g.width < 1 || g.height < 1) {
    g.width = 612;
    g.height = 792;
  }
  g.rotation = static_cast<uint16_t>(boxes.rotation % 4 * 90);
  g.label = std::to_string(index + 1);
  return g;
}

std::vector<std::string> page_tree_notes(const interpreter::PageTreeRepairs& repairs, uint64_t pages) {
  std::vector<std::string> notes;
  const char* plural = pages == 1 ? "" : "s";
  if (repairs.loop) {
    notes.push_back(fmt::format("The page tree contains itself; it was read once, giving {} page{}.", pages, plural));
  } else if (repairs.repeated > 0) {
    notes.push_back(fmt::format("The page tree lists {} {} more than once; each was kept once, giving {} page{}.",
                                repairs.repeated, repairs.repeated == 1 ? "page or node" : "pages or nodes", pages,
                                plural));
  }
  if (repairs.truncated) {
    notes.push_back(fmt::format("The page tree holds more than {} references; the pages after them were left out.",
                                pages::kMaxFollowedReferences));
  }
  return notes;
}

LoadError load_error(const ParseFailure& failure, bool password_given) {
  switch (failure.kind) {
    case ParseFailure::Kind::Crashed:
      return LoadError::not_readable("the parser crashed: " + failure.text);
    case ParseFailure::Kind::PageTree:
      return LoadError::not_readable("the page tree could not be read: " + failure.text);
    case ParseFailure::Kind::NothingReadable:
      return LoadError::not_readable("no readable page tree or cross-reference data was found");
    case ParseFailure::Kind::Decryption:
      if (failure.decryption == DecryptionFailure::PasswordProtected) {
        return password_given ? LoadError::wrong_password() : LoadError::password_required();
      }
      return LoadError::unsupported_encryption(
          fmt::format("encryption not supported: {}", decryption_failure_text(failure.decryption)));
  }
  return LoadError::not_readable("no readable page tree or cross-reference data was found");
}

namespace {

std::expected<ParsedFile, ParseFailure> parse_unguarded(const std::shared_ptr<const std::string>& bytes,
                                                        std::optional<std::string_view> password, bool with_pages) {
  using Kind = interpreter::PageListFailure::Kind;
  auto list = interpreter::read_page_list(bytes, password);
  if (!list) {
    switch (list.error().kind) {
      case Kind::Unavailable:
        return std::unexpected(ParseFailure{ParseFailure::Kind::Crashed, {}, "the interpreter is not available"});
      case Kind::PasswordRefused:
        return std::unexpected(ParseFailure{ParseFailure::Kind::Decryption, DecryptionFailure::PasswordProtected, {}});
      case Kind::UnsupportedEncryption:
        return std::unexpected(
            ParseFailure{ParseFailure::Kind::Decryption, DecryptionFailure::UnsupportedAlgorithm, {}});
      case Kind::InvalidEncryption:
        return std::unexpected(ParseFailure{ParseFailure::Kind::Decryption, DecryptionFailure::InvalidEncryption, {}});
      case Kind::Unreadable:
        break;
    }
    return std::unexpected(ParseFailure{ParseFailure::Kind::NothingReadable, {}, list.error().message});
  }
  const interpreter::ParsedDocument& parsed = *list->document;
  ParsedFile out;
  PdfVersion v = version_from_text(list->catalog_version).value_or(header_version(*bytes).value_or(PdfVersion::V10));
  out.version = version_text(pdf_version_name(v));
  out.page_count = parsed.page_count();
  out.notes = page_tree_notes(list->repairs, out.page_count);
  if (with_pages) {
    try {
      out.pages.reserve(static_cast<size_t>(std::min<uint64_t>(out.page_count, 1u << 20)));
      for (uint64_t i = 0; i < out.page_count; ++i) {
        out.pages.push_back(page_geometry(interpreter::page_boxes(parsed, i).value_or(interpreter::PageBoxes{}), i));
      }
    } catch (...) {
      return std::unexpected(
          ParseFailure{ParseFailure::Kind::PageTree, {}, interpreter::panic_message(std::current_exception())});
    }
  }
  return out;
}

}  // namespace

std::expected<ParsedFile, ParseFailure> parse_file(const std::shared_ptr<const std::string>& bytes,
                                                   std::optional<std::string_view> password, bool with_pages) {
  try {
    return parse_unguarded(bytes, password, with_pages);
  } catch (...) {
    return std::unexpected(
        ParseFailure{ParseFailure::Kind::Crashed, {}, interpreter::panic_message(std::current_exception())});
  }
}

std::expected<void, LoadError> check_edited_document(std::shared_ptr<const std::string> bytes,
                                                     std::optional<std::string_view> password,
                                                     uint64_t expected_pages) {
  if (!bytes) bytes = std::make_shared<const std::string>();
  auto parsed = parse_file(bytes, password, false);
  if (!parsed) return std::unexpected(load_error(parsed.error(), password.has_value()));
  if (parsed->page_count != expected_pages) {
    return std::unexpected(LoadError::not_readable(
        fmt::format("the edit changed the page count from {} to {}", expected_pages, parsed->page_count)));
  }
  return {};
}

}  // namespace quillet::inspect
