#include <fmt/format.h>

#include "filters/ascii85.hpp"
#include "filters/codec.hpp"
#include "filters/flate.hpp"
#include "filters/lzw.hpp"
#include "filters/predictor.hpp"
#include "filters/runlength.hpp"
#include "out_buffer.hpp"
#include "textutil/utf8.hpp"

namespace quillet::filters {

// ---- Vocabulary ------------------------------------------------------------

using textutil::lossy_utf8;

std::string_view Filter::full_name(Kind kind) {
  switch (kind) {
    case Kind::Flate:
      return "FlateDecode";
    case Kind::Lzw:
      return "LZWDecode";
    case Kind::AsciiHex:
      return "ASCIIHexDecode";
    case Kind::Ascii85:
      return "ASCII85Decode";
    case Kind::RunLength:
      return "RunLengthDecode";
    case Kind::Dct:
      return "DCTDecode";
    case Kind::Jpx:
      return "JPXDecode";
    case Kind::Jbig2:
      return "JBIG2Decode";
    case Kind::CcittFax:
      return "CCITTFaxDecode";
    case Kind::Crypt:
      return "Crypt";
    case Kind::Other:
      break;
  }
  return {};
}

Filter Filter::from_name(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  struct Alias {
    std::string_view name;
    Kind kind;
  };
  // Inline-image abbreviations are accepted everywhere.
  static constexpr Alias kAliases[] = {
      {"FlateDecode", Kind::Flate},
      {"Fl", Kind::Flate},
      {"LZWDecode", Kind::Lzw},
      {"LZW", Kind::Lzw},
      {"ASCIIHexDecode", Kind::AsciiHex},
      {"AHx", Kind::AsciiHex},
      {"ASCII85Decode", Kind::Ascii85},
      {"A85", Kind::Ascii85},
      {"RunLengthDecode", Kind::RunLength},
      {"RL", Kind::RunLength},
      {"DCTDecode", Kind::Dct},
      {"DCT", Kind::Dct},
      {"JPXDecode", Kind::Jpx},
      {"JBIG2Decode", Kind::Jbig2},
      {"CCITTFaxDecode", Kind::CcittFax},
      {"CCF", Kind::CcittFax},
      {"Crypt", Kind::Crypt},
  };
  for (const Alias& a : kAliases) {
    if (a.name == name) return Filter(a.kind);
  }
  return Filter::other(lossy_utf8(name));
}

std::string Error::message() const {
  switch (kind_) {
    case Kind::Corrupt:
      return fmt::format("{}: corrupt data: {}", filter_, text_);
    case Kind::LimitExceeded:
      return fmt::format("decoded output exceeds the limit of {} bytes", limit_);
    case Kind::Unsupported:
      return fmt::format("unsupported filter: {}", text_);
  }
  return {};
}

// ---- ASCIIHex ----------------------------------------------------------------

namespace {

constexpr std::string_view kAsciiHexName = "ASCIIHexDecode";

bool is_pdf_white(uint8_t c) { return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CodecResult ascii_hex_decode(ByteView data, uint64_t limit) {
  detail::OutBuffer out(data.size() / 2, limit);
  int high = -1;
  for (size_t i = 0; i < data.size(); ++i) {
    uint8_t c = uint8_t(data[i]);
    if (is_pdf_white(c)) continue;
    if (c == '>') break;
    int v = hex_value(c);
    if (v < 0)
      return codec_fail(out.take(),
                        Error::corrupt(fmt::format("invalid character 0x{:02x} at offset {}", c, i), kAsciiHexName));
    if (high < 0) {
      high = v;
      continue;
    }
    if (out.size() >= limit) return codec_limit(limit);
    out.push(char(high << 4 | v));
    high = -1;
  }
  if (high >= 0) {
    // A lone last digit reads as if followed by 0.
    if (out.size() >= limit) return codec_limit(limit);
    out.push(char(high << 4));
  }
  return out.take();
}

Bytes ascii_hex_encode(ByteView data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Bytes out;
  out.reserve(data.size() * 2 + data.size() / kAsciiHexLineBytes + 1);
  for (size_t i = 0; i < data.size(); ++i) {
    if (i != 0 && i % kAsciiHexLineBytes == 0) out.push_back('\n');
    uint8_t b = uint8_t(data[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
  return out;
}

// ---- Encoder dispatch ----------------------------------------------------------

std::expected<Bytes, Error> encode(const Filter& filter, const FilterParams& params, ByteView data) {
  switch (filter.kind()) {
    case Filter::Kind::Flate: {
      if (params.predictor == predictor::kNone) return flate_encode(data);
      auto predicted = predictor::apply(params, data);
      if (!predicted) return std::unexpected(std::move(predicted.error()));
      return flate_encode(*predicted);
    }
    case Filter::Kind::Lzw: {
      if (params.predictor == predictor::kNone) return lzw::encode(data, params.early_change != 0);
      auto predicted = predictor::apply(params, data);
      if (!predicted) return std::unexpected(std::move(predicted.error()));
      return lzw::encode(*predicted, params.early_change != 0);
    }
    case Filter::Kind::AsciiHex:
      return ascii_hex_encode(data);
    case Filter::Kind::Ascii85:
      return ascii85::encode(data);
    case Filter::Kind::RunLength:
      return runlength::encode(data);
    default:
      break;
  }
  return std::unexpected(Error::unsupported(fmt::format("encoding with {}", filter.name())));
}

}  // namespace quillet::filters
