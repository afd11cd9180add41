#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "xref_fixture.hpp"

using namespace quillet::cos;
using xref_fixture::Entries;
using xref_fixture::make_document;
using xref_fixture::PdfBuilder;

namespace {

using Notes = std::vector<std::string>;

std::vector<std::string> keys(const Dictionary& d) {
  std::vector<std::string> out;
  for (const auto& [k, v] : d) out.push_back(k);
  return out;
}

XrefMap entries_of(const Xref& xref, ByteView file) {
  XrefMap out;
  for (uint32_t n = 0; n <= xref.max_number(); ++n) {
    if (auto e = xref.entry(n, file)) out.emplace(n, *e);
  }
  return out;
}

// Two revisions written as tables: objects 1 and 2, then an update that
// replaces 2 and adds 3. `newest_size` is the /Size of the update's trailer.
struct TwoTables {
  PdfBuilder b;
  uint64_t o1, o2, o2b, o3, x1, x2;
  std::string bytes;

  explicit TwoTables(int newest_size = 4, std::string junk = {}) : b(std::move(junk)) {
    o1 = b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    o2 = b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    x1 = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}, {2, XrefEntry::in_use(o2, 0)}},
                 "/Size 3 /Root 1 0 R /Info 9 0 R");
    o2b = b.object(2, "<< /Type /Pages /Kids [] /Count 0 /Changed true >>");
    o3 = b.object(3, "(added)");
    x2 = b.table({{2, XrefEntry::in_use(o2b, 0)}, {3, XrefEntry::in_use(o3, 0)}},
                 fmt::format("/Size {} /Root 1 0 R /Prev {}", newest_size, x1));
    bytes = b.finish(x2);
  }

  XrefMap want() const {
    return {{0, XrefEntry::free(65535)},
            {1, XrefEntry::in_use(o1, 0)},
            {2, XrefEntry::in_use(o2b, 0)},
            {3, XrefEntry::in_use(o3, 0)}};
  }
};

}  // namespace

TEST(XrefChain, TwoTableRevisionsStayRaw) {
  TwoTables t;
  Document doc = make_document(t.bytes);
  Notes notes;
  auto chain = doc.read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_FALSE(chain->xref.is_map());
  EXPECT_EQ(chain->xref.sections().size(), 2u);
  EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{t.x1, false, false}, {t.x2, false, false}}));
  EXPECT_TRUE(chain->suspects.empty());
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(entries_of(chain->xref, t.bytes), t.want());
  EXPECT_EQ(chain->xref.in_use_numbers(t.bytes), (std::vector<uint32_t>{1, 2, 3}));
  // Only the newest trailer counts, without its link to the older one.
  EXPECT_EQ(keys(chain->trailer), (std::vector<std::string>{"Size", "Root"}));
  EXPECT_EQ(chain->trailer.get_integer("Size"), 4);
}

TEST(XrefChain, SizeThatDoesNotCoverTheObjectsGivesTheMap) {
  for (int size : {3, 0, -1}) {
    TwoTables t(size);
    Document doc = make_document(t.bytes);
    Notes notes;
    auto chain = doc.read_xref_chain(notes);
    ASSERT_TRUE(chain) << chain.error().message();
    EXPECT_TRUE(chain->xref.is_map()) << size;
    EXPECT_EQ(*chain->xref.map(), t.want()) << size;
    EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{t.x1, false, false}, {t.x2, false, false}}));
    EXPECT_TRUE(chain->suspects.empty());
    EXPECT_TRUE(notes.empty());
  }
}

