#include "testsupport/hostile_files.hpp"

#include <zlib.h>

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>

namespace quillet::testsupport {

std::string flate(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

namespace {

// Numbered objects with a classic cross-reference table.
class Pdf {
 public:
  void object(uint32_t num, std::string body) { objects_[num] = std::move(body); }
  void stream(uint32_t num, std::string_view entries, std::string_view data) {
    std::string body = fmt::format("<< {} /Length {} >>\nstream\n", entries, data.size());
    body += data;
    body += "\nendstream";
    objects_[num] = std::move(body);
  }
  // The table, then the trailer with /Size and the entries; with
  // `prev_to_self` the trailer's /Prev names the table's own offset.
  std::string finish(std::string_view trailer_entries, bool prev_to_self = false) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<uint32_t, size_t> offsets;
    for (const auto& [num, body] : objects_) {
      offsets[num] = out.size();
      out += fmt::format("{} 0 obj\n", num);
      out += body;
      out += "\nendobj\n";
    }
    const uint32_t size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
    const size_t xref_at = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", size);
    for (uint32_t num = 1; num < size; ++num) {
      auto it = offsets.find(num);
      out += it == offsets.end() ? std::string("0000000000 00000 f\r\n")
                                 : fmt::format("{:010} 00000 n\r\n", it->second);
    }
    const std::string prev = prev_to_self ? fmt::format(" /Prev {}", xref_at) : std::string();
    out += fmt::format("trailer\n<< /Size {} {}{} >>\nstartxref\n{}\n%%EOF\n", size, trailer_entries, prev, xref_at);
    return out;
  }

 private:
  std::map<uint32_t, std::string> objects_;
};

constexpr std::string_view kRoot = "/Root 1 0 R";
constexpr std::string_view kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Catalog 1, pages 2, one page 3 drawing content 4 with `resources`; the
// caller adds what the resources name from object 5 on.
Pdf one_page(std::string_view content, std::string_view resources = "") {
  Pdf pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                            "/Resources << /Font << /F1 {} >> {} >> >>",
                            kFont, resources));
  pdf.stream(4, "", content);
  return pdf;
}

// ---- page trees -------------------------------------------------------------------

// 10,000 pages: the set runs under the sanitizers, which slow opening about
// sevenfold; larger trees are measured by the page-tree benchmark.
std::string flat_tree() {
  constexpr uint32_t kPages = 10'000;
  Pdf pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.stream(3, "", "BT /F1 24 Tf 72 700 Td (one of many) Tj ET 0 0 1 rg 72 72 200 100 re f");
  pdf.object(4, std::string(kFont));
  std::string kids;
  kids.reserve(kPages * 10);
  for (uint32_t i = 0; i < kPages; ++i) {
    const uint32_t num = 5 + i;
    kids += fmt::format("{} 0 R ", num);
    pdf.object(num, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
  }
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] "
                            "/Resources << /Font << /F1 4 0 R >> >> >>",
                            kids, kPages));
  return pdf.finish(kRoot);
}

// 100,000 references: enough to stall a lookup that walks the tree once per
// reference, and quick to parse under the sanitizers beside other tests.
std::string one_page_many_times() {
  constexpr uint32_t kRefs = 100'000;
  Pdf pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(kRefs * 6);
  for (uint32_t i = 0; i < kRefs; ++i) kids += "3 0 R ";
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kRefs));
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  pdf.stream(4, "", "0 0 1 rg 72 72 200 100 re f");
  return pdf.finish(kRoot);
}

std::string pages_lists_itself() {
  Pdf pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R] /Count 2147483647 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  pdf.stream(4, "", "0 0 1 rg 72 72 200 100 re f");
  return pdf.finish(kRoot);
}

// ---- content ------------------------------------------------------------------------

std::string long_tokens_content() {
  std::string s = "BT /F1 12 Tf 72 700 Td (";
  s.append(5u << 20, 'x');
  s += ") Tj ET /";
  s.append(1u << 20, 'N');
  s += " MP 0 0 1 rg 72 72 200 100 re f";
  return s;
}
std::string long_tokens() { return one_page(long_tokens_content()).finish(kRoot); }

