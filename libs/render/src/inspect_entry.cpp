// The inspection entry: the page list from the interpreter's parser, the
// structure read through our own model or, when that cannot be used, through
// the object reader; and attachment extraction.

#include <fmt/format.h>

#include "cos/document.hpp"
#include "inspect_parse.hpp"
#include "render/inspect_objects.hpp"
#include "render/page_job.hpp"

namespace quillet::render {
namespace {

InspectionReport fresh_report(const std::vector<PageGeometry>& pages) {
  InspectionReport report;
  report.pages = pages;
  return report;
}

// The structure read through our own model, or none when it cannot be used
// for this file (it does not open, needed repairs, or an object could not
// be read or converted).
std::optional<InspectionReport> own_model_structure(const std::shared_ptr<const std::string>& bytes,
                                                    std::optional<std::string_view> password,
                                                    const std::vector<PageGeometry>& pages) {
  auto credentials =
      password ? cos::OpenCredentials::password(cos::Bytes(*password)) : cos::OpenCredentials::none();
  auto doc = cos::Document::open(bytes, std::move(credentials), kInspectionDecodeLimit);
  if (!doc || (doc->repairs && !doc->repairs->empty())) return std::nullopt;
  auto source = inspect::cos_source(std::make_shared<const cos::Document>(std::move(*doc)));
  if (!source) return std::nullopt;
  InspectionReport report = fresh_report(pages);
  inspect::Inspector inspector(**source);
  if (inspector.page_index.size() != pages.size()) return std::nullopt;
  inspector.document_structure(report);
  if ((*source)->conversion_failed()) return std::nullopt;
  return report;
}

}  // namespace

std::expected<InspectionReport, LoadError> inspect_document(std::shared_ptr<const std::string> bytes,
                                                            std::optional<std::string_view> password) {
  if (!bytes) bytes = std::make_shared<const std::string>();
  auto parsed = inspect_detail::parse_file(bytes, password, true);
  if (!parsed) return std::unexpected(inspect_detail::load_error(parsed.error(), password.has_value()));

  InspectionReport base = fresh_report(parsed->pages);
  base.version = parsed->version;
  base.file_size = bytes->size();

  std::optional<InspectionReport> structure;
  try {
    structure = own_model_structure(bytes, password, base.pages);
  } catch (...) {
    structure.reset();
  }
  if (!structure) {
    try {
      auto source = inspect::reader_source(*bytes, password, bytes);
      if (!source) {
        base.warnings.push_back(
            fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", source.error()));
      } else {
        InspectionReport report = fresh_report(base.pages);
        inspect::Inspector inspector(**source);
        inspector.document_structure(report);
        structure = std::move(report);
      }
    } catch (...) {
      base.warnings.push_back(fmt::format("Document structure inspection crashed and was skipped: {}",
                                          panic_message(std::current_exception())));
    }
  }
  InspectionReport report = structure ? std::move(*structure) : std::move(base);
  if (structure) {
    report.version = base.version;
    report.file_size = base.file_size;
  }
  if (report.pages.empty()) return std::unexpected(LoadError::not_readable("the document has no pages"));
  return report;
}

namespace {

std::expected<std::string, std::string> attachment_unguarded(std::string_view file,
                                                             std::optional<std::string_view> password,
                                                             const AttachmentSource& where) {
  using namespace inspect;
  auto opened = reader_source(file, password);
  if (!opened) return std::unexpected(opened.error());
  const ObjectSource& source = **opened;
  Inspector in(source);
  auto fail = [](std::string text) { return std::unexpected(std::move(text)); };

  const SourceValue* spec_value = nullptr;
  if (const auto* annot = std::get_if<AttachmentSource::Annotation>(&where.value)) {
    std::optional<cos::ObjectId> page;
    for (const auto& [id, index] : in.page_index) {
      if (index == annot->page) page = id;
    }
    if (!page) return fail("page not found");
    auto dict = source.dictionary(*page);
    if (!dict) return fail(dict.error().message());
    const SourceValue* annots = (*dict)->get("Annots");
    if (!annots) return fail(SourceError::missing_key("Annots").message());
    const SourceValue& list = in.resolve_or_keep(*annots);
    const cos::Array* array = list.as_array();
    if (!array) return fail(SourceError::wrong_kind("Array", value_kind_name(list)).message());
    if (annot->index >= array->size()) return fail("annotation not found");
    const SourceDictionary* d = in.dictionary_of((*array)[annot->index]);
    if (!d || !d->contains("FS")) return fail("annotation has no file");
    spec_value = d->get("FS");
  } else {
    const auto& named = std::get<AttachmentSource::Named>(where.value);
    auto catalog = source.catalog();
    if (!catalog) return fail("no /Names");
    const SourceValue* names_entry = (*catalog)->get("Names");
    const SourceDictionary* names = names_entry ? in.dictionary_of(*names_entry) : nullptr;
    if (!names) return fail("no /Names");
    const SourceValue* ef_entry = names->get("EmbeddedFiles");
    const SourceDictionary* root = ef_entry ? in.dictionary_of(*ef_entry) : nullptr;
    if (!root) return fail("no /EmbeddedFiles");
    NodeSet visited;
    std::set<cos::ObjectId> ids;
    spec_value = in.find_in_name_tree(*root, named.key, visited, ids, 0);
    if (!spec_value) return fail("attachment not found");
  }
  const SourceDictionary* filespec = in.dictionary_of(*spec_value);
  if (!filespec) return fail("bad file specification");
  const SourceValue* ef_value = filespec->get("EF");
  const SourceDictionary* ef = ef_value ? in.dictionary_of(*ef_value) : nullptr;
  if (!ef) return fail("the file is not embedded (external reference)");
  const SourceValue* entry = ef->contains("UF") ? ef->get("UF") : ef->get("F");
  if (!entry) return fail("no embedded stream");
  auto resolved = source.resolve(*entry);
  const SourceValue& value = resolved ? *resolved->value : *entry;
  const cos::Stream* stream = value.as_stream();
  if (!stream) return fail(SourceError::wrong_kind("Stream", value_kind_name(value)).message());
  if (stream->dict.contains("Filter")) {
    return source.decode_stream(resolved ? resolved->id : std::nullopt, *stream, kAttachmentDecodeLimit);
  }
  return std::string(stream->data.bytes());
}

}  // namespace

std::expected<std::string, std::string> attachment_bytes(std::string_view file,
                                                         std::optional<std::string_view> password,
                                                         const AttachmentSource& source) {
  try {
    return attachment_unguarded(file, password, source);
  } catch (...) {
    return std::unexpected(fmt::format("reading the attachment crashed: {}", panic_message(std::current_exception())));
  }
}

}  // namespace quillet::render
