// Bringing a session up to date after its editable document changed: write
// the document, then re-read only as much as the kind of change can have
// changed.

#include <map>

#include <fmt/core.h>

#include "annot/comments.hpp"
#include "engine/document_session.hpp"
#include "inspect/inspect.hpp"
#include "log/log.hpp"
#include "render/renderer.hpp"
#include "session_internal.hpp"
#include "session_state.hpp"

namespace quillet::engine {
namespace {

constexpr std::string_view kLogTarget = "quillet_engine::reopen";
constexpr std::string_view kXfaRemovedPrefix = "XFA removed: ";

Result<void> reopen_failed(const InspectError& error) {
  return fail(EngineError::reopen_failed(reopen_failure_text(error)));
}

// The comments and custom properties of a document as the inspection reads
// them, through our own model of the editable document.
std::optional<inspect::InfoAndComments> read_structure(const cos::Document& doc, bool comments) {
  return inspect::read_info_and_comments(doc, comments);
}

}  // namespace

std::vector<inspect::CommentInfo> read_comment_list(const cos::Document& doc) {
  std::vector<inspect::CommentInfo> list;
  for (annot::CommentInfo& c : annot::list_comments(doc)) {
    inspect::CommentInfo info;
    info.reply_to = c.reply_to;
    info.subtype = std::move(c.subtype);
    info.quad_points = std::move(c.quad_points);
    info.vertices = std::move(c.vertices);
    info.author = std::move(c.author);
    info.contents = std::move(c.contents);
    // Dates are shown as the inspection shows them.
    if (c.modified) info.modified = inspect::parse_pdf_date(*c.modified);
    info.name = std::move(c.name);
    info.reply_to_name = std::move(c.reply_to_name);
    info.state = std::move(c.state);
    info.intent = std::move(c.intent);
    info.color = c.color;
    info.page = c.page;
    info.rect = c.rect;
    info.index = c.index;
    info.group_reply = c.group_reply;
    info.locked = c.locked;
    info.fill_sign = c.fill_sign;
    info.no_rotate = c.no_rotate;
    list.push_back(std::move(info));
  }
  inspect::check_reply_links(list);
  return list;
}

Result<cos::SharedBytes> SessionState::written_bytes() const {
  const cos::Document& doc = editable->document;
  if (doc.changes.empty() && !doc.security_changed) return doc.file;
  auto written = doc.save(detail::internal_save_options());
  if (!written) return fail(EngineError::write_failed(written.error().message()));
  return std::make_shared<const cos::Bytes>(std::move(*written));
}

cos::SharedBytes SessionState::readable_bytes(const cos::SharedBytes& written) const {
  if (!reads_repaired_copy()) return written;
  const cos::Document& doc = editable->document;
  if (written.get() == doc.file.get()) return repaired->bytes;
  // A repaired document goes on being drawn as our repair reads it, not as
  // an update appended to the damaged file.
  if (auto copy = doc.write_as_read()) return std::make_shared<const cos::Bytes>(std::move(*copy));
  return written;
}

void SessionState::park_renderer() {
  if (!editable) return;
  auto idle = std::make_unique<render::Renderer>(std::make_shared<const cos::Bytes>(), 0, render_options, true);
  renderer = std::move(idle);
  render_bytes = readable_bytes(editable->document.file);
  current_bytes = editable->document.file;
}

void SessionState::restart_renderer() { renderer = detail::make_renderer(render_bytes, render_options); }

void SessionState::rebuild_renderer() {
  auto hidden = std::make_shared<std::vector<uint32_t>>();
  for (const inspect::LayerInfo& layer : report.layers) {
    if (!layer.visible) hidden->push_back(layer.id.num);
  }
  render_options.hidden_layers = std::move(hidden);
  restart_renderer();
}

void SessionState::refresh_xfa_state() {
  if (!editable) return;
  // The XFA layer reads the program's layout record; without it the document
  // has none, so only the notes of removed XFA parts stay.
  std::erase_if(notes, [](const std::string& note) { return !note.starts_with(kXfaRemovedPrefix); });
}

Result<void> SessionState::reopen_after_edit(EditKind kind) {
  if (kind != EditKind::Other) {
    const bool encrypted = editable && detail::saves_encrypted(editable->document);
    if (encrypted != report.encrypted) return reload_from_bytes(true);
  }
  if (kind == EditKind::Other) return reload_from_bytes(true);
  if (kind == EditKind::Links) return reload_from_bytes(false);
  if (kind == EditKind::PageContent) return reopen_checked(nullptr);
  if (kind != EditKind::DocumentInfo) park_renderer();
  if (!editable) return {};
  // The appearance cache is kept: it is keyed by annotation id and only
  // serves annotations that still lack an appearance, which a comment or
  // form edit never leaves behind changed, so the reopen after an edit (and
  // after its undo) draws nothing again.
  auto bytes = written_bytes();
  if (!bytes) return fail(bytes.error());
  const cos::Document& doc = editable->document;

  if (kind == EditKind::DocumentInfo) {
    for (auto& [slot, text] : read_info_fields(report, doc)) *slot = std::move(text);
    if (auto structure = read_structure(doc, false)) report.custom_properties = std::move(structure->custom_properties);
    report.file_size = (*bytes)->size();
    if (signatures && !signatures->empty()) {
      signatures = verify_signatures(doc, *bytes, trusted_certificates, verify_context);
    }
    current_bytes = *bytes;
    return {};
  }

  // Comments and form filling.
  FieldList new_fields = list_fields(doc);
  if (kind == EditKind::FormFilling) {
    std::map<std::string, const FormField*> by_name;
    for (const FormField& field : *new_fields) by_name.emplace(field.full_name, &field);
    for (inspect::FieldInfo& summary : report.form_fields) {
      auto it = by_name.find(summary.full_name);
      if (it == by_name.end()) continue;
      const FormField& field = *it->second;
      if (field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio) {
        summary.value = field.values.empty() ? std::string("Off") : field.values.front();
      } else if (field.values.empty()) {
        summary.value.reset();
      } else {
        std::string joined;
        for (size_t i = 0; i < field.values.size(); ++i) joined += (i ? ", " : "") + field.values[i];
        summary.value = std::move(joined);
      }
    }
  } else {
    report.comments = read_comment_list(doc);
    links.reset();
  }
  report.file_size = (*bytes)->size();
  fields = std::move(new_fields);
  if (signatures && !signatures->empty())
    signatures = verify_signatures(doc, *bytes, trusted_certificates, verify_context);
  render_bytes = regenerate_missing_appearances(readable_bytes(*bytes));
  restart_renderer();
  current_bytes = *bytes;
  return {};
}

Result<void> SessionState::reopen_checked(const Action*) {
  park_renderer();
  refresh_xfa_state();
  if (!editable) return {};
  auto bytes = written_bytes();
  if (!bytes) return fail(bytes.error());
  const cos::SharedBytes readable = readable_bytes(*bytes);
  if (auto checked = inspect::check_edited_document(readable, detail::password_view(open_password), report.pages.size());
      !checked) {
    return reopen_failed(checked.error());
  }
  report.file_size = (*bytes)->size();
  const cos::Document& doc = editable->document;
  if (signatures && !signatures->empty())
    signatures = verify_signatures(doc, *bytes, trusted_certificates, verify_context);
  render_bytes = regenerate_missing_appearances(readable);
  restart_renderer();
  current_bytes = *bytes;
  stale_fonts = true;
  return {};
}

Result<void> SessionState::reload_from_bytes(bool) {
  if (editable) editable->appearance_cache = std::make_shared<AppearanceCache>();
  links.reset();
  park_renderer();
  refresh_xfa_state();
  if (!editable) return {};
  auto bytes = written_bytes();
  if (!bytes) return fail(bytes.error());
  const cos::SharedBytes readable = readable_bytes(*bytes);
  auto fresh = inspect::inspect_document(readable, detail::password_view(open_password));
  if (!fresh) return reopen_failed(fresh.error());
  fresh->file_size = (*bytes)->size();

  for (inspect::LayerInfo& layer : fresh->layers) {
    for (const inspect::LayerInfo& old : report.layers) {
      if (old.id == layer.id) {
        layer.visible = old.visible;
        break;
      }
    }
  }
  push_unique_limited(fresh->warnings, notes);
  const cos::Document& doc = editable->document;
  for (auto& [slot, text] : read_info_fields(*fresh, doc)) {
    if (!*slot && text) *slot = std::move(text);
  }
  report = std::move(*fresh);
  stale_fonts = false;
  fields = list_fields(doc);
  signatures = verify_signatures(doc, *bytes, trusted_certificates, verify_context);
  render_bytes = regenerate_missing_appearances(readable);
  restart_renderer();
  current_bytes = *bytes;
  return {};
}

}  // namespace quillet::engine
