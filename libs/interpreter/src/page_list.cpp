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
  if (!pdf_is_array(ctx, kids))
    return pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Pages)) ? 0 : 1;
  int64_t leaves = 0;
  const int n = pdf_array_len(ctx, kids);
  for (int i = 0; i<n&& * budget> 0; ++i) {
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
pdf_document* open_for_parse(fz_context* ctx, const unsigned char* data, size_t size, const char* password, int* status,
                             int* pages, char* version, char* message) {
  pdf_document* doc = nullptr;
  fz_var(doc);
  *status = 0;
  *pages = 0;
  fz_try(ctx) {
    doc = open_pdf_bytes(ctx, data, size);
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
    copy_caught_message(ctx, message, kMessageSize);
  }
  if (*status != 0 && doc) {
    fz_try(ctx) { pdf_drop_document(ctx, doc); }
    fz_catch(ctx) {}
    doc = nullptr;
  }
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
  int status = 0, pages = 0;
  char version[16] = {0};
  char message[kMessageSize] = {0};
  pdf_document* doc = open_for_parse(ctx, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                                     pw.c_str(), &status, &pages, version, message);
  if (status == 1) return std::unexpected(PageListFailure{Kind::PasswordRefused, {}});
  if (status == 2 || !doc) {
    if (auto failure = encryption_failure(message)) return std::unexpected(PageListFailure{*failure, {}});
    return std::unexpected(PageListFailure{Kind::Unreadable, message});
  }
  // The parse is wrapped so that the page readers of this layer serve it.
  auto impl = std::make_unique<ParsedDocument::Impl>();
  impl->doc = doc;
  impl->bytes = bytes;
  impl->pages = pages > 0 ? static_cast<uint64_t>(pages) : 0;
  PageList out;
  out.document = std::make_shared<const ParsedDocument>(std::move(impl));
  out.catalog_version = version;
  return out;
}

}  // namespace quillet::interpreter
