#pragma once
// The render service's internals: the state the service and its workers
// share, the workers' doorbells and pool, and the worker body.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "render/renderer.hpp"
#include "render/request.hpp"

namespace quillet::render {

inline constexpr std::chrono::milliseconds kStoreWaitSlice{25};
inline constexpr std::chrono::milliseconds kParseWaitSlice{50};
inline constexpr size_t kWorkerStackBytes = size_t{2} << 20;

// The state the service and its workers share, under one lock.
class RenderExchange {
 public:
  std::optional<RenderRequest> take_job();
  bool abandon_if_unwanted(const RenderRequest& request);
  // True when the service is stopped.
  bool store_result(RenderResult result, std::vector<SharedFlag> flags);
  void requeue_and_notify(const RenderRequest& request);
  void finish_running(const RenderRequest& request);

  // Everything below is guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RenderRequest> queue;                                       // least to most wanted
  std::deque<StoredResult> store;                                         // newest first
  std::unordered_map<RenderRequest, uint64_t, RenderRequestHash> wanted;  // rank, 0 = most wanted
  std::unordered_set<RenderRequest, RenderRequestHash> running;
  uint64_t stored_bytes = 0;
  bool stopped = false;

  // The caller holds `mutex`.
  void requeue_locked(const RenderRequest& request);
  bool has_room_locked(uint64_t size) const;
  bool can_take_job_locked() const;
  uint64_t rank_locked(const RenderRequest& request) const;
};

// Wakes one worker: holds at most one pending ring and reports closure.
class Doorbell {
 public:
  void ring();
  void close();
  bool try_consume();  // consumes a pending ring without waiting; false when closed
  bool wait();         // false once closed and nothing pending
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
  bool closed_ = false;
};

// The workers' side of the service.
class WorkerPool {
 public:
  enum class SlotState : uint8_t { Empty = 0, Parsing = 1, Parsed = 2, InvalidatedParsed = 3, Invalidated = 4 };

  WorkerPool();
  void invalidate_shared_document();

  SharedFlag document_valid;

  std::mutex document_mutex;
  std::condition_variable document_changed;
  SlotState document_state = SlotState::Empty;
  std::shared_ptr<interpreter::ParsedDocument> shared_document;

  std::mutex slots_mutex;
  std::vector<std::optional<RenderJob>> slots;

  std::mutex skip_mutex;
  std::set<std::pair<uint64_t, RenderKind>> skip;

  std::mutex retire_mutex;
  std::vector<SharedFlag> retire_flags;

  struct Counters {
    std::atomic<uint64_t> parses{0}, jobs{0}, tile_jobs{0}, pixel_jobs{0}, page_jobs{0}, text_jobs{0};
  } counters;
};

// The body of a worker thread.
void worker_loop(uint64_t index, std::shared_ptr<WorkerPool> pool, std::shared_ptr<RenderExchange> exchange,
                 interpreter::SharedBytes document, RenderOptions options, std::shared_ptr<Doorbell> doorbell,
                 SharedFlag retire);

}  // namespace quillet::render