// 2 GiB of blanks as one zlib stream, made without compressing 2 GiB: after a
// full flush deflate forgets the window, so every further 16 MiB run of
// blanks compresses to the same bytes, and the checksum is combined.
std::string flate_of_blanks(uint64_t n) {
  constexpr uint64_t kChunk = 16u << 20;
  const std::string chunk(kChunk, ' ');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
  auto run = [&](uint64_t len, int flush) {
    std::string out;
    char buf[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(len);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    return out;
  };
  const uint64_t full = n / kChunk;
  const uint64_t rest = n % kChunk;
  std::string out = "\x78\xDA";
  if (full > 0) out += run(kChunk, Z_FULL_FLUSH);
  if (full > 1) {
    const std::string again = run(kChunk, Z_FULL_FLUSH);
    for (uint64_t i = 1; i < full; ++i) out += again;
  }
  out += run(rest, Z_FINISH);
  deflateEnd(&z);
  const uLong one = adler32(1, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(kChunk));
  uLong sum = 1;
  for (uint64_t i = 0; i < full; ++i) sum = adler32_combine(sum, one, static_cast<z_off_t>(kChunk));
  sum = adler32_combine(sum, adler32(1, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(rest)),
                        static_cast<z_off_t>(rest));
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((sum >> shift) & 0xff);
  return out;
}

std::string inflates_to_blanks() {
  // Three Flate layers: 2 GiB -> about 2 MB -> about 3 KB -> a few hundred bytes.
  const std::string data = flate(flate(flate_of_blanks(uint64_t{2} << 30)));
  Pdf pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  pdf.stream(4, "/Filter [/FlateDecode /FlateDecode /FlateDecode]", data);
  return pdf.finish(kRoot);
}

std::string image_too_wide() {
  Pdf pdf = one_page("q 500 0 0 10 50 400 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>");
  pdf.stream(5, "/Type /XObject /Subtype /Image /Width 2147483647 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
             std::string(300, '\x80'));
  return pdf.finish(kRoot);
}

std::string image_too_many_components() {
  std::string names;
  for (int i = 0; i < 64; ++i) names += fmt::format("/C{} ", i);
  Pdf pdf = one_page("q 200 0 0 200 50 400 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>");
  pdf.stream(5,
             fmt::format("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
                         "/ColorSpace [/DeviceN [{}] /DeviceGray 6 0 R]",
                         names),
             std::string(4 * 4 * 64, '\x40'));
  pdf.object(6, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
  return pdf.finish(kRoot);
}

std::string image_huge() {
  Pdf pdf = one_page("q 500 0 0 500 50 200 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>");
  pdf.stream(5,
             "/Type /XObject /Subtype /Image /Width 2000000000 /Height 2000000000 /BitsPerComponent 8 "
             "/ColorSpace /DeviceRGB /Filter /FlateDecode",
             flate(std::string(4096, '\x20')));
  return pdf.finish(kRoot);
}

std::string inline_image_content() {
  std::string s = "q 200 0 0 200 50 400 cm BI /W 100 /H 100 /BPC 8 /CS /G ID ";
  for (int i = 0; i < 600; ++i) s += static_cast<char>((i * 37) & 0xff);
  return s;  // no EI, no Q: the content just ends
}
std::string inline_image_without_ei() { return one_page(inline_image_content()).finish(kRoot); }

// ---- things that draw themselves --------------------------------------------------

constexpr std::string_view kPatternFill = "/Pattern cs /P0 scn 0 0 612 792 re f";

std::string pattern_paints_itself() {
  // Pattern 5 paints with pattern 5.
  Pdf pdf = one_page(kPatternFill, "/Pattern << /P0 5 0 R >>");
  pdf.stream(5,
             "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
             "/Resources << /Pattern << /P0 5 0 R >> >>",
             "/Pattern cs /P0 scn 0 0 10 10 re f");
  return pdf.finish(kRoot);
}

std::string pattern_through_form() {
  // Pattern 5 draws form 6, which fills with pattern 5.
  Pdf pdf = one_page(kPatternFill, "/Pattern << /P0 5 0 R >>");
  pdf.stream(5,
             "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
             "/Resources << /XObject << /Fm0 6 0 R >> >>",
             "0 1 0 rg 0 0 5 5 re f /Fm0 Do");
  pdf.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Pattern << /P0 5 0 R >> >>",
             kPatternFill);
  return pdf.finish(kRoot);
}

std::string form_draws_itself() {
  Pdf pdf = one_page("/Fm0 Do", "/XObject << /Fm0 5 0 R >>");
  pdf.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm0 5 0 R >> >>",
             "0 0 1 rg 10 10 50 50 re f 1 0 0 1 2 2 cm /Fm0 Do /Fm0 Do");
  return pdf.finish(kRoot);
}

