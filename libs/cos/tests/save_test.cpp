#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <tuple>

#include "cos/document.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"

using namespace quillet;
using namespace quillet::cos;

namespace {

// A small classic file built from object bodies, with a correct table.
struct FileBuilder {
  Bytes junk;  // bytes in front of the header; offsets then count from the header
  Bytes version = "1.4";
  std::vector<std::tuple<uint32_t, uint16_t, Bytes>> objects;
  Bytes trailer = "/Root 1 0 R";
  bool final_eol = true;

  Bytes build() const {
    Bytes out = junk + "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::map<uint32_t, std::pair<uint64_t, uint16_t>> offsets;
    uint32_t max = 0;
    for (const auto& [num, gen, body] : objects) {
      offsets[num] = {out.size() - junk.size(), gen};
      max = std::max(max, num);
      out += fmt::format("{} {} obj\n{}\nendobj\n", num, gen, body);
    }
    const uint64_t xref = out.size() - junk.size();
    out += fmt::format("xref\n0 {}\n", max + 1);
    for (uint32_t n = 0; n <= max; ++n) {
      auto it = offsets.find(n);
      if (it == offsets.end()) {
        out += fmt::format("{:010} {:05} f \n", 0, n == 0 ? 65535 : 0);
      } else {
        out += fmt::format("{:010} {:05} n \n", it->second.first, it->second.second);
      }
    }
    out += fmt::format("trailer\n<</Size {} {}>>\nstartxref\n{}\n%%EOF", max + 1, trailer, xref);
    if (final_eol) out += '\n';
    return out;
  }
};

const char* kContent = "0 0 1 rg 10 10 50 50 re f";

FileBuilder one_page_file() {
  FileBuilder f;
  f.objects = {
      {1, 0, "<</Type /Catalog /Pages 2 0 R>>"},
      {2, 0, "<</Type /Pages /Kids [3 0 R] /Count 1>>"},
      {3, 0, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R>>"},
      {4, 0, fmt::format("<</Length {}>>\nstream\n{}\nendstream", strlen(kContent), kContent)},
      {5, 0, "<</Title (A title) /Producer (hand)>>"},
      {6, 0, "(nobody refers to me)"},
  };
  f.trailer = "/Root 1 0 R /Info 5 0 R";
  return f;
}

SharedBytes shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

Document open_ok(const Bytes& bytes, std::optional<Bytes> password = std::nullopt) {
  auto doc = Document::open(shared(bytes),
                            password ? OpenCredentials::password(Bytes(*password)) : OpenCredentials::none(),
                            kFullDecodeLimit);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  if (!doc) return Document();
  return std::move(*doc);
}

// The dictionary an object resolves to, or an empty one.
Dictionary dict_of(const Document& doc, const Object& o) { return doc.resolve_dictionary(o).value_or(Dictionary()); }

std::string text(const Object& o) {
  Bytes out;
  write_to(o, out);
  return out;
}

// The page's content bytes, decoded.
Bytes page_content(const Document& doc) {
  Dictionary catalog = dict_of(doc, *doc.trailer.get("Root"));
  Dictionary pages = dict_of(doc, *catalog.get("Pages"));
  Dictionary page = dict_of(doc, (*pages.get("Kids")->as_array())[0]);
  ObjectRef contents = doc.resolve(*page.get("Contents"));
  if (!contents->is_stream()) return "";
  return contents->as_stream()->decode().value_or("");
}

SaveOptions plain() { return SaveOptions{}; }
SaveOptions packed() {
  SaveOptions o;
  o.use_object_streams = true;
  return o;
}

}  // namespace

// ---- full save --------------------------------------------------------------

TEST(FullSave, NewDocumentWithATable) {
  Document doc;
  auto out = doc.save_full(plain());
  ASSERT_TRUE(out) << out.error().message();
  // The catalog comes first, then what it reaches.
  const Bytes head =
      "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<</Type /Catalog/Pages 2 0 R>>\nendobj\n"
      "2 0 obj\n<</Type /Pages/Kids []/Count 0>>\nendobj\n";
  ASSERT_EQ(out->substr(0, head.size()), head);
  const Bytes table = fmt::format(
      "xref\n0 3\n0000000000 65535 f \n{:010} 00000 n \n{:010} 00000 n \ntrailer\n<</Root 1 0 R/ID [<", 15,
      out->find("2 0 obj"));
  EXPECT_EQ(out->substr(head.size(), table.size()), table);
  EXPECT_NE(out->find(">]/Size 3>>\nstartxref\n" + std::to_string(head.size()) + "\n%%EOF\n"), Bytes::npos);
  EXPECT_TRUE(out->ends_with("%%EOF\n"));

  Document back = open_ok(*out);
  EXPECT_TRUE(back.repairs->empty());
  EXPECT_EQ(text(*back.get_object(1)), "<</Type /Catalog/Pages 2 0 R>>");
}

TEST(FullSave, NewDocumentWithObjectStreams) {
  Document doc;
  auto out = doc.save_full(packed());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(out->starts_with("%PDF-1.7\n"));  // never lowered
  EXPECT_NE(out->find("3 0 obj\n<</Type /ObjStm/N 2/First "), Bytes::npos);
  EXPECT_NE(out->find("4 0 obj\n<</Root 1 0 R/ID [<"), Bytes::npos);
  EXPECT_NE(out->find("/Type /XRef/Size 5/W [1 "), Bytes::npos);
  Document back = open_ok(*out);
  EXPECT_TRUE(back.repairs->empty());
  EXPECT_EQ(text(*back.get_object(1)), "<</Type /Catalog/Pages 2 0 R>>");
  EXPECT_EQ(text(*back.get_object(2)), "<</Type /Pages/Kids []/Count 0>>");
  auto e = back.xref->entry(2, *back.file);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, XrefEntry::compressed(3, 1));
}

