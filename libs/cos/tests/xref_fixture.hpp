#pragma once
// Small PDF files assembled in code for the cross-reference tests: objects,
// tables and streams with correct offsets, trailers and startxref.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/parser.hpp"
#include "cos/xref.hpp"

namespace quillet::cos::xref_fixture {

using quillet::cos::XrefEntry;
using Entries = std::map<uint32_t, XrefEntry>;

class PdfBuilder {
 public:
  // `junk` goes before the header; offsets written into the file count from
  // the header when `from_header`, else from the first byte.
  explicit PdfBuilder(std::string junk = {}, bool from_header = true) : out_(std::move(junk)) {
    if (from_header) base_ = out_.size();
    out_ += "%PDF-1.7\n";
  }

  // The offset the next bytes get, as the file's own data counts it.
  uint64_t here() const { return out_.size() - base_; }
  void raw(std::string_view bytes) { out_ += bytes; }

  // "num gen obj body endobj"; returns its offset.
  uint64_t object(uint32_t num, std::string_view body, uint16_t gen = 0) {
    uint64_t at = here();
    out_ += fmt::format("{} {} obj\n{}\nendobj\n", num, gen, body);
    return at;
  }

  // A table listing the entries in runs of consecutive numbers, then the
  // trailer dictionary with the given body; returns its offset.
  uint64_t table(const Entries& entries, std::string_view trailer) {
    uint64_t at = here();
    out_ += "xref\n";
    for (auto it = entries.begin(); it != entries.end();) {
      auto run_end = it;
      uint32_t n = 0;
      while (run_end != entries.end() && run_end->first == it->first + n) ++run_end, ++n;
      out_ += fmt::format("{} {}\n", it->first, n);
      for (; it != run_end; ++it) {
        const XrefEntry& e = it->second;
        bool free = e.kind == XrefEntry::Kind::Free;
        out_ += fmt::format("{:010} {:05} {}\r\n", free ? 0 : e.offset, e.generation, free ? 'f' : 'n');
      }
    }
    out_ += fmt::format("trailer\n<< {} >>\n", trailer);
    return at;
  }

  // A cross-reference stream object (W [1 4 2], unfiltered) listing the
  // entries; `extra` is appended to its dictionary (later keys win).
  uint64_t stream(uint32_t num, const Entries& entries, std::string_view extra) {
    std::string index;
    std::string data;
    for (auto it = entries.begin(); it != entries.end();) {
      auto run_end = it;
      uint32_t n = 0;
      while (run_end != entries.end() && run_end->first == it->first + n) ++run_end, ++n;
      index += fmt::format("{} {} ", it->first, n);
      for (; it != run_end; ++it) data += row(it->second);
    }
    uint32_t size = entries.empty() ? 0 : entries.rbegin()->first + 1;
    return object(num,
                  fmt::format("<< /Type /XRef /W [1 4 2] /Index [{}] /Size {} /Length {} {} >>\nstream\n{}\nendstream",
                              index, size, data.size(), extra, data));
  }

  static std::string row(const XrefEntry& e) {
    uint64_t f2 = 0, f3 = 0;
    switch (e.kind) {
      case XrefEntry::Kind::Free:
        f3 = e.generation;
        break;
      case XrefEntry::Kind::InUse:
        f2 = e.offset, f3 = e.generation;
        break;
      case XrefEntry::Kind::Compressed:
        f2 = e.stream, f3 = e.index;
        break;
    }
    std::string r(1, static_cast<char>(e.kind));
    for (int k = 3; k >= 0; --k) r += static_cast<char>((f2 >> (8 * k)) & 0xFF);
    for (int k = 1; k >= 0; --k) r += static_cast<char>((f3 >> (8 * k)) & 0xFF);
    return r;
  }

  std::string finish(uint64_t startxref) {
    out_ += fmt::format("startxref\n{}\n%%EOF\n", startxref);
    return out_;
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
  uint64_t base_ = 0;
};

// A bare document record over the bytes, as open prepares it before reading
// the cross-reference chain.
inline quillet::cos::Document make_document(std::string bytes, uint64_t header_offset = 0,
                                            uint64_t decode_limit = quillet::cos::kFullDecodeLimit) {
  using namespace quillet::cos;
  Document doc;
  doc.file = std::make_shared<const Bytes>(std::move(bytes));
  doc.endstreams = std::make_shared<EndstreamIndex>(ByteView(*doc.file));
  doc.header_offset = header_offset;
  doc.decode_limit = decode_limit;
  return doc;
}

}  // namespace quillet::cos::xref_fixture