TEST(XrefChain, Startxref) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t x = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}}, "/Size 2 /Root 1 0 R");
  const std::string body = b.bytes();

  struct Case {
    const char* name;
    std::string tail;
    std::string error;     // empty: the chain reads
    std::string error_at;  // the error is at its last occurrence; empty: at the end of the file
  };
  const Case cases[] = {
      {"plain", fmt::format("startxref\n{}\n%%EOF\n", x), "", ""},
      {"later of two", fmt::format("startxref\n7\n%%EOF\nstartxref\n{}\n%%EOF\n", x), "", ""},
      {"inside a comment", fmt::format("%startxref\n{}\n%%EOF\n", x), "", ""},
      {"too far from the end", fmt::format("startxref\n{}\n%%EOF\n{}", x, std::string(5000, ' ')), "no startxref", ""},
      {"none", "%%EOF\n", "no startxref", ""},
      {"negative", "startxref\n-5\n%%EOF\n", "bad startxref value", "startxref"},
      {"real", "startxref\n12.0\n%%EOF\n", "bad startxref value", "startxref"},
      {"missing value", "startxref", "bad startxref value", "startxref"},
  };
  for (const Case& c : cases) {
    std::string file = body + c.tail;
    Notes notes;
    auto chain = make_document(file).read_xref_chain(notes);
    if (c.error.empty()) {
      ASSERT_TRUE(chain) << c.name << ": " << chain.error().message();
      EXPECT_EQ(chain->revisions.at(0).offset, x) << c.name;
      continue;
    }
    ASSERT_FALSE(chain) << c.name;
    EXPECT_EQ(chain.error().text(), c.error) << c.name;
    uint64_t at = c.error_at.empty() ? file.size() : file.rfind(c.error_at);
    EXPECT_EQ(chain.error().offset(), at) << c.name;
    EXPECT_TRUE(notes.empty()) << c.name;
  }
  Notes notes;
  auto tiny = make_document("startxre").read_xref_chain(notes);
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error(), Error::syntax("no startxref", 8));
}

TEST(XrefChain, PrevLoopStopsTheChain) {
  for (int size : {2, 1}) {  // the raw result, then the map
    PdfBuilder b;
    uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
    uint64_t x = b.here();
    b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}}, fmt::format("/Size {} /Prev {}", size, x));
    std::string file = b.finish(x);
    Notes notes;
    auto chain = make_document(file).read_xref_chain(notes);
    ASSERT_TRUE(chain) << chain.error().message();
    EXPECT_EQ(chain->xref.is_map(), size == 1);
    EXPECT_EQ(chain->revisions.size(), 1u);
    EXPECT_EQ(chain->xref.entry(1, file), XrefEntry::in_use(o1, 0));
    // An abandoned raw pass leaves no notes of its own.
    EXPECT_EQ(notes, Notes{fmt::format("cross-reference chain loops at offset {}; stopped", x)});
  }
}

TEST(XrefChain, TenThousandSectionOffsetsAtMost) {
  PdfBuilder b;
  uint64_t prev = b.table({{0, XrefEntry::free(65535)}}, "/Size 1");
  for (size_t i = 1; i <= kMaxXrefChainOffsets; ++i) prev = b.table({}, fmt::format("/Size 1 /Prev {}", prev));
  std::string file = b.finish(prev);
  Notes notes;
  auto chain = make_document(file).read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_FALSE(chain->xref.is_map());
  EXPECT_EQ(chain->revisions.size(), kMaxXrefChainOffsets);
  ASSERT_EQ(notes.size(), 1u);
  // The oldest section is the 10,001st offset and stays unread.
  EXPECT_EQ(notes[0], "cross-reference chain loops at offset 9; stopped");
  EXPECT_FALSE(chain->xref.entry(0, file));
}

TEST(XrefChain, OffsetsCountedFromTheHeader) {
  TwoTables t(4, std::string(100, '@'));
  Document doc = make_document(t.bytes, 100);
  Notes notes;
  auto chain = doc.read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_FALSE(chain->xref.is_map());
  EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{t.x1, false, true}, {t.x2, false, true}}));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], fmt::format("xref at {} unreadable ({}); retrying relative to the header", t.x2,
                                  doc.scan_xref_section(t.x2).error().message()));
  EXPECT_EQ(notes[1], fmt::format("xref at {} unreadable ({}); retrying relative to the header", t.x1,
                                  doc.scan_xref_section(t.x1).error().message()));
  // The entries keep the offsets the file gives.
  EXPECT_EQ(entries_of(chain->xref, t.bytes), t.want());

  // The materialised pass retries the same way.
  TwoTables small(3, std::string(100, '@'));
  Notes map_notes;
  auto map_chain = make_document(small.bytes, 100).read_xref_chain(map_notes);
  ASSERT_TRUE(map_chain) << map_chain.error().message();
  EXPECT_TRUE(map_chain->xref.is_map());
  EXPECT_EQ(*map_chain->xref.map(), small.want());
  EXPECT_EQ(map_chain->revisions, (std::vector<XrefRevision>{{small.x1, false, true}, {small.x2, false, true}}));
  EXPECT_EQ(map_notes.size(), 2u);
}

