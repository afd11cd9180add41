#include "filters/lzw.hpp"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "out_buffer.hpp"

namespace quillet::filters::lzw {

namespace {

constexpr std::string_view kLzwName = "LZWDecode";
constexpr unsigned kMaxWidth = 12;

// Code width for a table that will hold `next` (plus one with early change) entries.
unsigned width_for(unsigned n) {
  if (n < 512) return 9;
  if (n < 1024) return 10;
  if (n < 2048) return 11;
  return kMaxWidth;
}

struct Table {
  std::array<uint16_t, kTableSize> prefix;
  std::array<uint16_t, kTableSize> length;
  std::array<uint8_t, kTableSize> last;
  std::array<uint8_t, kTableSize> first;
  Table() {
    for (unsigned i = 0; i < 256; ++i) {
      prefix[i] = 0;
      length[i] = 1;
      last[i] = uint8_t(i);
      first[i] = uint8_t(i);
    }
  }
};

// Bit writer, most significant bit first.
class BitWriter {
 public:
  explicit BitWriter(size_t reserve) { out_.reserve(reserve); }
  void put(unsigned code, unsigned width) {
    acc_ = (acc_ << width) | code;
    bits_ += width;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(char(uint8_t(acc_ >> bits_)));
    }
    acc_ &= (1u << bits_) - 1;
  }
  Bytes finish() {
    if (bits_ > 0) out_.push_back(char(uint8_t(acc_ << (8 - bits_))));
    return std::move(out_);
  }

 private:
  Bytes out_;
  uint32_t acc_ = 0;
  unsigned bits_ = 0;
};

// Open-addressing map from (prefix code, next byte) to code; twice the
// table size keeps probes short.
class PairMap {
 public:
  PairMap() { clear(); }
  void clear() { keys_.fill(kEmpty); }
  // The code stored for the pair, or -1.
  int find(uint32_t key) const {
    for (uint32_t i = hash(key);; i = (i + 1) & kMask) {
      if (keys_[i] == key) return codes_[i];
      if (keys_[i] == kEmpty) return -1;
    }
  }
  void insert(uint32_t key, uint16_t code) {
    uint32_t i = hash(key);
    while (keys_[i] != kEmpty) i = (i + 1) & kMask;
    keys_[i] = key;
    codes_[i] = code;
  }

 private:
  static constexpr uint32_t kSlots = 2 * kTableSize;
  static constexpr uint32_t kMask = kSlots - 1;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }
  static_assert(kSlots == 1u << 13);
  std::array<uint32_t, kSlots> keys_;
  std::array<uint16_t, kSlots> codes_;
};

}  // namespace

CodecResult decode(ByteView data, uint64_t limit, int64_t early_change) {
  const unsigned early = early_change != 0 ? 1 : 0;
  detail::OutBuffer out(uint64_t(data.size()) * 2, limit);
  Table t;
  unsigned next = kFirstCode;
  unsigned width = 9;
  int prev = -1;
  uint32_t acc = 0;
  unsigned bits = 0;
  for (char ch : data) {
    acc = (acc << 8) | uint8_t(ch);
    bits += 8;
    while (bits >= width) {
      bits -= width;
      const unsigned code = (acc >> bits) & ((1u << width) - 1);
      acc &= (1u << bits) - 1;
      if (code == kClearCode) {
        width = 9;
        next = kFirstCode;
        prev = -1;
        continue;
      }
      if (code == kEndCode) return out.take();
      if (prev < 0) {
        if (code > 255) {
          return codec_fail(out.take(), Error::corrupt(fmt::format("code {} before any table entry", code), kLzwName));
        }
      } else if (code < next) {
        if (next < kTableSize) {
          t.prefix[next] = uint16_t(prev);
          t.last[next] = t.first[code];
          t.first[next] = t.first[prev];
          t.length[next] = uint16_t(t.length[prev] + 1);
          ++next;
        }
      } else if (code == next) {
        // The code names the entry being made: previous string plus its own first byte.
        t.prefix[next] = uint16_t(prev);
        t.last[next] = t.first[prev];
        t.first[next] = t.first[prev];
        t.length[next] = uint16_t(t.length[prev] + 1);
        ++next;
      } else {
        return codec_fail(out.take(),
                          Error::corrupt(fmt::format("code {} not in table (next {})", code, next), kLzwName));
      }
      const size_t n = t.length[code];
      if (out.size() + n > limit) return codec_limit(limit);
      // Walk the prefix chain from the last byte backwards.
      char* p = out.extend(n) + n;
      for (unsigned c = code;; c = t.prefix[c]) {
        *--p = char(t.last[c]);
        if (c < 256) break;
      }
      width = width_for(next + early);
      prev = int(code);
    }
  }
  return out.take();
}

Bytes encode(ByteView data, bool early_change) {
  const unsigned early = early_change ? 1 : 0;
  BitWriter w(data.size() / 2 + 8);
  w.put(kClearCode, 9);
  if (data.empty()) {
    w.put(kEndCode, 9);
    return w.finish();
  }
  PairMap map;
  unsigned next = kFirstCode;
  // The table size a decoder has when it reads the next code; it lags one
  // code behind ours after every clear.
  unsigned decoder_next = kFirstCode;
  bool first_after_clear = true;
  auto emit = [&](unsigned code) {
    w.put(code, width_for(decoder_next + early));
    if (first_after_clear) {
      first_after_clear = false;
    } else if (decoder_next < kTableSize) {
      ++decoder_next;
    }
  };
  unsigned cur = uint8_t(data[0]);
  for (size_t i = 1; i < data.size(); ++i) {
    const uint8_t b = uint8_t(data[i]);
    const uint32_t key = uint32_t(cur) << 8 | b;
    int found = map.find(key);
    if (found >= 0) {
      cur = unsigned(found);
      continue;
    }
    emit(cur);
    map.insert(key, uint16_t(next));
    ++next;
    if (next == kTableSize) {
      w.put(kClearCode, width_for(decoder_next + early));
      map.clear();
      next = kFirstCode;
      decoder_next = kFirstCode;
      first_after_clear = true;
    }
    cur = b;
  }
  emit(cur);
  w.put(kEndCode, width_for(decoder_next + early));
  return w.finish();
}

}  // namespace quillet::filters::lzw
