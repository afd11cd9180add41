// Attachments: listing, attaching and deleting through the EmbeddedFiles tree.

#include "organize/attachments.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cos/text.hpp"
#include "crypt/security.hpp"
#include "organize/pages.hpp"

namespace quillet::organize {
namespace {

constexpr std::pair<std::string_view, std::string_view> kMimeTypes[] = {
    {"pdf", "application/pdf"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"md", "text/plain"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"xml", "text/xml"},
    {"json", "application/json"},
    {"zip", "application/zip"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"svg", "image/svg+xml"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "application/rtf"},
    {"eml", "message/rfc822"},
    {"msg", "application/vnd.ms-outlook"},
};

// The catalog's Names dictionary as stored, when it is one (directly or
// through a reference).
const cos::Dictionary* names_of(const cos::Document& doc, const cos::Dictionary& catalog, cos::ObjectRef& holder) {
  const cos::Object* names = catalog.get("Names");
  if (!names) return nullptr;
  holder = doc.resolve(*names);
  return holder ? holder->dict_or_stream_dict() : nullptr;
}

// Takes EmbeddedFiles away, and Names with it when nothing else is left.
Result<void> remove_tree(cos::Document& doc) {
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return fail(Error::no_page_tree());
  const cos::ObjectId catalog_id = *root->as_reference();
  cos::ObjectRef catalog_object = doc.get_object(catalog_id.num);
  const cos::Dictionary* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  if (!catalog) return fail(Error::not_dictionary(catalog_id));
  const cos::Object* names = catalog->get("Names");
  if (names && names->is_reference()) {
    const cos::ObjectId names_id = *names->as_reference();
    bool now_empty = false;
    auto updated = update_dictionary(doc, names_id, [&](cos::Dictionary& dict) {
      dict.remove("EmbeddedFiles");
      now_empty = dict.empty();
    });
    if (!updated) return updated;
    if (!now_empty) return {};
    return update_dictionary(doc, catalog_id, [](cos::Dictionary& dict) { dict.remove("Names"); });
  }
  cos::Dictionary names_copy;
  if (names && names->as_dict()) names_copy = *names->as_dict();
  names_copy.remove("EmbeddedFiles");
  return update_dictionary(doc, catalog_id, [&](cos::Dictionary& dict) {
    if (names_copy.empty()) {
      dict.remove("Names");
    } else {
      dict.insert("Names", cos::Object(names_copy));
    }
  });
}

}  // namespace

std::optional<std::string> attachment_mime_type(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == file_name.size()) return std::nullopt;
  std::string extension(file_name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [ext, type] : kMimeTypes) {
    if (extension == ext) return std::string(type);
  }
  return std::nullopt;
}

std::vector<NameTreeEntry> embedded_files(const cos::Document& doc) {
  std::vector<NameTreeEntry> entries;
  const cos::Object* root = doc.trailer.get("Root");
  if (!root || !root->is_reference()) return entries;
  cos::ObjectRef catalog_object = doc.get_object(root->as_reference()->num);
  const cos::Dictionary* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  if (!catalog) return entries;
  cos::ObjectRef holder;
  const cos::Dictionary* names = names_of(doc, *catalog, holder);
  if (!names) return entries;
  const cos::Object* tree = names->get("EmbeddedFiles");
  if (!tree) return entries;
  IdSet visited;
  collect_name_tree(doc, *tree, 0, visited, entries);
  return entries;
}

Result<std::string> attach_file(cos::Document& doc, const AttachRequest& request,
                                const std::optional<std::string>& date) {
  const size_t cut = request.file_name.find_last_of("/\\");
  const std::string name =
      cos::lossy_utf8(cut == std::string::npos ? std::string_view(request.file_name)
                                               : std::string_view(request.file_name).substr(cut + 1));
  if (name.empty()) return fail(Error::message("the attachment needs a file name"));

  std::vector<NameTreeEntry> entries = embedded_files(doc);
  std::vector<std::string> taken;
  taken.reserve(entries.size());
  for (const NameTreeEntry& entry : entries) taken.push_back(cos::decode_text_string(entry.key));
  std::string unique = name;
  for (uint64_t n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n) {
    unique = fmt::format("{} ({})", name, n);
  }

  cos::Dictionary params;
  params.insert("Size", cos::Object::integer(static_cast<int64_t>(request.data.size())));
  if (date) params.insert("ModDate", cos::Object::string(*date));
  cos::Dictionary file_dict;
  file_dict.insert("Type", cos::Object::name("EmbeddedFile"));
  if (request.mime_type && !request.mime_type->empty()) file_dict.insert("Subtype", cos::Object::name(*request.mime_type));
  file_dict.insert("Params", cos::Object(std::move(params)));
  cos::Stream file_stream = cos::Stream::new_flate(std::move(file_dict), request.data);
  // A file whose attachments have a crypt filter of their own (EFF) names it
  // on the new stream too: readers apply EFF only where a stream says so.
  if (const auto& handler = doc.security_changed ? doc.save_security : doc.security;
      handler && !handler->dict.eff.empty() && handler->dict.eff != handler->dict.stm_f) {
    cos::Dictionary crypt;
    crypt.insert("Name", cos::Object::name(handler->dict.eff));
    file_stream.dict.insert("Filter", cos::Object(cos::Array{cos::Object::name("Crypt"), cos::Object::name("FlateDecode")}));
    file_stream.dict.insert("DecodeParms", cos::Object(cos::Array{cos::Object(std::move(crypt)), cos::Object::null()}));
  }
  const uint32_t stream_num = doc.add_object(cos::Object(std::move(file_stream)));

  cos::Dictionary ef;
  ef.insert("F", cos::Object::reference(stream_num, 0));
  ef.insert("UF", cos::Object::reference(stream_num, 0));
  cos::Dictionary spec;
  spec.insert("Type", cos::Object::name("Filespec"));
  spec.insert("F", cos::Object(cos::encode_text_string(unique)));
  spec.insert("UF", cos::Object(cos::encode_text_string(unique)));
  if (request.description && !request.description->empty()) {
    spec.insert("Desc", cos::Object(cos::encode_text_string(*request.description)));
  }
  spec.insert("EF", cos::Object(std::move(ef)));
  const uint32_t spec_num = doc.add_dictionary(std::move(spec));

  entries.push_back(NameTreeEntry{cos::encode_text_string(unique).bytes, cos::Object::reference(spec_num, 0)});
  if (auto stored = store_embedded_files(doc, std::move(entries)); !stored) return fail(stored.error());
  return unique;
}

Result<void> delete_attachment(cos::Document& doc, std::string_view name) {
  std::vector<NameTreeEntry> entries = embedded_files(doc);
  const size_t before = entries.size();
  std::erase_if(entries, [&](const NameTreeEntry& entry) { return cos::decode_text_string(entry.key) == name; });
  if (entries.size() == before) return fail(Error::message(fmt::format("there is no attachment named {}", name)));
  if (!entries.empty()) {
    if (auto stored = store_embedded_files(doc, std::move(entries)); !stored) return fail(stored.error());
    return {};
  }
  return remove_tree(doc);
}

}  // namespace quillet::organize
