// The inspection entry: the page list from the interpreter's parser, the
// structure read through our own model or, when that cannot be used, through
// the object reader; the comments and custom properties of an edited
// document; and attachment extraction.

#include <functional>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "inspect/objects.hpp"
#include "inspect_parse.hpp"
#include "interpreter/callbacks.hpp"

namespace quillet::inspect {
namespace {

using interpreter::panic_message;

InspectionReport fresh_report(const std::vector<PageGeometry>& pages) {
  InspectionReport report;
  report.pages = pages;
  return report;
}

// The document as the inspection reads it: its loads decode at most
// kInspectionDecodeLimit, with caches of its own so that nothing decoded
// under another limit is reused.
std::shared_ptr<const cos::Document> with_inspection_limit(std::shared_ptr<const cos::Document> document) {
  if (document->decode_limit == kInspectionDecodeLimit) return document;
  auto copy = std::make_shared<cos::Document>(document->clone());
  copy->decode_limit = kInspectionDecodeLimit;
  copy->object_cache = std::make_shared<cos::ObjectCache>();
  copy->objstm_cache = std::make_shared<cos::ObjstmCache>();
  return copy;
}

// The structure read through our own model, or none when it cannot be used
// for this file (it did not open, needed repairs, or an object could not
// be read or converted).
std::optional<InspectionReport> own_model_structure(std::shared_ptr<const cos::Document> document,
                                                    const std::vector<PageGeometry>& pages) {
  if (!document || (document->repairs && !document->repairs->empty())) return std::nullopt;
  auto source = cos_source(with_inspection_limit(std::move(document)));
  if (!source) return std::nullopt;
  InspectionReport report = fresh_report(pages);
  Inspector inspector(**source);
  if (inspector.page_index.size() != pages.size()) return std::nullopt;
  inspector.document_structure(report);
  if ((*source)->conversion_failed()) return std::nullopt;
  return report;
}

// Our own model's parse of the bytes, as the inspection opens it; null when
// it does not open.
std::shared_ptr<const cos::Document> open_own_model(const std::shared_ptr<const std::string>& bytes,
                                                    std::optional<std::string_view> password) {
  auto credentials = password ? cos::OpenCredentials::password(cos::Bytes(*password)) : cos::OpenCredentials::none();
  auto doc = cos::Document::open(bytes, std::move(credentials), kInspectionDecodeLimit);
  if (!doc) return nullptr;
  return std::make_shared<const cos::Document>(std::move(*doc));
}

// `document` is asked for our own model's parse once the interpreter has
// opened the file.
std::expected<InspectionReport, LoadError> inspect_with(
    std::shared_ptr<const std::string> bytes, std::optional<std::string_view> password,
    const std::function<std::shared_ptr<const cos::Document>()>& document) {
  if (!bytes) bytes = std::make_shared<const std::string>();
  auto parsed = parse_file(bytes, password, true);
  if (!parsed) return std::unexpected(load_error(parsed.error(), password.has_value()));

  InspectionReport base = fresh_report(parsed->pages);
  base.version = parsed->version;
  base.file_size = bytes->size();

  std::optional<InspectionReport> structure;
  try {
    structure = own_model_structure(document(), base.pages);
  } catch (...) {
    structure.reset();
  }
  if (!structure) {
    try {
      auto source = reader_source(*bytes, password, bytes);
      if (!source) {
        base.warnings.push_back(
            fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", source.error()));
      } else {
        InspectionReport report = fresh_report(base.pages);
        Inspector inspector(**source);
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
  report.warnings.insert(report.warnings.begin(), parsed->notes.begin(), parsed->notes.end());
  if (report.pages.empty()) return std::unexpected(LoadError::not_readable("the document has no pages"));
  return report;
}

}  // namespace

std::expected<InspectionReport, LoadError> inspect_document(std::shared_ptr<const cos::Document> document,
                                                            std::shared_ptr<const std::string> bytes,
                                                            std::optional<std::string_view> password) {
  return inspect_with(std::move(bytes), password, [&document] { return document; });
}

std::expected<InspectionReport, LoadError> inspect_document(std::shared_ptr<const std::string> bytes,
                                                            std::optional<std::string_view> password) {
  if (!bytes) bytes = std::make_shared<const std::string>();
  return inspect_with(bytes, password, [&] { return open_own_model(bytes, password); });
}

std::optional<InfoAndComments> read_info_and_comments(const cos::Document& document, bool with_comments) {
  try {
    auto source = cos_source(std::make_shared<const cos::Document>(document.clone()));
    if (!source) return std::nullopt;
    Inspector inspector(**source);
    InfoAndComments out;
    if (const auto* info_value = (*source)->trailer().get("Info")) {
      if (const auto* info = inspector.dictionary_of(*info_value))
        out.custom_properties = inspector.custom_properties(*info);
    }
    if (with_comments) {
      InspectionReport scratch;
      uint64_t budget = kTextBudget;
      inspector.comments(scratch, budget);
      check_reply_links(scratch.comments);
      out.comments = std::move(scratch.comments);
    }
    if ((*source)->conversion_failed()) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

std::expected<std::string, std::string> attachment_unguarded(std::string_view file,
                                                             std::optional<std::string_view> password,
                                                             const AttachmentSource& where) {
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

}  // namespace quillet::inspect
