// What a new document takes over from its sources besides pages and
// bookmarks: the information entries and the output conditions.

#include "cos/text.hpp"
#include "import_util.hpp"
#include "organize/identification.hpp"
#include "organize/import.hpp"
#include "organize/info.hpp"

namespace quillet::organize {

namespace import {

std::expected<void, Error> carry_document_information(cos::Document& target, const cos::Document& source,
                                                      const ObjectMap& objects) {
  for (auto key : {"Title", "Author", "Subject", "Keywords"}) {
    if (auto value = info_value(source, key)) {
      if (auto r = set_info_value(target, key, *value); !r) return r;
    }
  }
  return write_output_conditions(target, &source, output_conditions(source), objects);
}

}  // namespace import

std::expected<void, Error> write_output_conditions(cos::Document& target, const cos::Document* source,
                                                   const OutputConditions& conditions, const ObjectMap& objects) {
  auto root = detail::catalog_ref(target);
  if (!root) return detail::fail_no_page_tree();
  if (conditions.intents_object) {
    if (!source) return detail::fail_message("the output intents' source document was not kept");
    import::CopyContext context(*source);
    context.objects = objects;
    auto copy = import::copy_value(context, target, *conditions.intents_object);
    if (!copy) return std::unexpected(std::move(copy.error()));
    auto catalog = target.get_object(root->num);
    auto d = detail::dict_of(*catalog);
    if (!d) return detail::fail_not_dict(*root);
    cos::Dictionary dict = *d;
    dict.insert("OutputIntents", std::move(*copy));
    detail::store_dict(target, *root, *catalog, std::move(dict));
  }
  if (!conditions.pdfx_version) return {};
  if (auto r = set_info_entry(target, "GTS_PDFXVersion",
                              cos::Object(cos::encode_text_string(*conditions.pdfx_version)));
      !r) {
    return r;
  }
  if (conditions.pdfx_conformance) {
    if (auto r = set_info_entry(target, "GTS_PDFXConformance",
                                cos::Object(cos::encode_text_string(*conditions.pdfx_conformance)));
        !r) {
      return r;
    }
  }
  if (conditions.trapped) {
    if (auto r = set_info_entry(target, "Trapped", cos::Object::name(*conditions.trapped)); !r) return r;
  }
  if (conditions.has_metadata) {
    cos::Dictionary meta;
    meta.insert("Type", cos::Object::name("Metadata"));
    meta.insert("Subtype", cos::Object::name("XML"));
    const std::string packet = output_conditions_packet(target, conditions, *conditions.pdfx_version);
    const uint32_t num = target.add_object(cos::Object(cos::Stream(std::move(meta), cos::Bytes(packet))));
    auto catalog = target.get_object(root->num);
    auto d = detail::dict_of(*catalog);
    if (!d) return detail::fail_not_dict(*root);
    cos::Dictionary dict = *d;
    dict.insert("Metadata", cos::Object::reference(num, 0));
    detail::store_dict(target, *root, *catalog, std::move(dict));
  }
  return {};
}

}  // namespace quillet::organize
