// The import and bookmark family: inserting pages from another PDF file and
// the bookmark edits, each on the working copy.

#include <algorithm>
#include <numeric>
#include <variant>

#include "cos/document.hpp"
#include "crypt/secret.hpp"
#include "engine/action.hpp"
#include "engine/page_source.hpp"
#include "engine/permissions.hpp"
#include "engine/save.hpp"
#include "engine/session.hpp"
#include "organize/import.hpp"
#include "organize/outline.hpp"
#include "organize/pages.hpp"
#include "performers.hpp"
#include "session_state.hpp"

namespace quillet::engine::detail {

namespace {

std::unexpected<EngineError> fail_organize(const organize::Error& e) { return fail(EngineError::organize(e.message())); }
std::unexpected<EngineError> fail_bookmark(const organize::BookmarkError& e) {
  return fail(EngineError::bookmark(e.message()));
}

template <class T>
Result<void> bookmark_done(const organize::BookmarkResult<T>& r) {
  if (!r) return fail_bookmark(r.error());
  return {};
}

organize::outline::StyleChange style_change(uint8_t code) {
  switch (code) {
    case 0:
      return organize::outline::StyleChange::Clear;
    case 1:
      return organize::outline::StyleChange::Set;
    default:
      return organize::outline::StyleChange::Leave;
  }
}

}  // namespace

Result<void> perform_insert_pages(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& request = std::get<Action::InsertPagesFrom>(action.payload);
  auto source = open_source_pdf(request.source_path, request.source_bytes, std::nullopt);
  if (!source) return fail(source.error());
  std::vector<uint64_t> pages;
  if (request.page_indices) {
    pages = *request.page_indices;
  } else {
    auto count = organize::page_count(*source);
    if (!count) return fail_organize(count.error());
    pages.resize(*count);
    std::iota(pages.begin(), pages.end(), uint64_t{0});
  }
  auto done = organize::import::insert_pages(doc, *source, source_name_prefix(request.source_path), pages,
                                             request.position, request.keep_field_names);
  if (!done) return fail_organize(done.error());
  context.renamed_fields.clear();
  for (auto& rename : done->field_renames) {
    context.renamed_fields.emplace_back(std::move(rename.old_name), std::move(rename.new_name));
  }
  return {};
}

Result<void> perform_add_bookmark(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::AddBookmark>(action.payload);
  return bookmark_done(organize::outline::add_bookmark(doc, a.parent, a.position, a.title, a.target_page, a.x, a.y));
}

Result<void> perform_rename_bookmark(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::RenameBookmark>(action.payload);
  return bookmark_done(organize::outline::rename_bookmark(doc, a.path, a.title));
}

Result<void> perform_delete_bookmark(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::DeleteBookmark>(action.payload);
  return bookmark_done(organize::outline::delete_bookmark(doc, a.path));
}

Result<void> perform_move_bookmark(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::MoveBookmark>(action.payload);
  return bookmark_done(organize::outline::move_bookmark(doc, a.path, a.new_parent, a.position));
}

Result<void> perform_set_bookmark_destination(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::SetBookmarkDestination>(action.payload);
  return bookmark_done(organize::outline::set_bookmark_destination(doc, a.path, a.target_page));
}

Result<void> perform_set_bookmark_colour(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::SetBookmarkColour>(action.payload);
  std::optional<std::array<double, 3>> colour;
  if (a.colour) colour = std::array<double, 3>{(*a.colour)[0], (*a.colour)[1], (*a.colour)[2]};
  return bookmark_done(organize::outline::set_bookmark_colour(doc, a.path, colour));
}

Result<void> perform_set_bookmark_style(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::SetBookmarkStyle>(action.payload);
  return bookmark_done(
      organize::outline::set_bookmark_style(doc, a.path, style_change(a.bold), style_change(a.italic)));
}

}  // namespace quillet::engine::detail

namespace quillet::engine {

std::optional<uint64_t> count_pdf_pages(cos::SharedBytes file, std::optional<std::string_view> password) {
  try {
    auto credentials = password ? cos::OpenCredentials::password(crypt::SecretBytes(*password))
                                : cos::OpenCredentials::none();
    auto doc = cos::Document::open(std::move(file), std::move(credentials), cos::kFullDecodeLimit);
    if (!doc) return std::nullopt;
    auto count = organize::page_count(*doc);
    if (!count) return std::nullopt;
    return *count;
  } catch (...) {
    return std::nullopt;
  }
}

Result<uint64_t> source_page_count(std::string_view display_name, cos::SharedBytes file) {
  auto doc = open_source_pdf(display_name, std::move(file), std::nullopt);
  if (!doc) return fail(doc.error());
  auto count = organize::page_count(*doc);
  if (!count) return fail(EngineError::organize(count.error().message()));
  return *count;
}

Result<cos::SharedBytes> Session::extract_pages(uint64_t id, const std::vector<uint64_t>& pages) {
  SessionState* session = find_state(id);
  if (!session) return fail(EngineError::no_such_document());
  if (!session->editable) return fail(EngineError::not_editable(session->read_only_reason.value_or("")));
  const cos::Document& doc = session->editable->document;
  if (auto permissions = document_permissions(doc); permissions && !permits(*permissions, PermissionNeed::PageChanges)) {
    return fail(EngineError::not_permitted("extracting pages"));
  }
  auto extracted = organize::import::extract_pages(doc, pages);
  if (!extracted) return fail(EngineError::organize(extracted.error().message()));
  auto bytes = write_derived_document(clock, *extracted);
  if (!bytes) return fail(bytes.error());
  // The written file must read back with every page.
  auto reread = cos::Document::open(*bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  if (!reread) return fail(EngineError::reopen_failed(reread.error().message()));
  auto count = organize::page_count(*reread);
  if (!count || *count != pages.size()) {
    return fail(EngineError::reopen_failed("the written document does not list the extracted pages"));
  }
  return bytes;
}

namespace {

void flatten_outline(const std::vector<inspect::OutlineNode>& nodes, std::vector<BookmarkPage>& out) {
  for (const auto& node : nodes) {
    if (node.destination && !node.title.empty()) out.push_back({node.destination->page, node.title});
    flatten_outline(node.children, out);
  }
}

}  // namespace

std::vector<BookmarkPage> Session::bookmark_pages(uint64_t id) {
  std::vector<BookmarkPage> entries;
  SessionState* session = find_state(id);
  if (!session) return entries;
  if (session->editable) {
    auto list = organize::outline::list_bookmarks(session->editable->document, UINT64_MAX, 0, UINT64_MAX);
    for (auto& item : list.items) {
      if (item.page && !item.title.empty()) entries.push_back({*item.page, std::move(item.title)});
    }
  } else {
    flatten_outline(session->report.outlines, entries);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const BookmarkPage& a, const BookmarkPage& b) { return a.page < b.page; });
  std::vector<BookmarkPage> out;
  for (auto& e : entries) {
    if (out.empty() || out.back().page != e.page) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace quillet::engine
