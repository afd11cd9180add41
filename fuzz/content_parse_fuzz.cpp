// Content-stream reader fuzzer: parse, check the invariants callers rely on,
// write the operations back and read the result again. Content read without
// skipping anything and without inline images (whose data may hold what
// looks like an end on a second reading) must read back as the same
// operations.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "../libs/content/tests/same_value.hpp"
#include "content/content.hpp"

using namespace quillet;

namespace {

using content::roundtrip::same_value;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const content::ByteView data(reinterpret_cast<const char*>(bytes), size);
  // Stream ends as a joined content would have them.
  const std::vector<uint64_t> positions = {size / 3, size / 2, size};
  content::Content c = content::Content::parse(data, positions);

  if (c.comment_flags.size() != positions.size()) std::abort();
  uint64_t last_end = 0;
  bool images = false;
  for (const auto& op : c.operations) {
    if (op.start > op.end || op.end > size || op.start < last_end) std::abort();
    if (op.inline_image.has_value() != (op.operator_ == "BI")) std::abort();
    images = images || op.inline_image.has_value();
    last_end = op.end;
  }

  const cos::Bytes written = content::serialize(c.operations);
  content::Content again = content::Content::parse(written);
  if (c.skipped == 0 && !images) {
    if (again.skipped != 0 || again.operations.size() != c.operations.size()) std::abort();
    for (size_t i = 0; i < c.operations.size(); ++i) {
      const auto& a = c.operations[i];
      const auto& b = again.operations[i];
      if (a.operator_ != b.operator_ || a.operands.size() != b.operands.size()) std::abort();
      for (size_t k = 0; k < a.operands.size(); ++k) {
        if (!same_value(a.operands[k], b.operands[k])) std::abort();
      }
    }
  }
  return 0;
}
