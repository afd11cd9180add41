#pragma once
// Opening documents: the requests the interface hands to the document-open
// worker (`quillet-open`), the one outcome the worker sends back for each,
// the application's record of a request it waits for, and the open-password
// prompt that keeps what an open learnt while it waits for a password.
//
// The interface thread queues; the worker reads the file and opens it away
// from the engine object; the logic step collects each outcome without
// blocking and turns it into a tab, a prompt or a message (App::
// apply_open_outcome).

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "app-ui/documents.hpp"
#include "crypt/secret.hpp"

namespace quillet::window {
class Repainter;
}

namespace quillet::ui {

// At most this many opens wait for the worker; the one being opened has left
// the queue and does not count.
inline constexpr size_t kMaxWaitingOpens = 16;
// The worker thread's name.
inline constexpr std::string_view kOpenWorkerName = "quillet-open";

// Refusals of App::start_open_worker.
inline constexpr std::string_view kTooManyWaiting = "too many documents are waiting to open";
inline constexpr std::string_view kWorkerStopped = "the document-open worker has stopped";
inline constexpr std::string_view kWorkerStartFailed = "couldn't start the document-open worker: {}";
// A fault outside the engine while the worker handled a job.
inline constexpr std::string_view kWorkerFault = "opening failed unexpectedly in the background worker";

// A typed password: wiped when released, never logged, never shown in the
// automation state.
using Password = crypt::SecretBytes;

// How a page destination asks the page to be shown (a PDF destination's
// view, numbers in PDF units).
struct DestinationView {
  enum class Kind : uint8_t { PageOnly, Xyz, Fit, FitH, FitV, FitR };
  Kind kind = Kind::PageOnly;
  std::optional<float> left, top, zoom;  // Xyz; FitH keeps top, FitV left
  std::array<float, 4> rect{};           // FitR: left, bottom, right, top
  friend bool operator==(const DestinationView&, const DestinationView&) = default;
};

// Where to go in a document opened by following a link.
struct LinkDestination {
  enum class Kind : uint8_t { None, Page, Named };
  Kind kind = Kind::None;
  uint64_t page = 0;  // Page: from 0
  DestinationView view;
  std::string name;  // Named: the destination's name, not turned into a page
};

// A recovery snapshot offered for recovery, or tied to the tab it reopened.
struct RecoveredSnapshot {
  std::string key;   // the file in the recovery folder is key + ".pdf"
  std::string name;  // the document's display name
  std::optional<std::string> path;
  friend bool operator==(const RecoveredSnapshot&, const RecoveredSnapshot&) = default;
};

// Where the worker gets a document's bytes.
namespace open_source {
struct File {
  std::string path;  // read whole; regular files only
};
struct LinkedFile {
  std::string path;  // engine's linked-file reader
};
struct Snapshot {
  std::filesystem::path folder;
  std::string key;
};
struct Bytes {
  SharedBytes bytes;  // already in memory
};
}  // namespace open_source
using OpenSource = std::variant<open_source::File, open_source::LinkedFile, open_source::Snapshot, open_source::Bytes>;

// What a caller hands to App::start_open_worker.
struct DocumentOpenRequest {
  std::string name;
  std::optional<std::string> path;
  std::optional<Password> password;  // absent on a first attempt
  std::optional<RecoveredSnapshot> recovered;
  OpenSource source;
  std::optional<LinkDestination> destination;
  std::optional<std::string> then_command;
  bool activate = true;
};

// The one message of the worker for a request.
namespace outcome {
struct Convert {
  SharedBytes bytes;  // an image or a text file, converted on the interface thread
};
struct Opened {
  SharedBytes bytes;
  std::expected<OpenedDocument, OpenFailure> result;
};
struct ReadFailed {
  std::string text;
};
struct LinkFailed {
  std::string text;
};
struct RecoverFailed {
  std::string text;
};
struct WorkerFailed {
  std::string text;
};
}  // namespace outcome
struct OpenOutcome {
  uint64_t id = 0;
  std::variant<outcome::Convert, outcome::Opened, outcome::ReadFailed, outcome::LinkFailed, outcome::RecoverFailed,
               outcome::WorkerFailed>
      result;
};

// The channel of one request: the worker sends at most one outcome, the
// interface thread polls it. The sender holds it weakly, so an outcome for a
// receiver that is gone is dropped.
class OpenChannel {
 public:
  void send(OpenOutcome outcome);
  std::optional<OpenOutcome> try_take();

 private:
  std::mutex mutex_;
  std::optional<OpenOutcome> outcome_;
};

// The application's record of one accepted request; everything needed to
// finish the open on the interface thread stays here.
struct PendingOpen {
  std::shared_ptr<OpenChannel> receiver;
  std::string name;
  std::optional<std::string> path;
  std::optional<RecoveredSnapshot> recovered;
  std::optional<LinkDestination> destination;
  uint64_t id = 0;
  std::optional<std::string> then_command;
  bool activate = true;
};

// One element of the queue: only what the worker needs.
struct OpenJob {
  OpenContext context;
  std::weak_ptr<OpenChannel> sender;
  std::string name;
  std::optional<std::string> path;
  std::optional<Password> password;
  OpenSource source;
  uint64_t id = 0;
};

// Shared by the application and the worker. Dropping the application's
// handle (OpenQueueHandle) stops the worker.
class OpenQueue {
 public:
  // Replaces the context the worker asks for a repaint after each job.
  void set_repaint_context(std::shared_ptr<window::Repainter> repainter);
  // Appends a job; the refusal text when the queue is stopped or full.
  std::expected<void, std::string> push(OpenJob job);
  // Sets `stopped`, drops every waiting job and wakes the worker.
  void stop();
  // The number of waiting jobs.
  size_t waiting() const;

 private:
  friend struct OpenWorkerAccess;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<OpenJob> jobs_;
  bool stopped_ = false;
  std::shared_ptr<window::Repainter> repainter_;
};

// The application's handle on the queue: stops the worker when dropped.
class OpenQueueHandle {
 public:
  explicit OpenQueueHandle(std::shared_ptr<OpenQueue> queue) : queue_(std::move(queue)) {}
  ~OpenQueueHandle();
  OpenQueueHandle(const OpenQueueHandle&) = delete;
  OpenQueueHandle& operator=(const OpenQueueHandle&) = delete;
  OpenQueue& operator*() const { return *queue_; }
  OpenQueue* operator->() const { return queue_.get(); }
  const std::shared_ptr<OpenQueue>& shared() const { return queue_; }

 private:
  std::shared_ptr<OpenQueue> queue_;
};

namespace open_worker {
// The worker thread's body: one job at a time until the queue stops.
void run(std::shared_ptr<OpenQueue> queue);
// DocumentSession::open inside a fault boundary: a fault becomes an
// unreadable-file error "reading it failed unexpectedly (…)".
std::expected<OpenedDocument, OpenFailure> open_caught(const OpenContext& context, std::string name,
                                                       std::optional<std::string> path, SharedBytes bytes,
                                                       const std::optional<Password>& password);
}  // namespace open_worker

// The open-password prompt: what the open road learnt, kept while the user
// is asked for a password.
struct OpenPasswordPrompt {
  std::string name;
  Password entry;  // as typed; empty when the prompt is made
  std::optional<std::string> path;
  std::optional<std::string> message;
  std::optional<RecoveredSnapshot> recovered;
  std::optional<LinkDestination> destination;
  SharedBytes bytes;  // as first read; a retry opens these again
  std::optional<std::string> then_command;
  bool activate = true;
};

}  // namespace quillet::ui