TEST(FullSave, HeaderVersionAndRoundTrip) {
  const Bytes file = one_page_file().build();
  Document doc = open_ok(file);
  auto plain_out = doc.save_full(plain());
  auto packed_out = doc.save_full(packed());
  ASSERT_TRUE(plain_out && packed_out);
  EXPECT_TRUE(plain_out->starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(packed_out->starts_with("%PDF-1.5\n"));
  for (const Bytes* out : {&*plain_out, &*packed_out}) {
    Document back = open_ok(*out);
    EXPECT_EQ(page_content(back), kContent);
    // Nothing reaches object 6: it is not written.
    EXPECT_EQ(out->find("nobody refers to me"), Bytes::npos);
    EXPECT_EQ(dict_of(back, *back.trailer.get("Info")).get("Title")->as_string()->bytes, "A title");
  }
  // The original's ID was missing: each save makes its own.
  Document a = open_ok(*plain_out), b = open_ok(*packed_out);
  EXPECT_NE(text(*a.trailer.get("ID")), text(*b.trailer.get("ID")));
}

TEST(FullSave, MissingReferencesTrailerEntriesAndGenerations) {
  FileBuilder f;
  f.objects = {
      {1, 0, "<</Type /Catalog /Pages 2 0 R /Missing 40 0 R /Twice [7 0 R 7 1 R]>>"},
      {2, 0, "<</Type /Pages /Kids [] /Count 0>>"},
      {7, 1, "(seventh)"},
      {8, 0, "<</Custom true>>"},
  };
  f.trailer = "/Root 1 0 R /MyKey [8 0 R] /XRefStm 999 /Prev 3";
  Document doc = open_ok(f.build());
  auto out = doc.save_full(plain());
  ASSERT_TRUE(out);
  // A reference to a missing object becomes null; 7 0 R and 7 1 R are two ids
  // and both read object 7, so it is written twice.
  // The trailer's own references come before what the catalog reaches.
  EXPECT_NE(out->find("1 0 obj\n<</Type /Catalog/Pages 3 0 R/Missing null/Twice [4 0 R 5 0 R]>>"), Bytes::npos);
  EXPECT_NE(out->find("4 0 obj\n(seventh)\nendobj\n5 0 obj\n(seventh)\nendobj\n"), Bytes::npos);
  // Custom keys carry over renumbered; section keys never do.
  EXPECT_NE(out->find("trailer\n<</Root 1 0 R/MyKey [2 0 R]/ID [<"), Bytes::npos) << *out;
  EXPECT_NE(out->find(">]/Size 6>>\n"), Bytes::npos) << *out;
  EXPECT_EQ(out->find("XRefStm"), Bytes::npos);
  EXPECT_EQ(out->find("/Prev"), Bytes::npos);
  Document back = open_ok(*out);
  EXPECT_EQ(text(*back.get_object(2)), "<</Custom true>>");
}

TEST(FullSave, ObjectStreamsHoldAtMostAHundredObjects) {
  Document doc;
  Array kids;
  for (int i = 0; i < 150; ++i) kids.push_back(Object::reference(doc.add_object(Object::integer(i)), 0));
  Dictionary catalog = *doc.get_object(2)->as_dict();
  catalog.insert("Numbers", Object(std::move(kids)));
  doc.set_object(2, 0, Object(std::move(catalog)));
  auto out = doc.save_full(packed());
  ASSERT_TRUE(out);
  // 152 objects: two streams, numbers 153 and 154, then the xref stream 155.
  EXPECT_NE(out->find("153 0 obj\n<</Type /ObjStm/N 100/First"), Bytes::npos);
  EXPECT_NE(out->find("154 0 obj\n<</Type /ObjStm/N 52/First"), Bytes::npos);
  EXPECT_NE(out->find("155 0 obj\n"), Bytes::npos);
  Document back = open_ok(*out);
  EXPECT_EQ(*back.get_object(152), Object::integer(149));
  EXPECT_EQ(*back.xref->entry(152, *back.file), XrefEntry::compressed(154, 51));
}

TEST(FullSave, LeavesTheDocumentUnchanged) {
  Document doc = open_ok(one_page_file().build());
  doc.set_object(6, 0, Object::string("changed"));
  const DocumentState before = doc.state();
  const uint32_t next = doc.next_number;
  SaveOptions o = packed();
  o.mod_date = "D:20250102030405Z";
  ASSERT_TRUE(doc.save_full(o));
  ASSERT_TRUE(doc.save(o));
  EXPECT_TRUE(before.is_current(doc));
  EXPECT_EQ(doc.next_number, next);
  EXPECT_FALSE(dict_of(doc, *doc.trailer.get("Info")).contains("ModDate"));
}

TEST(FullSave, ReadOnlyDocumentsCannotBeSaved) {
  auto doc = Document::open(shared(one_page_file().build()), OpenCredentials::none(), 256u << 20);
  ASSERT_TRUE(doc);
  for (auto r : {doc->save(plain()), doc->save_full(plain())}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "this document was opened read-only with a decode limit and cannot be saved");
  }
}

