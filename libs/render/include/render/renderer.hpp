#pragma once
// The per-document render service: worker threads render pages, tiles,
// thumbnails and previews and extract page text on request; the caller hands
// the whole wanted set to submit() and collects results with poll() once per
// frame, never waiting for rendering. A job that overruns the time limit is
// given up and its worker replaced.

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

#include "render/interpreter.hpp"
#include "render/request.hpp"

namespace quillet::render {

class ParsedDocument;

inline constexpr size_t kStoreMaxEntries = 32;
inline constexpr uint64_t kStoreMaxBytes = 33'554'432;  // 32 MiB
inline constexpr std::chrono::nanoseconds kRenderTimeLimit = std::chrono::seconds(20);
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
  std::vector<RenderRequest> queue;  // least to most wanted
  std::deque<StoredResult> store;    // newest first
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
  std::shared_ptr<ParsedDocument> shared_document;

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

// A started worker thread; detached, so "closing" it only forgets it.
class WorkerHandle {
 public:
  explicit WorkerHandle(std::shared_ptr<std::atomic<bool>> finished) : finished_(std::move(finished)) {}
  bool is_finished() const { return finished_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> finished_;
};

// The body of a worker thread.
void worker_loop(uint64_t index, std::shared_ptr<WorkerPool> pool, std::shared_ptr<RenderExchange> exchange,
                 SharedBytes document, RenderOptions options, std::shared_ptr<Doorbell> doorbell, SharedFlag retire);

// Removes the finished handles; returns how many remain.
size_t prune_finished_workers(std::vector<WorkerHandle>& handles);

class SyncJobRunner;

class Renderer {
 public:
  // `workers` is raised to at least 1; synchronous mode starts none and runs
  // one request per poll() on the calling thread. The time limit is always
  // the default except in tests.
  Renderer(SharedBytes document, uint64_t workers, RenderOptions options, bool synchronous,
           std::chrono::nanoseconds time_limit = kRenderTimeLimit);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void submit(std::vector<RenderRequest> wanted);
  std::optional<RenderResult> poll();
  // Stops the service and hands back its worker handles.
  static std::vector<WorkerHandle> shutdown(std::unique_ptr<Renderer> renderer);
  size_t live_worker_count() const;

  bool synchronous() const { return sync_ != nullptr; }
  const WorkerPool& pool() const { return *pool_; }
  const RenderExchange& exchange() const { return *exchange_; }

 private:
  bool spawn_worker();
  void wake_workers();
  void check_time_limit();
  std::optional<RenderResult> all_workers_stuck();

  std::unique_ptr<SyncJobRunner> sync_;
  std::chrono::nanoseconds time_limit_;
  RenderOptions options_;
  std::shared_ptr<WorkerPool> pool_;
  std::shared_ptr<RenderExchange> exchange_;
  SharedBytes document_;
  mutable std::mutex doorbells_mutex_;
  std::vector<std::shared_ptr<Doorbell>> doorbells_;
  mutable std::mutex handles_mutex_;
  std::vector<WorkerHandle> handles_;
  std::mutex respawn_mutex_;
  uint64_t respawn_budget_ = 0;
  std::mutex abandoned_mutex_;
  uint64_t abandoned_ = 0;
};

}  // namespace quillet::render