TEST(XrefChain, HybridStreamFillsFreeTableRows) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t h = b.stream(8, {{7, XrefEntry::compressed(5, 0)}, {9, XrefEntry::compressed(5, 1)}}, "");
  uint64_t x = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}, {7, XrefEntry::free(0)}},
                       fmt::format("/Size 10 /Root 1 0 R /XRefStm {}", h));
  std::string file = b.finish(x);
  Notes notes;
  auto chain = make_document(file).read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_FALSE(chain->xref.is_map());
  ASSERT_EQ(chain->xref.sections().size(), 1u);
  EXPECT_TRUE(chain->xref.sections()[0].hybrid.has_value());
  EXPECT_EQ(chain->xref.entry(7, file), XrefEntry::compressed(5, 0));
  EXPECT_EQ(chain->xref.entry(9, file), XrefEntry::compressed(5, 1));
  EXPECT_EQ(chain->xref.max_number(), 9u);
  EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{x, false, false}}));
  EXPECT_EQ(keys(chain->trailer), (std::vector<std::string>{"Size", "Root"}));
  EXPECT_TRUE(notes.empty());
}

TEST(XrefChain, HybridDisagreementGivesTheMapWithASuspect) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t o3 = b.object(3, "(three)");
  uint64_t h = b.stream(8, {{3, XrefEntry::in_use(o3 + 1, 0)}, {4, XrefEntry::compressed(5, 0)}}, "");
  uint64_t x = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}, {3, XrefEntry::in_use(o3, 0)}},
                       fmt::format("/Size 10 /Root 1 0 R /XRefStm {}", h));
  std::string file = b.finish(x);
  Notes notes;
  auto chain = make_document(file).read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_TRUE(chain->xref.is_map());
  EXPECT_EQ(chain->xref.entry(3, file), XrefEntry::in_use(o3, 0));
  EXPECT_EQ(chain->xref.entry(4, file), XrefEntry::compressed(5, 0));
  EXPECT_EQ(chain->suspects, (XrefSuspects{{x, 3}}));
  EXPECT_TRUE(notes.empty());
}

TEST(XrefChain, UnreadableHybridStream) {
  for (int size : {10, 1}) {  // the raw result, then the map
    PdfBuilder b;
    uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
    uint64_t x = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}},
                         fmt::format("/Size {} /Root 1 0 R /XRefStm 3", size));
    std::string file = b.finish(x);
    Document doc = make_document(file);
    Notes notes;
    auto chain = doc.read_xref_chain(notes);
    ASSERT_TRUE(chain) << chain.error().message();
    EXPECT_EQ(chain->xref.is_map(), size == 1);
    EXPECT_EQ(chain->xref.entry(1, file), XrefEntry::in_use(o1, 0));
    if (!chain->xref.is_map()) {
      EXPECT_FALSE(chain->xref.sections()[0].hybrid.has_value());
    }
    EXPECT_EQ(notes,
              Notes{fmt::format("hybrid /XRefStm at 3 unreadable: {}", doc.scan_xref_section(3).error().message())});
  }
}

TEST(XrefChain, HybridNamedAgainIsReadOnce) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t o5 = b.object(5, "(five)");
  uint64_t h = b.stream(8, {{5, XrefEntry::compressed(6, 0)}}, "");
  uint64_t x1 = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}, {5, XrefEntry::in_use(o5, 0)}},
                        fmt::format("/Size 9 /XRefStm {}", h));
  uint64_t x2 = b.table({{1, XrefEntry::in_use(o1, 0)}}, fmt::format("/Size 9 /XRefStm {} /Prev {}", h, x1));
  std::string file = b.finish(x2);
  Notes notes;
  auto chain = make_document(file).read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  // The stream fills object 5 for the newer section, which decides.
  EXPECT_TRUE(chain->xref.is_map());
  EXPECT_EQ(chain->xref.entry(5, file), XrefEntry::compressed(6, 0));
  EXPECT_EQ(chain->suspects, (XrefSuspects{{x1, 5}}));
  EXPECT_EQ(notes, Notes{fmt::format("hybrid /XRefStm at {} named again by the section at {}; read once", h, x1)});
}