TEST(FullSave, LoadForSavingRefusesAChangedKind) {
  Document doc;
  DocumentSnapshot snap = doc.snapshot();
  auto wrong_kind = Document::load_for_saving(snap, 1, true);
  ASSERT_FALSE(wrong_kind);
  EXPECT_EQ(wrong_kind.error().message(),
            "syntax error at byte 0: object 1 read differently while saving; nothing was written");
  auto missing = Document::load_for_saving(snap, 77, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Syntax);
  EXPECT_TRUE(Document::load_for_saving(snap, 2, false));
}

TEST(ModDate, IndirectNewAndDirectInfo) {
  SaveOptions o;
  o.mod_date = "D:20240101000000Z";
  // Info by reference: the object is replaced with ModDate appended.
  Document a = open_ok(one_page_file().build());
  a.apply_mod_date(o);
  EXPECT_EQ(text(*a.get_object(5)), "<</Title (A title)/Producer (hand)/ModDate (D:20240101000000Z)>>");
  // No Info: a new dictionary holding only ModDate.
  Document b;
  b.apply_mod_date(o);
  auto info = b.trailer.get_reference("Info");
  ASSERT_TRUE(info);
  EXPECT_EQ(text(*b.get_object(info->num)), "<</ModDate (D:20240101000000Z)>>");
  // A direct Info keeps its entries.
  FileBuilder f = one_page_file();
  f.trailer = "/Root 1 0 R /Info <</Author (Someone)>>";
  Document c = open_ok(f.build());
  c.apply_mod_date(o);
  info = c.trailer.get_reference("Info");
  ASSERT_TRUE(info);
  EXPECT_EQ(text(*c.get_object(info->num)), "<</Author (Someone)/ModDate (D:20240101000000Z)>>");
  // Without a date nothing happens; a direct Info survives a full save.
  Document d = open_ok(f.build());
  d.apply_mod_date(SaveOptions{});
  EXPECT_TRUE(d.changes.empty());
  auto out = d.save_full(plain());
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("/Info <</Author (Someone)>>"), Bytes::npos);
}

// ---- incremental update ------------------------------------------------------

TEST(IncrementalSave, UnchangedFileGainsAnEmptyUpdate) {
  const Bytes file = one_page_file().build();
  Document doc = open_ok(file);
  auto out = doc.save(plain());
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->starts_with(file));
  const Bytes update = out->substr(file.size());
  const uint64_t prev = doc.revisions->back().offset;
  EXPECT_TRUE(update.starts_with("xref\n0 0\ntrailer\n<</Size 7/Root 1 0 R/Info 5 0 R/ID [<")) << update;
  EXPECT_TRUE(update.ends_with(fmt::format(">]/Prev {}>>\nstartxref\n{}\n%%EOF\n", prev, file.size()))) << update;
  Document back = open_ok(*out);
  EXPECT_TRUE(back.repairs->empty());
  EXPECT_EQ(back.revisions->size(), 2u);
  EXPECT_EQ(page_content(back), kContent);
}