std::string function_contains_itself() {
  Pdf pdf = one_page("/Sh0 sh", "/Shading << /Sh0 5 0 R >>");
  pdf.object(5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function 6 0 R /Extend [true true] >>");
  pdf.object(6, "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 6 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>");
  return pdf.finish(kRoot);
}

// ---- object structure ---------------------------------------------------------------

std::string deep_array() {
  constexpr size_t kDepth = 200'000;
  std::string deep(kDepth, '[');
  deep.append(kDepth, ']');
  Pdf pdf = one_page("0 0 1 rg 72 72 200 100 re f");
  // As the page's annotation list, which every reader of the page walks.
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots 5 0 R /Deep 5 0 R >>");
  pdf.object(5, std::move(deep));
  return pdf.finish(kRoot);
}

std::string outline_points_at_itself() {
  Pdf pdf = one_page("0 0 1 rg 72 72 200 100 re f");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /PageMode /UseOutlines >>");
  pdf.object(5, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>");
  pdf.object(6,
             "<< /Title (loop) /Parent 6 0 R /Prev 6 0 R /Next 6 0 R /First 6 0 R /Last 6 0 R /Count 3 "
             "/Dest [3 0 R /Fit] >>");
  return pdf.finish(kRoot);
}

std::string prev_points_at_itself() {
  return one_page("0 0 1 rg 72 72 200 100 re f").finish(kRoot, /*prev_to_self=*/true);
}

std::string unknown_encryption() {
  const std::string key32(64, 'A');  // 32 bytes in hex
  return one_page("0 0 1 rg 72 72 200 100 re f")
      .finish(fmt::format("{} /Encrypt << /Filter /Standard /V 9 /R 9 /Length 128 /O <{}> /U <{}> /P -4 >> "
                          "/ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]",
                          kRoot, key32, key32));
}

// Writes the objects in order, then a cross-reference stream (object
// `xref_num`, W [1 4 2]) from `rows` (number -> type, field 2, field 3;
// type 1 rows take their offset from the objects written), with the extra
// dictionary entries and data encoded as given.
std::string with_xref_stream(const std::map<uint32_t, std::string>& objects,
                             const std::map<uint32_t, std::pair<uint8_t, std::pair<uint32_t, uint16_t>>>& rows,
                             uint32_t xref_num, std::string_view extra, bool flate_rows) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<uint32_t, size_t> offsets;
  for (const auto& [num, body] : objects) {
    offsets[num] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  const size_t xref_at = out.size();
  offsets[xref_num] = xref_at;
  std::string data;
  auto row = [&](uint8_t type, uint32_t f2, uint16_t f3) {
    data += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((f2 >> shift) & 0xff);
    data += static_cast<char>(f3 >> 8);
    data += static_cast<char>(f3 & 0xff);
  };
  const uint32_t size = xref_num + 1;
  for (uint32_t num = 0; num < size; ++num) {
    auto it = rows.find(num);
    if (num == xref_num || (it != rows.end() && it->second.first == 1)) {
      row(1, static_cast<uint32_t>(offsets.count(num) ? offsets[num] : 0), 0);
    } else if (it != rows.end()) {
      row(it->second.first, it->second.second.first, it->second.second.second);
    } else {
      row(0, 0, num == 0 ? 65535 : 0);
    }
  }
  if (flate_rows) data = flate(data);
  out += fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] {} /Length {} >>\nstream\n", xref_num, size, extra,
                     data.size());
  out += data;
  out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_at);
  return out;
}

