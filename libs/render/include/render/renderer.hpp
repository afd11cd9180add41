#pragma once
// The per-document render service: worker threads render pages, tiles,
// thumbnails and previews and extract page text on request; the caller hands
// the whole wanted set to submit() and collects results with poll() once per
// frame, never waiting for rendering. A job that overruns the time limit is
// given up and its worker replaced.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "render/request.hpp"

namespace quillet::render {

inline constexpr size_t kStoreMaxEntries = 32;
inline constexpr uint64_t kStoreMaxBytes = 33'554'432;  // 32 MiB

// The service's internals (src/renderer_internal.hpp).
class RenderExchange;
class Doorbell;
class WorkerPool;
class SyncJobRunner;

// A started worker thread; detached, so "closing" it only forgets it.
class WorkerHandle {
 public:
  explicit WorkerHandle(std::shared_ptr<std::atomic<bool>> finished) : finished_(std::move(finished)) {}
  bool is_finished() const { return finished_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> finished_;
};

// Removes the finished handles; returns how many remain.
size_t prune_finished_workers(std::vector<WorkerHandle>& handles);

class Renderer {
 public:
  // `workers` is raised to at least 1; synchronous mode starts none and runs
  // one request per poll() on the calling thread. The time limit is always
  // the default except in tests.
  Renderer(interpreter::SharedBytes document, uint64_t workers, RenderOptions options, bool synchronous,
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
  // The internals, for tests that include src/renderer_internal.hpp.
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
  interpreter::SharedBytes document_;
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