TEST(IncrementalSave, SeparatorOnlyWhenTheFileLacksAnEndOfLine) {
  FileBuilder f = one_page_file();
  f.final_eol = false;
  const Bytes file = f.build();
  Document doc = open_ok(file);
  auto out = doc.save(plain());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->substr(file.size(), 6), "\nxref\n");
  EXPECT_NE(out->find(fmt::format("startxref\n{}\n%%EOF\n", file.size() + 1), file.size()), Bytes::npos);
  EXPECT_TRUE(open_ok(*out).repairs->empty());
}

TEST(IncrementalSave, ChangedNewAndDeletedObjects) {
  const Bytes file = one_page_file().build();
  Document doc = open_ok(file);
  const uint32_t fresh = doc.add_object(Object::string("new"));
  Dictionary page = *doc.get_object(3)->as_dict();
  page.insert("Fresh", Object::reference(fresh, 0));
  doc.set_object(3, 0, Object(std::move(page)));
  doc.delete_object(6, 0);
  auto out = doc.save(plain());
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->starts_with(file));
  const Bytes update = out->substr(file.size());
  // Existing objects keep number and generation; the deleted one gets a free
  // row with the next generation and is not written.
  EXPECT_TRUE(
      update.starts_with("3 0 obj\n<</Type /Page/Parent 2 0 R/MediaBox [0 0 200 200]/Contents 4 0 R/Fresh 7 0 R>>"));
  EXPECT_NE(update.find("xref\n3 1\n" + fmt::format("{:010}", file.size()) + " 00000 n \n6 2\n0000000000 00001 f \n"),
            Bytes::npos)
      << update;
  EXPECT_NE(update.find("trailer\n<</Size 8/"), Bytes::npos);
  Document back = open_ok(*out);
  EXPECT_EQ(*back.get_object(fresh), Object::string("new"));
  EXPECT_TRUE(back.get_object(6)->is_null());
  EXPECT_EQ(page_content(back), kContent);
}

TEST(IncrementalSave, PruningDropsNewObjectsThatNothingReaches) {
  Document doc = open_ok(one_page_file().build());
  const uint32_t kept = doc.add_object(Object::string("kept"));
  const uint32_t via = doc.add_object(Object(Array{Object::reference(kept, 0)}));
  const uint32_t dropped = doc.add_object(Object::string("dropped"));
  Dictionary catalog = *doc.get_object(1)->as_dict();
  catalog.insert("Extra", Object::reference(via, 0));
  doc.set_object(1, 0, Object(std::move(catalog)));
  SaveOptions o;
  o.prune_unreachable = true;
  auto pruned = doc.save(o);
  auto full = doc.save(plain());
  ASSERT_TRUE(pruned && full);
  EXPECT_EQ(pruned->find("(dropped)"), Bytes::npos);
  EXPECT_NE(pruned->find(fmt::format("{} 0 obj\n(kept)", kept)), Bytes::npos);
  ASSERT_EQ(dropped, via + 1);
  EXPECT_NE(pruned->find(fmt::format("\n{} 3\n", kept)), Bytes::npos) << *pruned;
  EXPECT_NE(pruned->find(" 00000 n \n0000000000 00000 f \ntrailer\n"), Bytes::npos) << *pruned;
  EXPECT_NE(full->find("(dropped)"), Bytes::npos);
  Document back = open_ok(*pruned);
  EXPECT_EQ(text(*back.get_object(via)), fmt::format("[{} 0 R]", kept));
}

TEST(IncrementalSave, OffsetsCountFromTheHeaderLikeTheFile) {
  FileBuilder f = one_page_file();
  f.junk = "JUNKJUNKJUNK";  // 12 bytes before %PDF-
  const Bytes file = f.build();
  Document doc = open_ok(file);
  ASSERT_EQ(doc.header_offset, 12u);
  doc.set_object(6, 0, Object::string("changed"));
  auto out = doc.save(plain());
  ASSERT_TRUE(out);
  const Bytes update = out->substr(file.size());
  EXPECT_NE(update.find(fmt::format("xref\n6 1\n{:010} 00000 n \n", file.size() - 12)), Bytes::npos) << update;
  Document back = open_ok(*out);
  EXPECT_EQ(*back.get_object(6), Object::string("changed"));
}

