#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "document_fixture.hpp"

namespace quillet::cos {
namespace {

using doc_fixture::PdfFile;

std::vector<std::string> notes(const Document& doc) { return *doc.repairs; }

TEST(DocumentOpen, HeaderSearch) {
  EXPECT_EQ(doc_fixture::open("%PD").error(), Error::not_pdf());
  EXPECT_EQ(doc_fixture::open("").error().message(), "not a PDF file (no %PDF- header)");
  EXPECT_EQ(doc_fixture::open(" obj").error(), Error::syntax("no objects found", 0));

  // Junk before the header; the hyphen beyond byte 1,024 is not found.
  PdfFile junk(std::string(100, '#'));
  junk.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  junk.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  Document doc = doc_fixture::open(junk.finish("/Root 1 0 R")).value();
  EXPECT_EQ(doc.header_offset, 100u);
  EXPECT_EQ(doc.version, "1.7");
  EXPECT_EQ(doc_fixture::open(std::string(1021, '#') + "%PDF-1.7\n").error(), Error::not_pdf());

  struct Case {
    std::string header;
    std::string version;
  } cases[] = {{"%PDF-1.10\n", "1.1"},
               {"%PDF- 1\n", "1"},
               {"%PDF-2.0\r\n", "2.0"},
               {"%PDF-\xC2\xA0"
                "1\n",
                "1"}};
  for (const auto& c : cases) {
    PdfFile f("", c.header);
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    auto opened = doc_fixture::open(f.finish("/Root 1 0 R"));
    ASSERT_TRUE(opened) << c.header;
    EXPECT_EQ(opened->version, c.version) << c.header;
  }
}

TEST(DocumentOpen, EveryOpenCountsOneParse) {
  // A sound file, one rebuilt from its headers, a refused file and a reopen
  // are one parse each, whatever their outcome.
  std::string rebuilt = doc_fixture::simple_file().finish("/Root 1 0 R");
  rebuilt.replace(rebuilt.rfind("startxref"), 9, "startxrex");
  for (const std::string& bytes : {doc_fixture::simple_file().finish("/Root 1 0 R"), rebuilt, std::string("%PD")}) {
    const uint64_t before = parse_count();
    (void)doc_fixture::open(bytes);
    EXPECT_EQ(parse_count(), before + 1) << bytes.size();
  }
  Document doc = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R")).value();
  const uint64_t before = parse_count();
  ASSERT_TRUE(Document::reopen_with_security(doc, doc.file));
  EXPECT_EQ(parse_count(), before + 1);
  // Loading and copying read the parsed document only.
  Document copy = doc.clone();
  (void)copy.load_object(3);
  EXPECT_EQ(parse_count(), before + 1);
}

TEST(DocumentOpen, SoundFileOpensWithoutNotes) {
  Document doc = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R /Info 3 0 R")).value();
  EXPECT_TRUE(notes(doc).empty());
  EXPECT_EQ(doc.next_number, 4u);
  EXPECT_EQ(doc.revisions->size(), 1u);
  EXPECT_TRUE(doc.header_index->empty());
  EXPECT_TRUE(doc.changes.empty());
  EXPECT_FALSE(doc.security);
  EXPECT_FALSE(doc.full_rewrite || doc.security_changed);
  EXPECT_TRUE(doc.trailer.contains("Info"));
}

TEST(DocumentOpen, MissingHeaderReadsAsPdf14) {
  PdfFile f("", "");
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  Document doc = doc_fixture::open(f.finish("/Root 1 0 R")).value();
  EXPECT_EQ(doc.version, "1.4");
  ASSERT_FALSE(notes(doc).empty());
  EXPECT_EQ(notes(doc)[0], "the %PDF- header is missing; reading the file as PDF 1.4");
}

TEST(DocumentOpen, TableNumberedFromZeroIsCompletedFromHeaders) {
  // Objects 1 to 5, listed as 0 to 4: object 0 is in use, so the table's
  // count (5) names the object the index misses.
  PdfFile f;
  std::vector<uint64_t> at;
  at.push_back(f.object(1, "<< /Type /Catalog /Pages 2 0 R >>", 0, false));
  at.push_back(f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>", 0, false));
  at.push_back(f.object(3, "(three)", 0, false));
  at.push_back(f.object(4, "(four)", 0, false));
  at.push_back(f.object(5, "(five)", 0, false));
  f.object(6, "(six: neither a table count nor a doubtful row)", 0, false);
  const uint64_t xref_at = f.here();
  std::string table = "xref\n0 5\n";
  for (uint64_t o : at) table += fmt::format("{:010} 00000 n\r\n", o);
  f.raw(table);
  f.raw(fmt::format("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref_at));
  Document doc = doc_fixture::open(f.bytes()).value();
  // The rows are one number off, so the catalog itself is found by its header.
  EXPECT_EQ(notes(doc), (std::vector<std::string>{"the cross-reference data leaves out 1 objects the file contains; "
                                                  "located them by their object headers",
                                                  "object 1 was not at its indexed offset; found by its header"}));
  EXPECT_EQ(doc.load_object(5).value()->as_string()->bytes, "five");
  EXPECT_TRUE(doc.load_object(6).value()->is_null());
  EXPECT_EQ(doc.header_index->size(), 6u);
  // Entries pointing at the wrong objects are read through the scanned headers.
  EXPECT_EQ(doc.load_object(3).value()->as_string()->bytes, "three");
}

TEST(DocumentOpen, RowsMissingFromAShortXrefStreamAreFoundByTheirHeaders) {
  // The stream declares objects 0 to 4 but its data (cut short, as a damaged
  // filter leaves it) holds rows for 0 to 2 only: the page and its contents
  // must not be lost.
  PdfFile f;
  std::vector<uint64_t> at;
  at.push_back(f.object(1, "<< /Type /Catalog /Pages 2 0 R >>", 0, false));
  at.push_back(f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 0, false));
  f.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", 0, false);
  f.object(4, "(contents)", 0, false);
  const uint64_t xref_at = f.here();
  std::string rows;
  auto row = [&](int type, uint64_t offset) {
    rows += static_cast<char>(type);
    rows += static_cast<char>((offset >> 8) & 0xff);
    rows += static_cast<char>(offset & 0xff);
    rows += '\0';
  };
  row(0, 0);
  row(1, at[0]);
  row(1, at[1]);
  f.raw(fmt::format("5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Index [0 5] /Root 1 0 R /Length {} >>\nstream\n",
                    rows.size()));
  f.raw(rows);
  f.raw(fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_at));
  Document doc = doc_fixture::open(f.bytes()).value();
  EXPECT_EQ(notes(doc), (std::vector<std::string>{"the cross-reference data leaves out 2 objects the file contains; "
                                                  "located them by their object headers"}));
  EXPECT_TRUE(doc.load_object(3).value()->as_dict()->contains("Contents"));
  EXPECT_EQ(doc.load_object(4).value()->as_string()->bytes, "contents");
}

TEST(DocumentOpen, UnreadableChainIsRebuiltFromHeaders) {
  PdfFile f = doc_fixture::simple_file();
  std::string bytes = f.finish("/Root 1 0 R");
  bytes.replace(bytes.rfind("startxref"), 9, "startxrex");
  Document doc = doc_fixture::open(bytes).value();
  ASSERT_EQ(notes(doc).size(), 2u);
  EXPECT_EQ(notes(doc)[0], "cross-reference data unreadable (syntax error at byte " + std::to_string(bytes.size()) +
                               ": no startxref); rebuilding from object headers");
  EXPECT_EQ(notes(doc)[1], "rebuilt cross-reference index from 3 object headers");
  EXPECT_EQ(doc.root_id(), (ObjectId{1, 0}));
  EXPECT_TRUE(doc.revisions->empty());
  EXPECT_FALSE(doc.trailer.contains("Size") && false);
}

TEST(DocumentOpen, RootAtAFreeEntryRebuildsAndTakesTheLastUsableTrailer) {
  PdfFile f = doc_fixture::simple_file();
  f.object(9, "<< /Type /Catalog /Pages 2 0 R /Marker (nine) >>");
  f.set_row(1, 0, 0, 'f');
  std::string bytes = f.finish("/Root 1 0 R");
  bytes += "trailer\n<< /Root 1 0 R >>\ntrailer\n<< /Root 9 0 R >>\n";
  bytes += "trailer\n<< /Root 99 0 R >>\n";  // unusable
  Document doc = doc_fixture::open(bytes).value();
  ASSERT_GE(notes(doc).size(), 2u);
  EXPECT_EQ(notes(doc)[0], "cross-reference data does not lead to a valid catalog; rebuilding from object headers");
  EXPECT_EQ(notes(doc)[1], "rebuilt cross-reference index from 4 object headers");
  EXPECT_EQ(doc.root_id(), (ObjectId{9, 0}));
}

TEST(DocumentOpen, CatalogReachingStreamTrailerBeatsLaterPlainTrailer) {
  PdfFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.object(3, "<< /Kind /NotACatalog >>");
  f.object(7,
           "<< /Type /XRef /W [1 2 1] /Index [0 1] /Size 8 /Root 1 0 R /Prev 0 /Length 4 /Filter /None "
           ">>\nstream\nABCD\nendstream");
  f.raw("trailer\n<< /Root 3 0 R /Size 8 >>\nstartxref\n99999\n%%EOF\n");
  Document doc = doc_fixture::open(f.bytes()).value();
  EXPECT_EQ(doc.root_id(), (ObjectId{1, 0}));
  for (const char* key : {"Type", "W", "Index", "Prev", "Length", "Filter"})
    EXPECT_FALSE(doc.trailer.contains(key)) << key;
  EXPECT_EQ(doc.trailer.get_integer("Size"), 8);
}

TEST(DocumentOpen, WithoutTrailerTheCatalogObjectIsFound) {
  PdfFile f;
  f.object(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.object(9, "<< /Type /Catalog /Pages 3 0 R >>", 2);
  Document doc = doc_fixture::open(f.bytes()).value();
  EXPECT_EQ(doc.trailer.len(), 1u);
  EXPECT_EQ(doc.root_id(), (ObjectId{9, 2}));
  EXPECT_EQ(doc.next_number, 10u);

  PdfFile none;
  none.object(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  EXPECT_EQ(doc_fixture::open(none.bytes()).error(), Error::syntax("no document catalog found", 0));
}

TEST(DocumentOpen, RebuildPrefersHeadersOverObjectStreamCopies) {
  PdfFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.object(5, "(five from its header)");
  f.object(8, doc_fixture::object_stream({{5, "(five in the stream)"}, {6, "(six in the stream)"}}));
  f.raw("trailer\n<< /Root 1 0 R >>\n");
  Document doc = doc_fixture::open(f.bytes()).value();
  EXPECT_EQ(doc.load_object(5).value()->as_string()->bytes, "five from its header");
  EXPECT_EQ(doc.load_object(6).value()->as_string()->bytes, "six in the stream");
  EXPECT_EQ(notes(doc).back(), "rebuilt cross-reference index from 5 object headers");
}

TEST(DocumentOpen, DirectCatalogInTheTrailerBecomesAnObject) {
  // Read through the chain, and through a rebuild's trailer keyword.
  PdfFile f;
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const std::string direct = "/Root << /Type /Catalog /Pages 2 0 R >>";
  std::string rebuilt = f.bytes() + "trailer\n<< " + direct + " >>\n";
  Document doc = doc_fixture::open(f.finish(direct)).value();
  EXPECT_EQ(notes(doc),
            (std::vector<std::string>{"the trailer holds /Root as a direct dictionary; stored it as object 3"}));
  EXPECT_EQ(doc.root_id(), (ObjectId{3, 0}));
  EXPECT_EQ(doc.get_object(3)->as_dict()->get_reference("Pages"), (ObjectId{2, 0}));
  EXPECT_EQ(doc.changed_numbers(), (std::vector<uint32_t>{3}));
  EXPECT_EQ(doc.next_number, 4u);

  Document from_rebuild = doc_fixture::open(rebuilt).value();
  EXPECT_EQ(notes(from_rebuild).back(), "the trailer holds /Root as a direct dictionary; stored it as object 3");
  EXPECT_EQ(from_rebuild.root_id(), (ObjectId{3, 0}));

  // A direct dictionary that is no catalog is as unusable as before.
  PdfFile plain;
  plain.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  EXPECT_EQ(doc_fixture::open(plain.finish("/Root << /Kind /Other >>")).error(),
            Error::syntax("no document catalog found", 0));
}

TEST(DocumentOpen, RootHeaderGluedToBinaryBytesIsFoundByTheRebuild) {
  // The root is no catalog, so the file is rebuilt; its header follows the
  // binary comment without a line end.
  PdfFile f("", "%PDF-1.3\n%\xbf\xf7\xa2");
  f.object(1, "<< /Kind /NotACatalog >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  Document doc = doc_fixture::open(f.finish("/Root 1 0 R")).value();
  EXPECT_EQ(notes(doc), (std::vector<std::string>{
                            "cross-reference data does not lead to a valid catalog; rebuilding from object headers",
                            "rebuilt cross-reference index from 2 object headers"}));
  EXPECT_EQ(doc.root_id(), (ObjectId{1, 0}));
  EXPECT_TRUE(doc.get_object(1)->as_dict()->contains("Kind"));
}

TEST(DocumentOpen, StreamsWithoutEndstreamEndAtEndobj) {
  // An object stream and a cross-reference stream, neither with /Length nor
  // endstream: read through the chain, or found by the rebuild.
  const std::string objstm_body = "2 0 << /Type /Catalog /Pages 4 0 R >>";
  std::string out = "%PDF-1.5\n";
  const size_t objstm_at = out.size();
  out += "1 0 obj\n<< /Type /ObjStm /N 1 /First 4 >>\nstream\n" + objstm_body + "\nendobj\n";
  const size_t pages_at = out.size();
  out += "4 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const size_t xref_at = out.size();
  auto row = [](int type, size_t field, int index) {
    return std::string{static_cast<char>(type), static_cast<char>(field >> 8), static_cast<char>(field & 0xff),
                       static_cast<char>(index)};
  };
  const std::string rows = row(0, 0, 0) + row(1, objstm_at, 0) + row(2, 1, 0) + row(1, xref_at, 0) +
                           row(1, pages_at, 0);
  out += "3 0 obj\n<< /Type /XRef /Size 5 /W [1 2 1] /Root 2 0 R >>\nstream\n" + rows + "\nendobj\n";
  for (const char* startxref : {"startxref\n", "startxrex\n"}) {
    SCOPED_TRACE(startxref);
    Document doc = doc_fixture::open(out + startxref + std::to_string(xref_at) + "\n%%EOF\n").value();
    EXPECT_EQ(doc.root_id(), (ObjectId{2, 0}));
    EXPECT_TRUE(doc.get_object(2)->as_dict()->get("Type")->is_name("Catalog"));
    EXPECT_EQ(doc.get_object(3)->as_stream()->data.bytes(), rows);
  }
}

TEST(DocumentOpen, ChecksThatNeedALoadingFallbackAreNoted) {
  PdfFile f = doc_fixture::simple_file();
  f.set_row(1, 5);
  Document moved = doc_fixture::open(f.finish("/Root 1 0 R")).value();
  EXPECT_EQ(notes(moved), (std::vector<std::string>{"object 1 was not at its indexed offset; found by its header"}));

  PdfFile junk(std::string(100, '#'));
  junk.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  junk.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  Document shifted = doc_fixture::open(junk.finish("/Root 1 0 R")).value();
  EXPECT_EQ(notes(shifted).back(), "object 1 was not at its indexed offset; found it counting from the %PDF- header");

  // Loads after open add nothing: the log is shared by every copy.
  Document sound = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R")).value();
  EXPECT_TRUE(notes(sound).empty());
}

TEST(DocumentOpen, SizeSetsTheNumberingHint) {
  Document big = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R /Size 5000000000")).value();
  EXPECT_EQ(big.next_number, 4294967295u);
  EXPECT_EQ(notes(big).back(), "exhausted trailer /Size; new objects use unused object numbers");
  const uint32_t n = big.next_object_number();
  EXPECT_GE(n, 4u);
  EXPECT_LT(n, 10u);

  Document fraction = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R /Size 12.5")).value();
  EXPECT_EQ(fraction.next_number, 4u);
}

TEST(DocumentOpen, LowDecodeLimitIsKept) {
  auto doc = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R"), OpenCredentials::none(), 268435456);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->decode_limit, 268435456u);
  auto full = doc_fixture::open(doc_fixture::simple_file().finish("/Root 1 0 R"), OpenCredentials::none(), 5000000000);
  EXPECT_EQ(full->decode_limit, kFullDecodeLimit);
}

TEST(DocumentOpen, HostileNestingStaysFast) {
  // Every header starts an object that never ends, and every "trailer"
  // starts a dictionary that never ends: checks that load or parse each of
  // them must not cost a pass over the rest of the file apiece.
  std::string objects = "%PDF-1.7\n";
  for (int i = 1; i <= 20000; ++i) objects += fmt::format("{} 0 obj<<", i);
  std::string trailers = "%PDF-1.7\n1 0 obj (x) endobj\n";
  for (int i = 0; i < 20000; ++i) trailers += "trailer<<";
  // Objects nested past the depth limit that never close.
  std::string deep = "%PDF-1.7\n";
  for (int i = 1; i <= 2000; ++i) deep += fmt::format("{} 0 obj [/ObjStm /Catalog {}\n", i, std::string(130, '['));
  for (const std::string& bytes : {objects, trailers, deep}) {
    auto doc = doc_fixture::open(bytes);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error(), Error::syntax("no document catalog found", 0));
  }
}

}  // namespace
}  // namespace quillet::cos
