// Feeds arbitrary bytes to Document::open and loads every object of what
// opens (object streams are decoded on the way). The decode limit is well
// below the product's so that the fuzzer's memory limit catches runaway
// growth, not one honest large decode.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cos/document.hpp"

namespace {
constexpr uint64_t kFuzzDecodeLimit = 16 << 20;
constexpr size_t kMaxObjects = 20000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillet::cos;
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  auto doc = Document::open(bytes, OpenCredentials::none(), kFuzzDecodeLimit);
  if (!doc) return 0;
  const auto numbers = doc->object_numbers();
  for (size_t i = 0; i < numbers.size() && i < kMaxObjects; ++i) {
    (void)doc->load_object(numbers[i]);
  }
  DocumentSnapshot snapshot = doc->snapshot();
  for (size_t i = 0; i < numbers.size() && i < kMaxObjects; ++i) Document::get_object_trimmed(snapshot, numbers[i]);
  (void)doc->revision_ends();
  return 0;
}