TEST(IncrementalSave, AnyHeaderRelativeSectionMakesTheUpdateRelative) {
  // The newest section was found where its offset points (white space ahead
  // of "xref" lets a lenient read succeed), an older one only relative to the
  // header: the update follows the file's header-relative convention.
  FileBuilder f = one_page_file();
  f.junk = "JUNKJUNKJUNK";
  const Bytes file = f.build();
  Document doc = open_ok(file);
  const XrefRevision found = doc.revisions->back();
  ASSERT_TRUE(found.relative_to_header);
  doc.revisions = std::make_shared<const std::vector<XrefRevision>>(
      std::vector<XrefRevision>{found, XrefRevision{found.offset, false, false}});
  auto out = doc.save(plain());
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->ends_with(fmt::format("startxref\n{}\n%%EOF\n", file.size() - 12))) << *out;
}

TEST(IncrementalSave, AfterACrossReferenceStreamComesAStream) {
  Document made;
  auto base_bytes = made.save_full(packed());
  ASSERT_TRUE(base_bytes);
  Document doc = open_ok(*base_bytes);
  ASSERT_TRUE(doc.revisions->back().is_stream);
  auto unchanged = doc.save(plain());
  ASSERT_TRUE(unchanged);
  // Only the stream's own entry: objects 1-3 and the old xref stream 4 stay, so it is 5.
  const Bytes update = unchanged->substr(base_bytes->size());
  EXPECT_TRUE(update.starts_with("5 0 obj\n<<")) << update;
  EXPECT_NE(update.find(fmt::format("/Size 6/Prev {}/Type /XRef/W [1 ", doc.revisions->back().offset)), Bytes::npos)
      << update;
  EXPECT_NE(update.find("/Index [5 1]"), Bytes::npos) << update;

  const uint32_t fresh = doc.add_object(Object::integer(42));
  Dictionary catalog = *doc.get_object(1)->as_dict();
  catalog.insert("Answer", Object::reference(fresh, 0));
  doc.set_object(1, 0, Object(std::move(catalog)));
  auto changed = doc.save(plain());
  ASSERT_TRUE(changed);
  ASSERT_TRUE(changed->starts_with(*base_bytes));
  Document back = open_ok(*changed);
  EXPECT_TRUE(back.repairs->empty());
  EXPECT_EQ(*back.resolve(*dict_of(back, *back.trailer.get("Root")).get("Answer")), Object::integer(42));
  EXPECT_EQ(text(*back.trailer.get("ID")), text(*doc.trailer.get("ID")));  // never replaced
}

TEST(IncrementalSave, NewDocumentsAndRewritesGoFull) {
  Document doc;
  auto a = doc.save(plain());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->starts_with("%PDF-1.7\n"));
  Document opened = open_ok(one_page_file().build());
  opened.full_rewrite = true;
  auto b = opened.save(plain());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->find("nobody refers to me"), Bytes::npos);
  EXPECT_EQ(open_ok(*b).revisions->size(), 1u);
}

TEST(DocumentId, TwoNewDocumentsNeverShareAnId) {
  // The same (empty) content and the same seed must still give different
  // identifiers: the ID enters the encryption key.
  std::set<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    Document doc;
    auto out = doc.save_full(plain());
    ASSERT_TRUE(out);
    ids.insert(text(*open_ok(*out).trailer.get("ID")));
  }
  EXPECT_EQ(ids.size(), 4u);
  // A document without an ID, and its copies, get the same one each time they
  // are written unchanged: a step undone gives back the bytes written before.
  Document fresh;
  EXPECT_EQ(*fresh.save_full(plain()), *fresh.save_full(plain()));
  Document without_id = open_ok(one_page_file().build());
  ASSERT_EQ(without_id.trailer.get("ID"), nullptr);
  without_id.set_object(1, 0, *without_id.get_object(1));
  EXPECT_EQ(*without_id.save(plain()), *without_id.clone().save(plain()));
  // A file with an ID keeps it through every kind of save.
  Document with_id = open_ok(*Document().save_full(plain()));
  const std::string id = text(*with_id.trailer.get("ID"));
  EXPECT_EQ(text(*open_ok(*with_id.save(plain())).trailer.get("ID")), id);
  EXPECT_EQ(text(*open_ok(*with_id.save_full(packed())).trailer.get("ID")), id);
  // With an ID there is nothing random left: the same save gives the same bytes.
  EXPECT_EQ(*with_id.save_full(packed()), *with_id.save_full(packed()));
  EXPECT_EQ(*with_id.save(plain()), *with_id.save(plain()));
}

// ---- encryption ------------------------------------------------------------------