std::string object_stream_contains_itself() {
  // Object stream 5 holds the page (3) and, by the index, itself; it also
  // extends itself.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  const std::string head = fmt::format("3 0 5 {} ", page.size() + 1);
  const std::string body = head + page + " 5 0 R";
  std::map<uint32_t, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string content = "0 0 1 rg 72 72 200 100 re f";
  objects[4] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content);
  objects[5] = fmt::format("<< /Type /ObjStm /N 2 /First {} /Extends 5 0 R /Length {} >>\nstream\n{}\nendstream",
                           head.size(), body.size(), body);
  return with_xref_stream(objects,
                          {{1, {1, {0, 0}}}, {2, {1, {0, 0}}}, {3, {2, {5, 0}}}, {4, {1, {0, 0}}}, {5, {2, {5, 1}}}}, 6,
                          std::string(kRoot), false);
}

std::string predictor_columns_content() {
  Pdf pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  pdf.stream(4,
             "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2147483648 /Colors 1 /BitsPerComponent 8 >>",
             flate(std::string("\x02") + "0 0 1 rg 72 72 200 100 re f"));
  return pdf.finish(kRoot);
}

std::string predictor_columns_xref() {
  std::map<uint32_t, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  const std::string content = "0 0 1 rg 72 72 200 100 re f";
  objects[4] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content);
  return with_xref_stream(
      objects, {{1, {1, {0, 0}}}, {2, {1, {0, 0}}}, {3, {1, {0, 0}}}, {4, {1, {0, 0}}}}, 5,
      fmt::format("{} /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2147483648 >>", kRoot), true);
}

}  // namespace

const std::vector<HostileFile>& hostile_files() {
  static const std::vector<HostileFile> files = {
      {"flat-tree-10000-pages", "one /Pages node with 10,000 kids", &flat_tree},
      {"kids-100000-same-page", "/Kids holds 100,000 references to one page", &one_page_many_times},
      {"long-string-and-name", "content with a 5 MB string and a 1 MB name", &long_tokens, HostileOpen::Opens,
       &long_tokens_content},
      {"flate-2gib-blanks", "a 600-byte page whose content inflates to 2 GiB of blanks", &inflates_to_blanks},
      {"image-too-wide", "an image 2,147,483,647 pixels wide", &image_too_wide},
      {"image-64-components", "an image in a DeviceN space of 64 colourants", &image_too_many_components},
      {"pattern-paints-itself", "a tiling pattern that fills with itself", &pattern_paints_itself},
      {"pages-lists-itself", "a /Pages node among its own /Kids with /Count 2147483647", &pages_lists_itself},
      {"deep-array-200000", "an array nested 200,000 deep", &deep_array},
      {"form-draws-itself", "a form XObject that draws itself", &form_draws_itself},
      {"pattern-form-cycle", "a tiling pattern that draws a form filled with the pattern", &pattern_through_form},
      {"function-contains-itself", "a stitching function among its own /Functions", &function_contains_itself},
      // The page lives only in the stream, which nothing locates.
      {"objstm-contains-itself", "an object stream that holds and extends itself", &object_stream_contains_itself,
       HostileOpen::Either},
      {"outline-points-at-itself", "an outline item that is its own parent, sibling and child",
       &outline_points_at_itself},
      {"prev-points-at-itself", "a /Prev naming its own cross-reference section", &prev_points_at_itself},
      {"image-2e9-square", "an image declaring 2,000,000,000 x 2,000,000,000 pixels", &image_huge},
      {"inline-image-without-ei", "an inline image whose EI never comes", &inline_image_without_ei, HostileOpen::Opens,
       &inline_image_content},
      {"predictor-2pow31-columns", "page content with a predictor of 2^31 columns", &predictor_columns_content},
      {"xref-predictor-2pow31-columns", "a cross-reference stream with a predictor of 2^31 columns",
       &predictor_columns_xref},
      {"unknown-encryption-version", "a standard security handler of version 9", &unknown_encryption,
       HostileOpen::Refused},
  };
  return files;
}

bool write_hostile_seeds(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path open_dir = dir / "open_fuzz";
  const fs::path content_dir = dir / "content_parse_fuzz";
  fs::create_directories(open_dir, ec);
  fs::create_directories(content_dir, ec);
  bool ok = true;
  auto write = [&](const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ok = ok && static_cast<bool>(out);
  };
  for (const HostileFile& file : hostile_files()) {
    write(open_dir / fmt::format("hostile-{}.pdf", file.name), file.build());
    if (file.content) write(content_dir / fmt::format("hostile-{}", file.name), file.content());
  }
  return ok;
}

}  // namespace quillet::testsupport
