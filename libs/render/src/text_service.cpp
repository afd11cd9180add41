#include "render/text_service.hpp"

#include <chrono>
#include <exception>

#include "interpreter/callbacks.hpp"
#include "render/page_job.hpp"

namespace quillet::render {
namespace {

uint64_t add_one(uint64_t v) { return v == UINT64_MAX ? v : v + 1; }

}  // namespace

TextService::TextService(interpreter::SharedBytes bytes, RenderOptions options)
    : document_(parse_shared_pdf(bytes, options.password.get())),
      options_(std::move(options)),
      settings_(interpreter_settings(options_.hidden_layers, static_cast<uint8_t>(options_.setting & 0xFF))),
      bytes_(std::move(bytes)) {}

TextService::~TextService() = default;
TextService::TextService(TextService&&) noexcept = default;
TextService& TextService::operator=(TextService&&) noexcept = default;

RenderResult TextService::page_text(const RenderRequest& request) {
  const auto start = std::chrono::steady_clock::now();
  if (!document_) {
    JobOutcome failed;
    failed.error = std::string(kDocumentUnparsable);
    return result_from_outcome(request, start, std::move(failed), {});
  }
  counters_.requests = add_one(counters_.requests);
  if (request.region.tag == RenderRegion::Tag::Tile) counters_.tile_requests = add_one(counters_.tile_requests);
  if (request.kind == RenderKind::Text) {
    counters_.text_requests = add_one(counters_.text_requests);
  } else {
    counters_.pixel_requests = add_one(counters_.pixel_requests);
    counters_.page_requests = add_one(counters_.page_requests);
  }
  auto warnings = std::make_shared<interpreter::WarningList>();
  JobOutcome outcome = extract_page_text_guarded(*document_, with_warning_sink(settings_, warnings), options_, request);
  std::vector<uint8_t> codes = warnings->take();
  if (outcome.error && outcome.crashed) {
    // The interpreter's state after a crash cannot be trusted: parse afresh.
    document_ = parse_shared_pdf(bytes_, options_.password.get());
    parses_ = add_one(parses_);
  }
  return result_from_outcome(request, start, std::move(outcome), std::move(codes));
}

std::expected<text::PageText, std::string> TextService::page_text_only(uint64_t page,
                                                                       const text::TextExclusions& device_options) {
  if (!document_) return std::unexpected(std::string(kDocumentUnparsable));
  counters_.text_requests = add_one(counters_.text_requests);
  try {
    return text::extract_page_text(*document_, page, settings_, device_options);
  } catch (...) {
    return std::unexpected("text extraction failed: " + interpreter::panic_message(std::current_exception()));
  }
}

}  // namespace quillet::render
