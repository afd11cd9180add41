// Whether a file opens at all, its version and its page list, as the page
// interpreter's parser (MuPDF) sees them; the check of an edited document.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "inspect_parse.hpp"
#include "mupdf_internal.hpp"
#include "render/page_job.hpp"

namespace quillet::render {
namespace inspect_detail {

std::string_view pdf_version_name(PdfVersion v) {
  static constexpr std::string_view kNames[] = {"Pdf10", "Pdf11", "Pdf12", "Pdf13", "Pdf14",
                                                "Pdf15", "Pdf16", "Pdf17", "Pdf20"};
  return kNames[static_cast<size_t>(v)];
}

std::string_view decryption_failure_name(DecryptionFailure f) {
  static constexpr std::string_view kNames[] = {"MissingIDEntry", "PasswordProtected", "InvalidEncryption",
                                                "UnsupportedAlgorithm"};
  return kNames[static_cast<size_t>(f)];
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

PageGeometry page_geometry(const PageBoxes& boxes, uint64_t index) {
  PageGeometry g;
  const double x0 = std::max(boxes.media[0], boxes.crop[0]);
  const double y0 = std::max(boxes.media[1], boxes.crop[1]);
  const double x1 = std::max(x0, std::min(boxes.media[2], boxes.crop[2]));
  const double y1 = std::max(y0, std::min(boxes.media[3], boxes.crop[3]));
  g.box = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
  const PageSize size = display_size(boxes);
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

LoadError load_error(const ParseFailure& failure, bool password_given) {
  switch (failure.kind) {
    case ParseFailure::Kind::Crashed: return LoadError::not_readable("the parser crashed: " + failure.text);
    case ParseFailure::Kind::PageTree: return LoadError::not_readable("the page tree could not be read: " + failure.text);
    case ParseFailure::Kind::NothingReadable:
      return LoadError::not_readable("no readable page tree or cross-reference data was found");
    case ParseFailure::Kind::Decryption:
      if (failure.decryption == DecryptionFailure::PasswordProtected) {
        return password_given ? LoadError::wrong_password() : LoadError::password_required();
      }
      return LoadError::unsupported_encryption(
          fmt::format("encryption not supported: {}", decryption_failure_name(failure.decryption)));
  }
  return LoadError::not_readable("no readable page tree or cross-reference data was found");
}

namespace {

constexpr size_t kMessageSize = 256;

constexpr int kMaxTreeLevels = 256;
constexpr int64_t kMaxTreeNodes = 10'000'000;

// C-style: the Page leaves under a page-tree node, walked to a bounded depth
// and node count (a loop in the tree stops at the bounds). A kid that is a
// reference MuPDF cannot load counts as one page: MuPDF may still reach it
// once it has repaired the file, and the tree's /Count bounds the total.
int64_t count_leaves(fz_context* ctx, pdf_obj* node, int depth, int64_t* budget) {
  if (!pdf_is_dict(ctx, node) || depth > kMaxTreeLevels || *budget <= 0) return 0;
  --*budget;
  pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
  if (!pdf_is_array(ctx, kids)) return pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Pages)) ? 0 : 1;
  int64_t leaves = 0;
  const int n = pdf_array_len(ctx, kids);
  for (int i = 0; i < n && *budget > 0; ++i) {
    pdf_obj* kid = pdf_array_get(ctx, kids, i);
    if (pdf_is_dict(ctx, kid)) {
      leaves += count_leaves(ctx, kid, depth + 1, budget);
    } else if (pdf_is_indirect(ctx, kid)) {
      ++leaves;
    }
  }
  return leaves;
}

// C-style: the leaf count of the document's page tree, or -1 when the walk fails.
int64_t leaf_count(fz_context* ctx, pdf_document* doc) {
  int64_t leaves = -1;
  fz_var(leaves);
  fz_try(ctx) {
    int64_t budget = kMaxTreeNodes;
    leaves = count_leaves(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"), 0, &budget);
  }
  fz_catch(ctx) { leaves = -1; }
  return leaves;
}

// C-style. status: 0 opened, 1 the password does not open it, 2 error (message).
pdf_document* open_for_parse(fz_context* ctx, const unsigned char* data, size_t size, const char* password,
                             int* status, int* pages, char* version, char* message) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  *status = 0;
  *pages = 0;
  fz_try(ctx) {
    doc = mupdf::open_pdf_bytes(ctx, data, size);
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password)) {
      *status = 1;
    } else {
      *pages = pdf_count_pages(ctx, doc);
      // A /Count larger than the tree holds (even billions) is not believed.
      const int64_t leaves = leaf_count(ctx, doc);
      if (leaves >= 0 && leaves < *pages) *pages = static_cast<int>(leaves);
      const char* v = pdf_to_name(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Version"));
      std::strncpy(version, v ? v : "", 15);
      version[15] = 0;
    }
  }
  fz_catch(ctx) {
    *status = 2;
    mupdf::copy_caught_message(ctx, message, kMessageSize);
  }
  if (*status != 0 && doc) {
    fz_try(ctx) { pdf_drop_document(ctx, doc); }
    fz_catch(ctx) {}
    doc = nullptr;
  }
  return doc;
}

// What MuPDF's failure to set up decryption says about the file.
std::optional<DecryptionFailure> encryption_failure(std::string_view message) {
  std::string lower(message);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("crypt") == std::string::npos && lower.find("security handler") == std::string::npos) {
    return std::nullopt;
  }
  if (lower.find("unknown") != std::string::npos || lower.find("unsupported") != std::string::npos) {
    return DecryptionFailure::UnsupportedAlgorithm;
  }
  return DecryptionFailure::InvalidEncryption;
}

std::expected<ParsedFile, ParseFailure> parse_unguarded(const std::shared_ptr<const std::string>& bytes,
                                                        std::optional<std::string_view> password, bool with_pages) {
  fz_context* ctx = thread_context();
  if (!ctx) return std::unexpected(ParseFailure{ParseFailure::Kind::Crashed, {}, "the interpreter is not available"});
  const std::string pw(password.value_or(""));
  int status = 0, pages = 0;
  char version[16] = {0};
  char message[kMessageSize] = {0};
  pdf_document* doc = open_for_parse(ctx, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                                     pw.c_str(), &status, &pages, version, message);
  if (status == 1) return std::unexpected(ParseFailure{ParseFailure::Kind::Decryption, DecryptionFailure::PasswordProtected, {}});
  if (status == 2 || !doc) {
    if (auto failure = encryption_failure(message)) {
      return std::unexpected(ParseFailure{ParseFailure::Kind::Decryption, *failure, {}});
    }
    return std::unexpected(ParseFailure{ParseFailure::Kind::NothingReadable, {}, message});
  }
  // The parse is wrapped so that the interpreter layer's page readers serve it.
  auto impl = std::make_unique<ParsedDocument::Impl>();
  impl->doc = doc;
  impl->bytes = bytes;
  impl->pages = pages > 0 ? static_cast<uint64_t>(pages) : 0;
  ParsedDocument parsed(std::move(impl));
  ParsedFile out;
  PdfVersion v = version_from_text(version).value_or(header_version(*bytes).value_or(PdfVersion::V10));
  out.version = version_text(pdf_version_name(v));
  out.page_count = parsed.page_count();
  if (with_pages) {
    try {
      out.pages.reserve(static_cast<size_t>(std::min<uint64_t>(out.page_count, 1u << 20)));
      for (uint64_t i = 0; i < out.page_count; ++i) {
        out.pages.push_back(page_geometry(page_boxes(parsed, i).value_or(PageBoxes{}), i));
      }
    } catch (...) {
      return std::unexpected(ParseFailure{ParseFailure::Kind::PageTree, {}, panic_message(std::current_exception())});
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
    return std::unexpected(ParseFailure{ParseFailure::Kind::Crashed, {}, panic_message(std::current_exception())});
  }
}

}  // namespace inspect_detail

std::expected<void, LoadError> check_edited_document(std::shared_ptr<const std::string> bytes,
                                                     std::optional<std::string_view> password,
                                                     uint64_t expected_pages) {
  if (!bytes) bytes = std::make_shared<const std::string>();
  auto parsed = inspect_detail::parse_file(bytes, password, false);
  if (!parsed) return std::unexpected(inspect_detail::load_error(parsed.error(), password.has_value()));
  if (parsed->page_count != expected_pages) {
    return std::unexpected(LoadError::not_readable(
        fmt::format("the edit changed the page count from {} to {}", expected_pages, parsed->page_count)));
  }
  return {};
}

}  // namespace quillet::render
