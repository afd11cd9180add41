#pragma once
// Lets open learn whether its own loads needed a fallback to find an object,
// so the repair log can say so. Loading is const and shared between threads;
// the watch is per thread and covers only the loads of the scope that set it.

#include <cstdint>
#include <optional>

namespace quillet::cos::detail {

// How an object was found when its indexed offset did not hold it.
enum class LoadFallback : uint8_t {
  HeaderOffset,  // at the offset counted from the %PDF- header
  ByHeader,      // by its object header elsewhere in the file
};

struct LoadFallbackHit {
  uint32_t num = 0;
  LoadFallback how = LoadFallback::ByHeader;
};

// While alive, records the first fallback hit by a load on this thread.
class LoadFallbackWatch {
 public:
  LoadFallbackWatch();
  ~LoadFallbackWatch();
  LoadFallbackWatch(const LoadFallbackWatch&) = delete;
  LoadFallbackWatch& operator=(const LoadFallbackWatch&) = delete;

  const std::optional<LoadFallbackHit>& first() const { return first_; }

 private:
  friend void note_load_fallback(uint32_t num, LoadFallback how);
  std::optional<LoadFallbackHit> first_;
  LoadFallbackWatch* outer_ = nullptr;
};

// Called by the loader when a fallback found an object.
void note_load_fallback(uint32_t num, LoadFallback how);

}  // namespace quillet::cos::detail
