// The document-wide family: document information, page numbering, the
// initial view, attached files and standard identification, each handed to
// page organisation on the working copy.

#include <string>
#include <variant>

#include "cos/document.hpp"
#include "engine/action.hpp"
#include "organize/attachments.hpp"
#include "organize/identification.hpp"
#include "organize/info.hpp"
#include "organize/initial_view.hpp"
#include "organize/labels.hpp"
#include "performers.hpp"

namespace quillet::engine::detail {
namespace {

Result<void> organize_result(const organize::Result<void>& done) {
  if (!done) return fail(EngineError::organize(done.error().message()));
  return {};
}

organize::PageLabelStyle label_style(uint8_t code) {
  return code <= static_cast<uint8_t>(organize::PageLabelStyle::None) ? static_cast<organize::PageLabelStyle>(code)
                                                                      : organize::PageLabelStyle::Decimal;
}

}  // namespace

Result<void> perform_set_info_field(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::SetInfoField>(action.payload);
  return organize_result(organize::set_info_value(doc, a.key, a.value));
}

Result<void> perform_number_pages(cos::Document& doc, const Action& action, ApplyContext&) {
  const auto& a = std::get<Action::NumberPages>(action.payload);
  return organize_result(
      organize::set_page_labels(doc, a.first_page, a.last_page, label_style(a.style), a.prefix, a.first_number));
}

Result<void> perform_change_initial_view(cos::Document& doc, const Action& action, ApplyContext&) {
  return organize_result(organize::set_initial_view(doc, std::get<Action::ChangeInitialView>(action.payload).view));
}

Result<void> perform_attach_file(cos::Document& doc, const Action& action, ApplyContext& context) {
  const auto& a = std::get<Action::AttachFile>(action.payload);
  organize::AttachRequest request;
  request.file_name = a.name;
  if (a.bytes) request.data = *a.bytes;
  request.description = a.description;
  request.mime_type = a.media_type;
  auto attached = organize::attach_file(doc, request, context.now_pdf_date);
  if (!attached) return fail(EngineError::organize(attached.error().message()));
  return {};
}

Result<void> perform_delete_attachment(cos::Document& doc, const Action& action, ApplyContext&) {
  return organize_result(organize::delete_attachment(doc, std::get<Action::DeleteAttachment>(action.payload).key));
}

Result<void> perform_remove_identification(cos::Document& doc, const Action& action, ApplyContext&) {
  const uint8_t standard = std::get<Action::RemoveStandardIdentification>(action.payload).standard;
  return organize_result(organize::remove_identification(
      doc, standard == 0 ? organize::IdentificationStandard::PdfA : organize::IdentificationStandard::PdfX));
}

}  // namespace quillet::engine::detail