TEST(XrefChain, PrevGivenAsAReference) {
  // Object 12 holds the offset of the older section.
  {
    PdfBuilder b;
    uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
    uint64_t x1 = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}}, "/Size 2");
    uint64_t o12 = b.object(12, std::to_string(x1));
    uint64_t x2 = b.table({{12, XrefEntry::in_use(o12, 0)}}, "/Size 13 /Prev 12 0 R");
    std::string file = b.finish(x2);
    Notes notes;
    auto chain = make_document(file).read_xref_chain(notes);
    ASSERT_TRUE(chain) << chain.error().message();
    EXPECT_FALSE(chain->xref.is_map());
    EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{x1, false, false}, {x2, false, false}}));
    EXPECT_EQ(chain->xref.entry(1, file), XrefEntry::in_use(o1, 0));
    EXPECT_EQ(notes,
              Notes{fmt::format("the trailer at {} gives /Prev as the reference 12 0 R; reading the offset {} it holds",
                                x2, x1)});
  }
  // Object 12 has no entry: the number itself is taken as the offset.
  {
    PdfBuilder b;
    b.raw("%a\n");
    uint64_t x1 = b.table({{0, XrefEntry::free(65535)}}, "/Size 1");
    ASSERT_EQ(x1, 12u);
    uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
    uint64_t x2 = b.table({{1, XrefEntry::in_use(o1, 0)}}, "/Size 2 /Prev 12 0 R");
    std::string file = b.finish(x2);
    Notes notes;
    auto chain = make_document(file).read_xref_chain(notes);
    ASSERT_TRUE(chain) << chain.error().message();
    EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{12, false, false}, {x2, false, false}}));
    EXPECT_EQ(chain->xref.entry(0, file), XrefEntry::free(65535));
    EXPECT_EQ(notes,
              Notes{fmt::format("the trailer at {} gives /Prev as the reference 12 0 R; reading it as offset 12", x2)});
  }
}

TEST(XrefChain, PrevThatIsNotAnOffset) {
  for (const char* prev : {"0.5", "-4", "/Name", "(12)"}) {
    TwoTables t;
    std::string file = t.bytes;
    std::string old_prev = fmt::format("/Prev {}", t.x1);
    file.replace(file.rfind(old_prev), old_prev.size(), fmt::format("/Prev {:<{}}", prev, old_prev.size() - 6));
    Notes notes;
    auto chain = make_document(file).read_xref_chain(notes);
    ASSERT_TRUE(chain) << prev << ": " << chain.error().message();
    EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{t.x2, false, false}})) << prev;
    EXPECT_EQ(chain->xref.entry(1, file), std::nullopt) << prev;
    EXPECT_EQ(chain->xref.entry(2, file), XrefEntry::in_use(t.o2b, 0)) << prev;
    EXPECT_EQ(notes, Notes{fmt::format("the trailer at {} has a /Prev that is not an offset; the sections before "
                                       "it are unreachable",
                                       t.x2)})
        << prev;
  }
}

