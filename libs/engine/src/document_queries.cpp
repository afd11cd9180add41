// The read-only questions the interface asks a session about its security,
// repairs and comments. None changes anything and none fails loudly: a
// session without an editable document gets the neutral answer.

#include <algorithm>

#include "cos/document.hpp"
#include "crypt/security.hpp"
#include "engine/document_queries.hpp"
#include "engine/document_session.hpp"
#include "engine/permissions.hpp"
#include "organize/info.hpp"
#include "organize/initial_view.hpp"
#include "organize/xmp.hpp"
#include "session_state.hpp"
#include "textutil/utf8.hpp"

namespace quillet::engine {
namespace {

const cos::Document* editable_document(const SessionState& state) {
  return state.editable ? &state.editable->document : nullptr;
}

// The common rule: false without an editable document; true when nothing
// restricts it; else the permissions decide.
bool allowed(const SessionState& state, PermissionNeed need) {
  const cos::Document* doc = editable_document(state);
  if (!doc) return false;
  const std::optional<Permissions> in_force = permissions_in_force(*doc);
  return !in_force || permits(*in_force, need);
}

std::string_view cipher_text(const crypt::SecurityHandler& handler) {
  // Versions 1 to 3 are RC4 without crypt filters.
  if (handler.dict.v >= 1 && handler.dict.v <= 3) return handler.dict.length <= 40 ? kCipherRc4_40 : kCipherRc4_128;
  const auto filter = handler.crypt_filters.find(handler.dict.stm_f);
  if (filter == handler.crypt_filters.end()) return kCipherAttachmentsOnly;
  switch (filter->second) {
    case crypt::CryptMethod::None:
      return kCipherAttachmentsOnly;
    case crypt::CryptMethod::Rc4:
      return kCipherRc4_128;
    case crypt::CryptMethod::AesV2:
      return kCipherAes128;
    case crypt::CryptMethod::AesV3:
      return kCipherAes256;
  }
  return kCipherAttachmentsOnly;
}

// A title that says nothing about the document: blank, "untitled" in any
// letter case, or one word that is a browser's placeholder address.
bool placeholder_title(std::string_view title) {
  std::string lower(title);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty() || lower == "untitled") return true;
  bool has_space = false;
  textutil::for_each_code_point(lower, [&](char32_t c, bool) { has_space = has_space || organize::is_unicode_space(c); });
  if (has_space) return false;
  return lower.starts_with("about:") || lower.starts_with("blob:") || lower.starts_with("data:");
}

}  // namespace

bool DocumentSession::has_restrictions() const {
  return editable_document(*state_) && !allowed(*state_, PermissionNeed::Everything);
}

bool DocumentSession::allows_all_changes() const { return allowed(*state_, PermissionNeed::Everything); }
bool DocumentSession::can_modify() const { return allowed(*state_, PermissionNeed::Modify); }
bool DocumentSession::can_comment() const { return allowed(*state_, PermissionNeed::Annotate); }
bool DocumentSession::can_change_pages() const { return allowed(*state_, PermissionNeed::PageChanges); }

Result<void> DocumentSession::check_copy_permission() const {
  if (editable_document(*state_) && !allowed(*state_, PermissionNeed::Copy)) {
    return fail(EngineError::not_permitted(kCopyPermissionPhrase));
  }
  return {};
}

std::optional<SecuritySummary> DocumentSession::security_summary() const {
  const cos::Document* doc = editable_document(*state_);
  if (!doc) return std::nullopt;
  const bool changed = doc->security_changed;
  // Once changed, the security the next save writes is the one to describe.
  const cos::SecurityRef& handler = changed ? doc->save_security : doc->security;
  if (!handler) return std::nullopt;
  const auto [p, full_rights] = handler->permissions();
  SecuritySummary summary;
  summary.cipher = cipher_text(*handler);
  summary.permissions = static_cast<uint32_t>(p);
  summary.full_rights = full_rights && !changed;
  summary.unrestricted = !handler->restricted && !changed;
  summary.pending = changed;
  return summary;
}

std::vector<std::string> DocumentSession::repair_log() const {
  const cos::Document* doc = editable_document(*state_);
  if (!doc || !doc->repairs) return {};
  return *doc->repairs;
}

uint64_t DocumentSession::redaction_mark_count() const {
  const auto& comments = state_->report.comments;
  return static_cast<uint64_t>(std::count_if(comments.begin(), comments.end(),
                                             [](const inspect::CommentInfo& c) { return c.subtype == "Redact"; }));
}

std::string comment_type_name(const inspect::CommentInfo& comment) {
  if (comment.intent) {
    if (*comment.intent == "PolygonCloud") return "Cloud";
    if (*comment.intent == "FreeTextCallout") return "Callout";
    if (*comment.intent == "FreeTextTypewriter") return "Typewriter";
  }
  return annotation_subtype_name(comment.subtype);
}

std::string annotation_subtype_name(std::string_view subtype) {
  struct Name {
    std::string_view subtype, name;
  };
  static constexpr Name kNames[] = {
      {"Text", "Sticky Note"},
      {"FreeText", "Text Box"},
      {"Line", "Line"},
      {"Square", "Rectangle"},
      {"Circle", "Oval"},
      {"Polygon", "Polygon"},
      {"PolyLine", "Polygonal Line"},
      {"Highlight", "Highlight"},
      {"Underline", "Underline"},
      {"Squiggly", "Squiggly"},
      {"StrikeOut", "Strikethrough"},
      {"Stamp", "Stamp"},
      {"Caret", "Inserted Text"},
      {"Ink", "Pencil"},
      {"Sound", "Sound"},
      {"FileAttachment", "File Attachment"},
      {"Redact", "Redaction"},
  };
  for (const Name& n : kNames) {
    if (n.subtype == subtype) return std::string(n.name);
  }
  return std::string(subtype);
}

std::string DocumentSession::document_title() const {
  const cos::Document* doc = editable_document(*state_);
  if (doc && organize::display_doc_title(*doc)) {
    if (std::optional<std::string> title = organize::info_value(*doc, "Title")) {
      const std::string_view trimmed = organize::trim_unicode_space(*title);
      if (!placeholder_title(trimmed)) return std::string(trimmed);
    }
  }
  return state_->display_name;
}

organize::InitialView DocumentSession::initial_view() const {
  const cos::Document* doc = editable_document(*state_);
  return doc ? organize::initial_view(*doc) : organize::InitialView{};
}

}  // namespace quillet::engine
