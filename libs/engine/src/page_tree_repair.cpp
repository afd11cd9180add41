// Rebuilding a page tree that lists no pages when a document is opened.

#include "page_tree_repair.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cos/writer.hpp"
#include "organize/pages.hpp"
#include "session_internal.hpp"

namespace quillet::engine::detail {

namespace {

bool same_pages(const inspect::InspectionReport& before, const inspect::InspectionReport& after) {
  if (before.pages.size() != after.pages.size()) return false;
  for (size_t i = 0; i < before.pages.size(); ++i) {
    const inspect::PageGeometry& a = before.pages[i];
    const inspect::PageGeometry& b = after.pages[i];
    if (std::fabs(a.width - b.width) >= 0.01 || std::fabs(a.height - b.height) >= 0.01) return false;
    if (a.rotation != b.rotation) return false;
  }
  return true;
}

}  // namespace

std::expected<Rewritten, std::string> rewrite_and_reopen(const cos::SaveOptions& options,
                                                         std::optional<std::string_view> session_password,
                                                         std::optional<std::string_view> caller_password,
                                                         const cos::Document& doc) {
  auto written = doc.save(options);
  if (!written) return std::unexpected(written.error().message());
  auto bytes = std::make_shared<const cos::Bytes>(std::move(*written));
  auto credentials = caller_password ? cos::OpenCredentials::password(crypt::SecretBytes(*caller_password))
                                     : cos::OpenCredentials::none();
  auto reopened = cos::Document::open(bytes, std::move(credentials), kEditableDecodeLimit);
  if (!reopened) return std::unexpected(reopened.error().message());
  auto report = inspect::inspect_document(std::make_shared<const cos::Document>(reopened->clone()), bytes,
                                          session_password);
  if (!report) return std::unexpected(report.error().message());
  return Rewritten{std::move(*report), std::move(bytes), std::move(*reopened)};
}

std::optional<Rewritten> repair_page_tree_on_open(const OpenContext& context, const cos::Document& doc,
                                                  const cos::SharedBytes& file,
                                                  const inspect::InspectionReport* report,
                                                  std::optional<std::string_view> session_password,
                                                  std::optional<std::string_view> caller_password) {
  if (report && report->pages.empty()) return std::nullopt;
  try {
    // The whole walk is paid only where the tree does not look whole.
    if (organize::first_kid_is_node(doc)) return std::nullopt;
    if (auto count = organize::page_count(doc); count && *count > 0) return std::nullopt;
    cos::Document copy = doc.clone();
    auto found = organize::repair_page_tree(copy);
    if (!found || *found == 0) return std::nullopt;
    // A rewrite would break a signature.
    const SignatureReports signatures =
        verify_signatures(doc, file, context.trusted_certificates, std::make_shared<VerifyContext>());
    if (std::any_of(signatures->begin(), signatures->end(), [](const SignatureReport& r) { return r.is_signed; })) {
      return std::nullopt;
    }
    std::optional<int64_t> time;
    if (context.time) time = static_cast<int64_t>(*context.time);
    auto rewritten = rewrite_and_reopen(internal_save_options(time), session_password, caller_password, copy);
    if (!rewritten) return std::nullopt;
    if (report ? !same_pages(*report, rewritten->report) : rewritten->report.pages.size() != *found) {
      return std::nullopt;
    }
    if (doc.repairs) {
      for (const std::string& note : *doc.repairs) rewritten->document.add_repair_note(note);
    }
    rewritten->document.add_repair_note(
        fmt::format("the page tree is missing; its {} pages were found by scanning the file", *found));
    return std::move(*rewritten);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quillet::engine::detail