TEST(XrefChain, UnreadableOlderSectionFailsTheChain) {
  TwoTables t;
  std::string file = t.bytes;
  std::string old_prev = fmt::format("/Prev {}", t.x1);
  file.replace(file.rfind(old_prev), old_prev.size(), fmt::format("/Prev {:<{}}", 3, old_prev.size() - 6));
  Document doc = make_document(file);
  Notes notes;
  auto chain = doc.read_xref_chain(notes);
  ASSERT_FALSE(chain);
  Error at3 = doc.scan_xref_section(3).error();
  EXPECT_EQ(chain.error(), at3);
  EXPECT_EQ(notes, Notes{fmt::format("older cross-reference section at 3 is unreadable: {}", at3.message())});

  // With junk before the header the older section is retried there, and the
  // second failure is the error.
  PdfBuilder b(std::string(10, '@'));
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t x = b.table({{1, XrefEntry::in_use(o1, 0)}}, "/Size 2 /Prev 3");
  std::string junk_file = b.finish(x);
  Document junk_doc = make_document(junk_file, 10);
  Notes junk_notes;
  auto junk_chain = junk_doc.read_xref_chain(junk_notes);
  ASSERT_FALSE(junk_chain);
  EXPECT_EQ(junk_chain.error(), junk_doc.scan_xref_section(13).error());
  ASSERT_EQ(junk_notes.size(), 2u);  // newest section retried, then the older one
  EXPECT_EQ(junk_notes[1], fmt::format("xref at 3 unreadable ({}); retrying relative to the header",
                                       junk_doc.scan_xref_section(3).error().message()));
}

TEST(XrefChain, StreamSectionsAndTheirTrailer) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t x1 = b.table({{0, XrefEntry::free(65535)}, {1, XrefEntry::in_use(o1, 0)}}, "/Size 2 /Root 1 0 R");
  uint64_t o2 = b.object(2, "(two)");
  uint64_t x2 = b.here();
  b.stream(3, {{2, XrefEntry::in_use(o2, 0)}, {3, XrefEntry::in_use(x2, 0)}},
           fmt::format("/Root 1 0 R /Prev {} /Filter [] /DecodeParms << >> /ID [(a) (b)]", x1));
  std::string file = b.finish(x2);
  Notes notes;
  auto chain = make_document(file).read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_FALSE(chain->xref.is_map());
  EXPECT_EQ(chain->revisions, (std::vector<XrefRevision>{{x1, false, false}, {x2, true, false}}));
  EXPECT_EQ(chain->xref.in_use_numbers(file), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(keys(chain->trailer), (std::vector<std::string>{"Size", "Root", "ID"}));
  EXPECT_TRUE(notes.empty());
}

TEST(XrefChain, RenumberedSubsectionIsNotedOnce) {
  PdfBuilder b;
  uint64_t o1 = b.object(1, "<< /Type /Catalog >>");
  uint64_t x = b.here();
  b.raw(fmt::format("xref\n1 2\n0000000000 65535 f\r\n{:010} 00000 n\r\ntrailer\n<< /Size 2 /Root 1 0 R >>\n", o1));
  std::string file = b.finish(x);
  Notes notes;
  auto chain = make_document(file).read_xref_chain(notes);
  ASSERT_TRUE(chain) << chain.error().message();
  EXPECT_FALSE(chain->xref.is_map());
  EXPECT_EQ(chain->xref.entry(1, file), XrefEntry::in_use(o1, 0));
  EXPECT_EQ(notes, Notes{fmt::format(
                       "xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0", x)});
}

TEST(XrefChain, RowLimitOfTheRawChain) {
  // Every table of the chain names the same stream of 20,001 rows: the raw
  // pass counts its rows once per table, the map reads it once.
  constexpr uint64_t kRows = 20'001;
  for (uint64_t tables : {kMaxRawXrefRows / kRows, kMaxRawXrefRows / kRows + 1}) {
    PdfBuilder b;
    std::string data(kRows, '\0');  // Free rows
    uint64_t h = b.object(1, fmt::format("<< /Type /XRef /W [1 0 0] /Size {} /Length {} >>\nstream\n{}\nendstream",
                                         kRows, data.size(), data));
    std::string prev;
    uint64_t x = 0;
    for (uint64_t i = 0; i < tables; ++i) {
      x = b.table({}, fmt::format("/Size {} /XRefStm {} {}", kRows, h, prev));
      prev = fmt::format("/Prev {}", x);
    }
    std::string file = b.finish(x);
    Notes notes;
    auto chain = make_document(file).read_xref_chain(notes);
    ASSERT_TRUE(chain) << chain.error().message();
    EXPECT_EQ(chain->xref.is_map(), tables * kRows > kMaxRawXrefRows) << tables;
    EXPECT_EQ(chain->revisions.size(), tables);
    EXPECT_EQ(chain->xref.entry(kRows - 1, file), XrefEntry::free(0));
    EXPECT_EQ(notes.size(), chain->xref.is_map() ? 1u : 0u);  // the map notes the stream named again
  }
}

