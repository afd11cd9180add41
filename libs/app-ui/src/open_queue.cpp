// The document-open queue and its worker thread, `quillet-open`: the worker
// reads each file and opens it away from the engine object, one job at a
// time, and sends one outcome on the job's own channel.

#include <pthread.h>

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "app-ui/create_input.hpp"
#include "app-ui/files.hpp"
#include "log/log.hpp"
#include "window/context.hpp"

namespace quillet::ui {
namespace {

constexpr std::string_view kTarget = "quillet_open";

std::string fault_text(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    if (*e.what() != '\0') return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

// ---- the channel of one request

void OpenChannel::send(OpenOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = std::move(outcome);
}

std::optional<OpenOutcome> OpenChannel::try_take() {
  std::lock_guard lock(mutex_);
  std::optional<OpenOutcome> out = std::move(outcome_);
  outcome_.reset();
  return out;
}

// ---- the queue

void OpenQueue::set_repaint_context(std::shared_ptr<window::Repainter> repainter) {
  std::lock_guard lock(mutex_);
  repainter_ = std::move(repainter);
}

std::expected<void, std::string> OpenQueue::push(OpenJob job) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::unexpected(std::string(kWorkerStopped));
    if (jobs_.size() >= kMaxWaitingOpens) return std::unexpected(std::string(kTooManyWaiting));
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return {};
}

void OpenQueue::stop() {
  std::deque<OpenJob> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(jobs_);
    repainter_.reset();
  }
  wake_.notify_all();
}

size_t OpenQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

OpenQueueHandle::~OpenQueueHandle() {
  if (queue_) queue_->stop();
}

// ---- the worker

struct OpenWorkerAccess {
  // The next job, or none once the queue stopped (even with jobs left).
  static std::optional<OpenJob> take(OpenQueue& queue) {
    std::unique_lock lock(queue.mutex_);
    queue.wake_.wait(lock, [&] { return queue.stopped_ || !queue.jobs_.empty(); });
    if (queue.stopped_) return std::nullopt;
    OpenJob job = std::move(queue.jobs_.front());
    queue.jobs_.pop_front();
    return job;
  }
  static std::shared_ptr<window::Repainter> repainter(OpenQueue& queue) {
    std::lock_guard lock(queue.mutex_);
    return queue.repainter_;
  }
};

namespace open_worker {

std::expected<OpenedDocument, OpenFailure> open_caught(const OpenContext& context, std::string name,
                                                       std::optional<std::string> path, SharedBytes bytes,
                                                       const std::optional<Password>& password) {
  try {
    std::optional<std::string_view> typed;
    if (password) typed = password->view();
    return Documents::open_detached(context, std::move(name), std::move(path), std::move(bytes), typed);
  } catch (...) {
    OpenFailure failure;
    failure.kind = OpenFailure::Kind::Other;
    failure.text = fmt::format("the file is not a readable PDF: reading it failed unexpectedly ({})",
                               fault_text(std::current_exception()));
    return std::unexpected(std::move(failure));
  }
}

namespace {

// Steps 5 to 7 of a job: the bytes, their kind, the engine.
OpenOutcome handle(OpenJob& job) {
  OpenOutcome out;
  out.id = job.id;
  SharedBytes bytes;
  if (const auto* file = std::get_if<open_source::File>(&job.source)) {
    auto read = files::read_whole_file(file->path);
    if (!read) {
      out.result = open_outcome::ReadFailed{read.error().message()};
      return out;
    }
    bytes = std::move(*read);
  } else if (const auto* linked = std::get_if<open_source::LinkedFile>(&job.source)) {
    auto read = Documents::read_linked_file(linked->path);
    if (!read) {
      out.result = open_outcome::LinkFailed{read.error()};
      return out;
    }
    bytes = std::move(*read);
  } else if (const auto* snapshot = std::get_if<open_source::Snapshot>(&job.source)) {
    auto read = files::read_whole_file((snapshot->folder / (snapshot->key + ".pdf")).string());
    if (!read) {
      out.result = open_outcome::RecoverFailed{read.error().message()};
      return out;
    }
    bytes = std::move(*read);
  } else {
    bytes = std::get<open_source::Bytes>(job.source).bytes;
  }
  if (!bytes) bytes = std::make_shared<const std::string>();

  const auto kind = create::classify_input(job.name, *bytes);
  if (kind == create::InputKind::Image || kind == create::InputKind::Text) {
    out.result = open_outcome::Convert{std::move(bytes)};
    return out;
  }
  auto opened = open_caught(job.context, job.name, job.path, bytes, job.password);
  out.result = open_outcome::Opened{std::move(bytes), std::move(opened)};
  return out;
}

}  // namespace

void run(std::shared_ptr<OpenQueue> queue) {
  while (auto job = OpenWorkerAccess::take(*queue)) {
    OpenOutcome out;
    try {
      out = handle(*job);
    } catch (...) {
      QLOG_ERROR(kTarget, "opening {} failed unexpectedly: {}", job->name, fault_text(std::current_exception()));
      out = OpenOutcome{job->id, open_outcome::WorkerFailed{std::string(kWorkerFault)}};
    }
    if (auto channel = job->sender.lock()) channel->send(std::move(out));
    if (auto repainter = OpenWorkerAccess::repainter(*queue)) repainter->request();
    job.reset();
  }
}

}  // namespace open_worker

// ---- queueing (the interface thread)

std::expected<uint64_t, std::string> App::start_open_worker(DocumentOpenRequest request) {
  if (!open_queue) {
    auto queue = std::make_shared<OpenQueue>();
    try {
      std::thread worker([queue] { open_worker::run(queue); });
      pthread_setname_np(worker.native_handle(), std::string(kOpenWorkerName).c_str());
      worker.detach();
    } catch (const std::system_error& e) {
      return std::unexpected(fmt::format(fmt::runtime(kWorkerStartFailed), e.code().message()));
    }
    open_queue.emplace(std::move(queue));
  }
  if (interface_context != nullptr) (*open_queue)->set_repaint_context(interface_context->repainter());

  const uint64_t id = last_open_request + 1;
  auto channel = std::make_shared<OpenChannel>();
  OpenJob job{documents.open_context(), channel, request.name, request.path, std::move(request.password),
              std::move(request.source), id};
  if (auto pushed = (*open_queue)->push(std::move(job)); !pushed) return std::unexpected(pushed.error());

  last_open_request = id;
  pending_opens.push_back(PendingOpen{std::move(channel), std::move(request.name), std::move(request.path),
                                      std::move(request.recovered), request.stamp, std::move(request.destination), id,
                                      std::move(request.then_command), request.activate});
  return id;
}

}  // namespace quillet::ui