namespace {

crypt::NewEncryption request(crypt::EncryptionKind kind, std::string_view user, std::string_view owner,
                             int32_t permissions = 0) {
  crypt::NewEncryption r;
  for (size_t i = 0; i < r.seed.size(); ++i) r.seed[i] = static_cast<uint8_t>(i * 7 + 1);
  r.user_password = crypt::SecretBytes(user);
  r.owner_password = crypt::SecretBytes(owner);
  r.permissions = permissions;
  r.kind = kind;
  return r;
}

Error::Kind open_error(const Bytes& bytes, std::optional<Bytes> password) {
  auto doc = Document::open(shared(bytes),
                            password ? OpenCredentials::password(Bytes(*password)) : OpenCredentials::none(),
                            kFullDecodeLimit);
  return doc ? Error::Kind::NotPdf : doc.error().kind();  // NotPdf stands for "it opened"
}

}  // namespace

TEST(Encryption, EveryKindWritesItsDictionaryAndOpensWithBothPasswords) {
  struct Case {
    crypt::EncryptionKind kind;
    const char* dict_start;
    bool aes256;
  };
  const Case cases[] = {
      {crypt::EncryptionKind::Rc4_40, "<</Filter /Standard/V 1/R 2/Length 40/O <", false},
      {crypt::EncryptionKind::Rc4_128, "<</Filter /Standard/V 2/R 3/Length 128/O <", false},
      {crypt::EncryptionKind::Aes128, "<</Filter /Standard/V 4/R 4/Length 128/O <", false},
      {crypt::EncryptionKind::Aes256, "<</Filter /Standard/V 5/R 6/Length 256/O <", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Document doc = open_ok(one_page_file().build());
    ASSERT_TRUE(doc.set_encryption(request(c.kind, "user", "owner", 0x4 | 0x10)));
    ASSERT_TRUE(doc.save_encrypt_ref && doc.security_changed && doc.save_security);
    const Bytes dict = text(*doc.get_object(*doc.save_encrypt_ref));
    EXPECT_TRUE(dict.starts_with(c.dict_start)) << dict;
    EXPECT_NE(dict.find("/P -3884"), Bytes::npos) << dict;
    const bool has_cf = dict.find("/CF <</StdCF <</Type /CryptFilter/CFM /AESV") != Bytes::npos;
    EXPECT_EQ(has_cf, c.kind == crypt::EncryptionKind::Aes128 || c.aes256) << dict;
    EXPECT_EQ(dict.find("/Perms <") != Bytes::npos, c.aes256) << dict;
    // The ID was missing: a new one of two equal strings.
    const Array& id = *doc.trailer.get("ID")->as_array();
    ASSERT_EQ(id.size(), 2u);
    EXPECT_EQ(id[0], id[1]);
    EXPECT_EQ(id[0].as_string()->bytes.size(), 16u);

    for (const SaveOptions& o : {plain(), packed()}) {
      auto out = doc.save(o);
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_EQ(out->find(kContent), Bytes::npos);  // the content is encrypted
      EXPECT_EQ(out->find("A title"), Bytes::npos);
      Document as_user = open_ok(*out, "user");
      ASSERT_TRUE(as_user.security);
      EXPECT_TRUE(as_user.security->restricted);
      EXPECT_EQ(as_user.security->permissions().first & 0xF3C, 0x14);
      EXPECT_EQ(page_content(as_user), kContent);
      Document as_owner = open_ok(*out, "owner");
      ASSERT_TRUE(as_owner.security);
      EXPECT_FALSE(as_owner.security->restricted);
      EXPECT_EQ(dict_of(as_owner, *as_owner.trailer.get("Info")).get("Title")->as_string()->bytes, "A title");
      EXPECT_EQ(open_error(*out, std::nullopt), Error::Kind::PasswordRequired);
      EXPECT_EQ(open_error(*out, Bytes("")), Error::Kind::WrongPassword);
    }
  }
}

TEST(Encryption, AUserPasswordAloneIsAlsoTheOwnerPassword) {
  // Without an owner password the empty password must not give full rights.
  for (auto kind : {crypt::EncryptionKind::Rc4_40, crypt::EncryptionKind::Rc4_128, crypt::EncryptionKind::Aes128,
                    crypt::EncryptionKind::Aes256}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Document doc = open_ok(one_page_file().build());
    ASSERT_TRUE(doc.set_encryption(request(kind, "secret", "")));
    auto out = doc.save(plain());
    ASSERT_TRUE(out);
    EXPECT_EQ(open_error(*out, Bytes("")), Error::Kind::WrongPassword);
    EXPECT_EQ(open_error(*out, std::nullopt), Error::Kind::PasswordRequired);
    Document back = open_ok(*out, "secret");
    ASSERT_TRUE(back.security);
    EXPECT_FALSE(back.security->restricted);
    EXPECT_EQ(page_content(back), kContent);
  }
}

TEST(Encryption, SameDocumentAndPasswordGiveDifferentKeys) {
  // Two saves of the same new document with the same password and the same
  // (even constant) seed: different /ID, different file key.
  std::set<Bytes> keys, ids;
  for (int i = 0; i < 2; ++i) {
    Document doc;
    auto r = request(crypt::EncryptionKind::Rc4_128, "pw", "pw");
    r.seed = {};
    ASSERT_TRUE(doc.set_encryption(r));
    auto out = doc.save(plain());
    ASSERT_TRUE(out);
    Document back = open_ok(*out, "pw");
    ASSERT_TRUE(back.security);
    keys.insert(Bytes(back.security->file_key.view()));
    ids.insert(text(*back.trailer.get("ID")));
  }
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(ids.size(), 2u);
}

TEST(Encryption, ReEncryptingAndRemovingSecurity) {
  Document doc = open_ok(one_page_file().build());
  ASSERT_TRUE(doc.set_encryption(request(crypt::EncryptionKind::Aes128, "u1", "o1")));
  auto first = doc.save(plain());
  ASSERT_TRUE(first);
  Document enc = open_ok(*first, "o1");
  const std::string id = text(*enc.trailer.get("ID"));
  const ObjectId old_encrypt = *enc.trailer.get_reference("Encrypt");

  // Encrypting again: the old dictionary is deleted and the ID is kept.
  Document again = enc.clone();
  ASSERT_TRUE(again.set_encryption(request(crypt::EncryptionKind::Aes256, "u2", "o2")));
  EXPECT_EQ(again.changes.at(old_encrypt.num).kind, ObjectSlot::Kind::Deleted);
  EXPECT_EQ(again.changes.at(old_encrypt.num).generation, old_encrypt.gen + 1);
  auto second = again.save(packed());
  ASSERT_TRUE(second);
  EXPECT_EQ(open_error(*second, Bytes("o1")), Error::Kind::WrongPassword);
  Document re = open_ok(*second, "o2");
  EXPECT_EQ(text(*re.trailer.get("ID")), id);
  EXPECT_EQ(page_content(re), kContent);
  EXPECT_EQ(second->find("/V 4"), Bytes::npos);  // only the new dictionary is written

  // Removing security: a plain file with the same ID.
  Document clear = enc.clone();
  clear.remove_encryption();
  EXPECT_TRUE(clear.security_changed);
  EXPECT_FALSE(clear.trailer.contains("Encrypt"));
  auto plain_out = clear.save(plain());
  ASSERT_TRUE(plain_out);
  EXPECT_NE(plain_out->find(kContent), Bytes::npos);
  Document opened = open_ok(*plain_out);
  EXPECT_FALSE(opened.security);
  EXPECT_EQ(text(*opened.trailer.get("ID")), id);
  EXPECT_EQ(page_content(opened), kContent);
  // The document itself still reads through its handler until reopened.
  EXPECT_EQ(page_content(clear), kContent);

  // Remove, then encrypt again: the last one wins.
  clear.set_encryption(request(crypt::EncryptionKind::Rc4_40, "a", "b"));
  EXPECT_EQ(open_error(*clear.save(plain()), std::nullopt), Error::Kind::PasswordRequired);
}

TEST(Encryption, UpdatesOfEncryptedFilesUseTheFileHandler) {
  Document doc = open_ok(one_page_file().build());
  ASSERT_TRUE(doc.set_encryption(request(crypt::EncryptionKind::Rc4_128, "u", "o")));
  auto base_bytes = doc.save(plain());
  ASSERT_TRUE(base_bytes);
  Document enc = open_ok(*base_bytes, "o");
  const std::string id = text(*enc.trailer.get("ID"));
  const uint32_t secret = enc.add_object(Object::string("secret text"));
  const ObjectId root = *enc.root_id();
  Dictionary catalog = *enc.get_object(root.num)->as_dict();
  catalog.insert("Secret", Object::reference(secret, 0));
  enc.set_object(root.num, root.gen, Object(std::move(catalog)));
  auto out = enc.save(plain());
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->starts_with(*base_bytes));
  EXPECT_EQ(out->find("secret text"), Bytes::npos);
  // The encryption dictionary itself is never encrypted.
  EXPECT_EQ(out->find(fmt::format("{} 0 obj", *enc.encrypt_ref), base_bytes->size()), Bytes::npos);
  Document back = open_ok(*out, "u");
  ASSERT_TRUE(back.get_object(secret)->as_string());
  EXPECT_EQ(back.get_object(secret)->as_string()->bytes, "secret text");
  EXPECT_EQ(page_content(back), kContent);
  EXPECT_EQ(text(*back.trailer.get("ID")), id);
  // A full rewrite with the same handler also stays readable.
  auto full = enc.save_full(packed());
  ASSERT_TRUE(full);
  EXPECT_EQ(full->find("secret text"), Bytes::npos);
  Document full_back = open_ok(*full, "u");
  EXPECT_EQ(page_content(full_back), kContent);
  const Dictionary full_catalog = dict_of(full_back, *full_back.trailer.get("Root"));
  EXPECT_EQ(full_back.resolve(*full_catalog.get("Secret"))->as_string()->bytes, "secret text");
  EXPECT_EQ(text(*full_back.trailer.get("ID")), id);
}