// ---- Corpus ------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// Standard output of a program run without a shell, and whether it exited 0
// with nothing on standard error.
struct ToolRun {
  bool clean = false;
  std::string out;
};

ToolRun run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), {"timeout", "60"});
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return {};
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]), close(out_pipe[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]), close(err_pipe[1]);
  ToolRun r;
  std::string err;
  char buf[65536];
  // Standard error stays small (warnings); read it after the output.
  for (ssize_t n; spawned == 0 && (n = read(out_pipe[0], buf, sizeof buf)) > 0;)
    r.out.append(buf, static_cast<size_t>(n));
  for (ssize_t n; spawned == 0 && (n = read(err_pipe[0], buf, sizeof buf)) > 0;)
    err.append(buf, static_cast<size_t>(n));
  close(out_pipe[0]), close(err_pipe[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return {};
  r.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0 && err.empty();
  return r;
}

// Our in-use entries in the form of qpdf --show-xref.
std::set<std::string> shown_entries(const Xref& xref, ByteView file) {
  std::set<std::string> out;
  for (uint32_t n : xref.in_use_numbers(file)) {
    XrefEntry e = *xref.entry(n, file);
    out.insert(e.kind == XrefEntry::Kind::InUse
                   ? fmt::format("{}/{}: uncompressed; offset = {}", n, e.generation, e.offset)
                   : fmt::format("{}/0: compressed; stream = {}, index = {}", n, e.stream, e.index));
  }
  return out;
}

}  // namespace

// Files of the corpus read without a crash, and where qpdf reads the
// cross-reference data without a warning both list the same objects. qpdf
// also lists rows "in use at offset 0" and older generations of a number,
// which have no entry here; those are left out of the comparison. Without
// QUILLET_CORPUS_FULL=1 a spread sample of the files is taken.
TEST(XrefChainCorpus, AgreesWithQpdf) {
  const char* env = std::getenv("QUILLET_CORPUS");
  fs::path root = env && *env ? env : "../shared/corpus";
  if (!fs::is_directory(root)) GTEST_SKIP() << "corpus folder " << root << " not found; set QUILLET_CORPUS";
  const char* full_env = std::getenv("QUILLET_CORPUS_FULL");
  const bool full = full_env && std::string_view(full_env) == "1";

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".pdf" || ext == ".PDF")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  const size_t step = full ? 1 : std::max<size_t>(1, files.size() / 30);

  size_t tried = 0, read = 0, compared = 0, skipped = 0;
  for (size_t i = 0; i < files.size(); i += step) {
    ++tried;
    std::ifstream in(files[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t header = bytes.find("%PDF-");
    Document doc = make_document(bytes, header == std::string::npos ? 0 : header);
    Notes notes;
    auto chain = doc.read_xref_chain(notes);
    if (!chain) continue;
    ++read;
    ToolRun q = run_tool({"qpdf", "--password=", "--show-xref", files[i].string()});
    if (!q.clean) {
      ++skipped;
      continue;
    }
    ++compared;
    std::set<std::string> ours = shown_entries(chain->xref, *doc.file);
    std::set<std::string> listed_numbers;
    for (const auto& line : ours) listed_numbers.insert(line.substr(0, line.find('/')));
    std::set<std::string> theirs;
    std::istringstream lines(q.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with("offset = 0")) continue;
      if (line.find("uncompressed") != std::string::npos && !ours.contains(line) &&
          listed_numbers.contains(line.substr(0, line.find('/')))) {
        continue;  // an older generation of a number we list
      }
      if (line.find("compressed") != std::string::npos) theirs.insert(line);
    }
    EXPECT_EQ(ours, theirs) << files[i];
  }
  EXPECT_GT(read, tried / 2);
  fmt::print("{} of {} files tried, {} read, {} compared with qpdf, {} left to qpdf's repair\n", tried, files.size(),
             read, compared, skipped);
}
