// Content-stream reader fuzzer: parse, check the invariants callers rely on,
// write the operations back and read the result again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "content/content.hpp"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const content::ByteView data(reinterpret_cast<const char*>(bytes), size);
  // Stream ends as a joined content would have them.
  const std::vector<uint64_t> positions = {size / 3, size / 2, size};
  content::Content c = content::Content::parse(data, positions);

  if (c.comment_flags.size() != positions.size()) std::abort();
  uint64_t last_end = 0;
  for (const auto& op : c.operations) {
    if (op.start > op.end || op.end > size || op.start < last_end) std::abort();
    if (op.inline_image.has_value() != (op.operator_ == "BI")) std::abort();
    last_end = op.end;
  }

  const cos::Bytes written = content::serialize(c.operations);
  content::Content again = content::Content::parse(written);
  (void)again;
  return 0;
}
