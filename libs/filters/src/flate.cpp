#include "filters/flate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <new>

#include <fmt/format.h>

namespace quillet::filters {

namespace {

constexpr std::string_view kFlateName = "FlateDecode";

Error corrupt(std::string message) { return Error::corrupt(std::move(message), kFlateName); }

struct Inflater {
  z_stream z{};
  bool ready = false;
  Inflater() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

struct Deflater {
  z_stream z{};
  Deflater() {
    if (deflateInit2(&z, 6, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&z); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

// Grows `buf` (whose size is its usable capacity) to exactly `n` bytes; the
// string's own growth could double past what the limit allows.
void grow_to(Bytes& buf, size_t used, size_t n) {
  Bytes fresh;
  fresh.reserve(n);
  fresh.append(buf.data(), used);
  fresh.resize(n);
  buf.swap(fresh);
}

}  // namespace

namespace flate {

CodecResult inflate_raw(ByteView data, uint64_t limit) {
  Inflater inf;
  if (!inf.ready) throw std::bad_alloc();
  // One byte past the limit may be produced, to see that the limit was passed.
  const uint64_t max_cap = limit >= std::numeric_limits<size_t>::max() ? std::numeric_limits<size_t>::max() : limit + 1;
  Bytes buf;  // size() is the capacity handed to zlib; `len` bytes are output
  size_t len = 0;
  size_t consumed = 0;
  for (;;) {
    if (len == buf.size()) {
      if (buf.size() >= max_cap) return codec_limit(limit);
      uint64_t step = std::max<uint64_t>({uint64_t(data.size()) * 2, buf.size(), kMinGrowth});
      grow_to(buf, len, size_t(std::min<uint64_t>(buf.size() + step, max_cap)));
    }
    size_t in_avail = std::min<size_t>(data.size() - consumed, UINT_MAX);
    size_t out_avail = std::min<size_t>(buf.size() - len, UINT_MAX);
    inf.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
    inf.z.avail_in = uInt(in_avail);
    inf.z.next_out = reinterpret_cast<Bytef*>(buf.data() + len);
    inf.z.avail_out = uInt(out_avail);
    int status = inflate(&inf.z, Z_NO_FLUSH);
    size_t used_in = in_avail - inf.z.avail_in;
    size_t made = out_avail - inf.z.avail_out;
    consumed += used_in;
    len += made;
    if (len > limit) return codec_limit(limit);
    auto partial = [&] {
      buf.resize(len);
      return std::move(buf);
    };
    if (status == Z_NEED_DICT) {
      return codec_fail(partial(), corrupt("deflate decompression error: requires a dictionary"));
    }
    if (status == Z_DATA_ERROR || status == Z_STREAM_ERROR || status == Z_MEM_ERROR) {
      std::string text = inf.z.msg ? fmt::format("deflate decompression error: {}", inf.z.msg)
                                   : std::string("deflate decompression error");
      return codec_fail(partial(), corrupt(std::move(text)));
    }
    if (status == Z_STREAM_END) return partial();
    bool all_in = consumed == data.size();
    bool cut_short;
    if (used_in > 0) {
      cut_short = len < buf.size() && all_in;
    } else if (len == buf.size()) {
      cut_short = false;
    } else {
      cut_short = all_in || made == 0;
    }
    if (cut_short) return codec_fail(partial(), corrupt("unexpected end of deflate data"));
  }
}

CodecResult decode(ByteView data, uint64_t limit) {
  const bool zlib_header = data.size() >= 2 && (uint8_t(data[0]) & 0x8F) == 0x08 &&
                           (unsigned(uint8_t(data[0])) * 256 + uint8_t(data[1])) % 31 == 0;
  if (!zlib_header) return inflate_raw(data, limit);
  if (uint8_t(data[1]) & 0x20) return codec_fail(Bytes(), corrupt("zlib preset dictionary is not allowed in PDF"));
  auto first = inflate_raw(data.substr(2), limit);
  if (first || !first.error().partial.empty() || first.error().error.kind() != Error::Kind::Corrupt) return first;
  // Bytes that merely look like a zlib header may begin raw deflate data.
  auto second = inflate_raw(data, limit);
  if (second || second.error().error.kind() != Error::Kind::Corrupt) return second;
  return first;
}

}  // namespace flate

Bytes flate_encode(ByteView data) {
  Deflater def;
  Bytes buf;
  grow_to(buf, 0, data.size() / 2 + 64);
  size_t len = 0;
  size_t consumed = 0;
  for (;;) {
    if (len == buf.size()) grow_to(buf, len, buf.size() * 2);
    size_t in_avail = std::min<size_t>(data.size() - consumed, UINT_MAX);
    size_t out_avail = std::min<size_t>(buf.size() - len, UINT_MAX);
    bool last_input = consumed + in_avail == data.size();
    def.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
    def.z.avail_in = uInt(in_avail);
    def.z.next_out = reinterpret_cast<Bytef*>(buf.data() + len);
    def.z.avail_out = uInt(out_avail);
    int status = deflate(&def.z, last_input ? Z_FINISH : Z_NO_FLUSH);
    consumed += in_avail - def.z.avail_in;
    len += out_avail - def.z.avail_out;
    if (status == Z_STREAM_END) break;
    // Z_OK and Z_BUF_ERROR only ask for more room; zlib reports anything else
    // only for a stream state it did not make.
    if (status != Z_OK && status != Z_BUF_ERROR) std::abort();
  }
  buf.resize(len);
  return buf;
}

}  // namespace quillet::filters