TEST(Encryption, AnEmptyIdIsReplacedBeforeItEntersTheKey) {
  // Files with /ID [<> <>] would all share one key for the same password.
  FileBuilder f = one_page_file();
  f.trailer += " /ID [<> <>]";
  std::set<Bytes> keys;
  for (int i = 0; i < 2; ++i) {
    Document doc = open_ok(f.build());
    ASSERT_TRUE(doc.set_encryption(request(crypt::EncryptionKind::Aes128, "pw", "pw")));
    const Array& id = *doc.trailer.get("ID")->as_array();
    EXPECT_EQ(id[0].as_string()->bytes.size(), 16u);
    Document back = open_ok(*doc.save(plain()), "pw");
    ASSERT_TRUE(back.security);
    keys.insert(Bytes(back.security->file_key.view()));
    EXPECT_EQ(page_content(back), kContent);
  }
  EXPECT_EQ(keys.size(), 2u);
}

// ---- writing the document as read -------------------------------------------------

namespace {

// The file with bytes inserted after its header line: every offset of its
// table is then wrong and opening rebuilds the index from object headers.
Bytes shifted(Bytes file) {
  file.insert(file.find('\n') + 1, "%shifted by a few bytes\n");
  return file;
}

}  // namespace

TEST(WriteAsRead, KeepsNumbersAndReadsWithoutRepairs) {
  Document damaged = open_ok(shifted(one_page_file().build()));
  ASSERT_TRUE(damaged.repairs && !damaged.repairs->empty());
  // The overlay is written too: a changed, a new and a deleted object.
  damaged.set_object(5, 0, Object::string("changed", false));
  const uint32_t added = damaged.add_dictionary(Dictionary());
  damaged.delete_object(6, 0);

  auto out = damaged.write_as_read();
  ASSERT_TRUE(out) << out.error().message();
  Document copy = open_ok(*out);
  EXPECT_TRUE(!copy.repairs || copy.repairs->empty());
  EXPECT_EQ(page_content(copy), kContent);
  for (uint32_t num : {1u, 2u, 3u}) EXPECT_EQ(text(*copy.get_object(num)), text(*damaged.get_object(num))) << num;
  EXPECT_EQ(text(*copy.get_object(5)), "(changed)");
  EXPECT_TRUE(copy.get_object(added)->is_dict());
  EXPECT_TRUE(copy.get_object(6)->is_null());
  EXPECT_EQ(text(*copy.trailer.get("Root")), "1 0 R");
  EXPECT_EQ(copy.trailer.get_integer("Size"), static_cast<int64_t>(added + 1));
}

TEST(WriteAsRead, EncryptedFilesStayEncryptedWithTheirPasswords) {
  for (auto kind : {crypt::EncryptionKind::Rc4_128, crypt::EncryptionKind::Aes256}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Document doc = open_ok(one_page_file().build());
    ASSERT_TRUE(doc.set_encryption(request(kind, "user", "owner")));
    // Security changed and not yet saved: nothing to write as read.
    EXPECT_FALSE(doc.write_as_read());
    auto encrypted = doc.save(plain());
    ASSERT_TRUE(encrypted);

    Document damaged = open_ok(shifted(*encrypted), "user");
    ASSERT_TRUE(damaged.repairs && !damaged.repairs->empty());
    auto out = damaged.write_as_read();
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->find(kContent), Bytes::npos);
    EXPECT_EQ(open_error(*out, std::nullopt), Error::Kind::PasswordRequired);
    Document copy = open_ok(*out, "user");
    EXPECT_EQ(page_content(copy), kContent);
    EXPECT_EQ(text(*copy.trailer.get("ID")), text(*damaged.trailer.get("ID")));
    EXPECT_EQ(dict_of(open_ok(*out, "owner"), *copy.trailer.get("Info")).get("Title")->as_string()->bytes, "A title");
  }
}
