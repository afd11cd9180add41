// Whether a file opens at all, its catalog's version and its page list, as
// MuPDF sees them.

#include "interpreter/page_list.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "mupdf_internal.hpp"

namespace quillet::interpreter {
namespace {

constexpr size_t kMessageSize = 256;

// C-style. status: 0 opened, 1 the password does not open it, 2 error (message).
pdf_document* open_for_parse(fz_context* ctx, const unsigned char* data, size_t size, const char* password, int* status,
                             PageTreeFacts* tree, char* version, char* message) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  *status = 0;
  fz_try(ctx) {
    doc = open_pdf_bytes(ctx, data, size);
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password)) {
      *status = 1;
    } else {
      const char* v = pdf_to_name(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Version"));
      std::strncpy(version, v ? v : "", 15);
      version[15] = 0;
    }
  }
  fz_catch(ctx) {
    *status = 2;
    copy_caught_message(ctx, message, kMessageSize);
  }
  if (*status != 0 && doc) {
    fz_try(ctx) { pdf_drop_document(ctx, doc); }
    fz_catch(ctx) {}
    doc = nullptr;
  }
  // The tree's /Count (even billions) is not believed: the pages are those
  // the walk reaches.
  if (doc) *tree = load_page_map(ctx, doc);
  return doc;
}

// What MuPDF's failure to set up decryption says about the file.
std::optional<PageListFailure::Kind> encryption_failure(std::string_view message) {
  std::string lower(message);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("crypt") == std::string::npos && lower.find("security handler") == std::string::npos) {
    return std::nullopt;
  }
  if (lower.find("unknown") != std::string::npos || lower.find("unsupported") != std::string::npos) {
    return PageListFailure::Kind::UnsupportedEncryption;
  }
  return PageListFailure::Kind::InvalidEncryption;
}

}  // namespace

std::expected<PageList, PageListFailure> read_page_list(const SharedBytes& bytes,
                                                        std::optional<std::string_view> password) {
  using Kind = PageListFailure::Kind;
  fz_context* ctx = thread_context();
  if (!ctx) return std::unexpected(PageListFailure{Kind::Unavailable, {}});
  const std::string pw(password.value_or(""));
  int status = 0;
  PageTreeFacts tree;
  char version[16] = {0};
  char message[kMessageSize] = {0};
  pdf_document* doc = open_for_parse(ctx, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                                     pw.c_str(), &status, &tree, version, message);
  if (status == 1) return std::unexpected(PageListFailure{Kind::PasswordRefused, {}});
  if (status == 2 || !doc) {
    if (auto failure = encryption_failure(message)) return std::unexpected(PageListFailure{*failure, {}});
    return std::unexpected(PageListFailure{Kind::Unreadable, message});
  }
  // The parse is wrapped so that the page readers of this layer serve it.
  auto impl = std::make_unique<ParsedDocument::Impl>();
  impl->doc = doc;
  impl->bytes = bytes;
  impl->pages = tree.pages;
  impl->tree = tree;
  PageList out;
  out.repairs = PageTreeRepairs{tree.repeated, tree.loop, tree.truncated};
  out.document = std::make_shared<const ParsedDocument>(std::move(impl));
  out.catalog_version = version;
  return out;
}

}  // namespace quillet::interpreter
