#pragma once
// Small PDF files assembled in code for the document tests: numbered objects
// with a cross-reference table whose offsets can be right or deliberately
// wrong, and helpers to open them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cos/document.hpp"

namespace quillet::cos::doc_fixture {

using quillet::cos::Document;
using quillet::cos::OpenCredentials;
using quillet::cos::Result;
using quillet::cos::SharedBytes;

class PdfFile {
 public:
  explicit PdfFile(std::string junk = {}, std::string header = "%PDF-1.7\n") : out_(std::move(junk)) {
    base_ = out_.size();
    out_ += header;
  }

  // Offsets as the file's own data counts them (from the header).
  uint64_t here() const { return out_.size() - base_; }
  void raw(std::string_view bytes) { out_ += bytes; }

  // "num gen obj\nbody\nendobj\n", listed in the table unless told otherwise.
  uint64_t object(uint32_t num, std::string_view body, uint16_t gen = 0, bool listed = true) {
    uint64_t at = here();
    out_ += fmt::format("{} {} obj\n{}\nendobj\n", num, gen, body);
    if (listed) rows_[num] = Row{at, gen, 'n'};
    return at;
  }
  // A stream object with a correct direct /Length.
  uint64_t stream(uint32_t num, std::string_view dict_entries, std::string_view data, uint16_t gen = 0) {
    return object(num, fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict_entries, data.size(), data), gen);
  }
  void set_row(uint32_t num, uint64_t offset, uint16_t gen = 0, char kind = 'n') {
    rows_[num] = Row{offset, gen, kind};
  }
  // A row of a cross-reference stream: object num is entry `index` of object stream `stream`.
  void compressed(uint32_t num, uint32_t stream, uint32_t index) {
    rows_[num] = Row{stream, static_cast<uint16_t>(index), 'c'};
  }
  void drop_row(uint32_t num) { rows_.erase(num); }

  // The table (object 0 free, then every row in runs), the trailer with
  // /Size and the given entries, startxref and %%EOF.
  std::string finish(std::string_view trailer_entries) {
    rows_.emplace(0, Row{0, 65535, 'f'});
    const uint64_t xref_at = here();
    out_ += "xref\n";
    uint32_t size = 0;
    for (auto it = rows_.begin(); it != rows_.end();) {
      auto end = it;
      uint32_t n = 0;
      while (end != rows_.end() && end->first == it->first + n) ++end, ++n;
      out_ += fmt::format("{} {}\n", it->first, n);
      for (; it != end; ++it)
        out_ += fmt::format("{:010} {:05} {}\r\n", it->second.offset, it->second.gen, it->second.kind);
      size = std::max(size, std::prev(end)->first + 1);
    }
    out_ += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer_entries, xref_at);
    return out_;
  }
  // A cross-reference stream (object `num`, W [1 4 2], no filter) listing
  // every row, compressed ones included, then startxref and %%EOF.
  std::string finish_stream(uint32_t num, std::string_view trailer_entries) {
    rows_.emplace(0, Row{0, 65535, 'f'});
    const uint64_t xref_at = here();
    rows_[num] = Row{xref_at, 0, 'n'};
    std::string data, index;
    uint32_t size = 0;
    for (auto it = rows_.begin(); it != rows_.end();) {
      auto end = it;
      uint32_t n = 0;
      while (end != rows_.end() && end->first == it->first + n) ++end, ++n;
      index += fmt::format("{} {} ", it->first, n);
      for (; it != end; ++it) {
        const Row& r = it->second;
        const uint8_t type = r.kind == 'f' ? 0 : r.kind == 'c' ? 2 : 1;
        data += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((r.offset >> shift) & 0xff);
        data += static_cast<char>(r.gen >> 8);
        data += static_cast<char>(r.gen & 0xff);
      }
      size = std::max(size, std::prev(end)->first + 1);
    }
    out_ += fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Index [{}] {} /Length {} >>\nstream\n", num,
                        size, index, trailer_entries, data.size());
    out_ += data;
    out_ += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_at);
    return out_;
  }
  const std::string& bytes() const { return out_; }

 private:
  struct Row {
    uint64_t offset;  // the object stream's number for compressed rows
    uint16_t gen;     // the index for compressed rows
    char kind;        // 'n', 'f' or 'c'
  };
  std::string out_;
  uint64_t base_ = 0;
  std::map<uint32_t, Row> rows_;
};

inline SharedBytes share(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

inline Result<Document> open(std::string bytes, OpenCredentials credentials = OpenCredentials::none(),
                             uint64_t limit = quillet::cos::kFullDecodeLimit) {
  return Document::open(share(std::move(bytes)), std::move(credentials), limit);
}

// The body of an uncompressed object stream holding (number, text) pairs.
inline std::string object_stream(const std::vector<std::pair<uint32_t, std::string>>& objects) {
  std::string header, body;
  for (const auto& [num, text] : objects) {
    header += fmt::format("{} {} ", num, body.size());
    body += text + " ";
  }
  return fmt::format("<< /Type /ObjStm /N {} /First {} /Length {} >>\nstream\n{}{}\nendstream", objects.size(),
                     header.size(), header.size() + body.size(), header, body);
}

// A minimal sound file: catalog 1, pages 2, one page 3.
inline PdfFile simple_file() {
  PdfFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return f;
}

}  // namespace quillet::cos::doc_fixture
