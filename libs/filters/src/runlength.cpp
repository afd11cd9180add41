#include "filters/runlength.hpp"

#include "out_buffer.hpp"

namespace quillet::filters::runlength {

namespace {
constexpr std::string_view kRunLengthName = "RunLengthDecode";
}

CodecResult decode(ByteView data, uint64_t limit) {
  detail::OutBuffer out(uint64_t(data.size()) * 2, limit);
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t len = uint8_t(data[i++]);
    if (len == kEndOfData) break;
    if (len < kEndOfData) {
      const size_t want = size_t(len) + 1;
      const size_t n = std::min(want, data.size() - i);
      if (out.size() + n > limit) return codec_limit(limit);
      out.append(data.data() + i, n);
      i += n;
      if (n < want) return codec_fail(out.take(), Error::corrupt("truncated literal run", kRunLengthName));
    } else {
      if (i == data.size()) return codec_fail(out.take(), Error::corrupt("truncated repeat run", kRunLengthName));
      const size_t n = 257 - size_t(len);
      if (out.size() + n > limit) return codec_limit(limit);
      out.fill(n, data[i++]);
    }
  }
  return out.take();
}

Bytes encode(ByteView data) {
  Bytes out;
  out.reserve(data.size() + data.size() / kMaxRun + 2);
  const size_t n = data.size();
  size_t i = 0;
  while (i < n) {
    if (i + 1 < n && data[i] == data[i + 1]) {
      size_t j = i + 2;
      while (j < n && j - i < kMaxRun && data[j] == data[i]) ++j;
      out.push_back(char(257 - (j - i)));
      out.push_back(data[i]);
      i = j;
    } else {
      // A literal run stops before the next pair of equal neighbours.
      size_t j = i + 1;
      while (j < n && j - i < kMaxRun && !(j + 1 < n && data[j] == data[j + 1])) ++j;
      out.push_back(char(j - i - 1));
      out.append(data.data() + i, j - i);
      i = j;
    }
  }
  out.push_back(char(kEndOfData));
  return out;
}

}  // namespace quillet::filters::runlength
