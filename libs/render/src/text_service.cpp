#include "render/text_service.hpp"

#include <chrono>
#include <exception>

#include "interpreter/callbacks.hpp"
#include "job_thread.hpp"
#include "render/page_job.hpp"

namespace quillet::render {
namespace {

uint64_t add_one(uint64_t v) { return v == UINT64_MAX ? v : v + 1; }

}  // namespace

TextService::TextService(interpreter::SharedBytes bytes, RenderOptions options, std::chrono::nanoseconds time_limit)
    : document_(parse_shared_pdf(bytes, options.password.get())),
      options_(std::move(options)),
      settings_(interpreter_settings(options_.hidden_layers, static_cast<uint8_t>(options_.setting & 0xFF))),
      bytes_(std::move(bytes)),
      time_limit_(time_limit),
      thread_(std::make_unique<JobThread>()) {}

TextService::~TextService() = default;
TextService::TextService(TextService&&) noexcept = default;
TextService& TextService::operator=(TextService&&) noexcept = default;

void TextService::reparse() {
  stale_ = false;
  document_ = parse_shared_pdf(bytes_, options_.password.get());
  parses_ = add_one(parses_);
}

bool TextService::run_bounded(std::function<void()> job, interpreter::CancelFlag& cancel, uint64_t page,
                              RenderKind kind) {
  switch (thread_->run(job, time_limit_)) {
    case JobThread::Outcome::Done:
      return true;
    case JobThread::Outcome::NoThread:
      job();
      return true;
    case JobThread::Outcome::Overran:
      break;
  }
  cancel.set();
  // The job may hold the parse's lock until it returns: the next request
  // gets a parse of its own (made then, so that this answer is not late).
  stale_ = true;
  skip_.insert({page, kind});
  return false;
}

RenderResult TextService::page_text(const RenderRequest& request) {
  const auto start = std::chrono::steady_clock::now();
  if (stale_) reparse();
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
  if (skip_.contains({request.page, request.kind})) {
    JobOutcome skipped;
    skipped.error = skip_message(request.page);
    return result_from_outcome(request, start, std::move(skipped), {});
  }
  // The job owns what it uses, so that a job given up can finish on its own.
  auto warnings = std::make_shared<interpreter::WarningList>();
  auto cancel = std::make_shared<interpreter::CancelFlag>();
  interpreter::InterpreterSettings settings = with_warning_sink(settings_, warnings);
  settings.cancel = cancel;
  auto outcome = std::make_shared<JobOutcome>();
  auto job = [document = document_, settings = std::move(settings), options = options_, request, outcome] {
    *outcome = extract_page_text_guarded(*document, settings, options, request);
  };
  if (!run_bounded(std::move(job), *cancel, request.page, request.kind)) {
    JobOutcome overran;
    overran.error = timeout_message(request, time_limit_);
    return result_from_outcome(request, start, std::move(overran), {});
  }
  std::vector<uint8_t> codes = warnings->take();
  if (outcome->error && outcome->crashed) {
    // The interpreter's state after a crash cannot be trusted: parse afresh.
    reparse();
  }
  return result_from_outcome(request, start, std::move(*outcome), std::move(codes));
}

std::expected<text::PageText, std::string> TextService::page_text_only(uint64_t page,
                                                                       const text::TextExclusions& device_options) {
  if (stale_) reparse();
  if (!document_) return std::unexpected(std::string(kDocumentUnparsable));
  counters_.text_requests = add_one(counters_.text_requests);
  RenderRequest request;
  request.page = page;
  request.kind = RenderKind::Text;
  if (skip_.contains({page, RenderKind::Text})) return std::unexpected(skip_message(page));
  auto cancel = std::make_shared<interpreter::CancelFlag>();
  interpreter::InterpreterSettings settings = settings_;
  settings.cancel = cancel;
  auto result = std::make_shared<std::expected<text::PageText, std::string>>(std::unexpected(std::string()));
  auto job = [document = document_, settings = std::move(settings), device_options, page, result] {
    try {
      *result = text::extract_page_text(*document, page, settings, device_options);
    } catch (...) {
      *result = std::unexpected("text extraction failed: " + interpreter::panic_message(std::current_exception()));
    }
  };
  if (!run_bounded(std::move(job), *cancel, page, RenderKind::Text)) {
    return std::unexpected(timeout_message(request, time_limit_));
  }
  return std::move(*result);
}

}  // namespace quillet::render
