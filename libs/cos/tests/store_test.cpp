#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <thread>

#include "cos/document.hpp"
#include "document_fixture.hpp"

namespace quillet::cos {
namespace {

using doc_fixture::PdfFile;

constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

Document opened(PdfFile f, std::string_view trailer = "/Root 1 0 R") {
  auto doc = doc_fixture::open(f.finish(trailer));
  EXPECT_TRUE(doc) << doc.error().message();
  return std::move(*doc);
}

// Cache tables are keyed apart, within a thread and across threads, so no
// table's collisions tell anything about another's.
TEST(DocumentStore, EveryCacheTableHasItsOwnKeys) {
  std::set<std::pair<uint64_t, uint64_t>> keys;
  for (int i = 0; i < 64; ++i) {
    KeyedNumberHash h;
    EXPECT_NE(h.key0, h.key1);
    keys.emplace(h.key0, h.key1);
  }
  std::thread([&] {
    for (int i = 0; i < 64; ++i) {
      KeyedNumberHash h;
      keys.emplace(h.key0, h.key1);
    }
  }).join();
  EXPECT_EQ(keys.size(), 128u);
}

TEST(DocumentStore, NewDocumentHasPagesCatalogAndRoot) {
  Document doc;
  EXPECT_EQ(doc.version, "1.7");
  auto pages = doc.get_object(1);
  ASSERT_TRUE(pages->is_dict());
  const auto& entries = pages->as_dict()->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "Type");
  EXPECT_EQ(entries[1].first, "Kids");
  EXPECT_EQ(entries[2].first, "Count");
  EXPECT_TRUE(doc.get_object(2)->as_dict()->get("Type")->is_name("Catalog"));
  EXPECT_EQ(doc.root_id(), (ObjectId{2, 0}));
  EXPECT_EQ(doc.trailer.len(), 1u);
  EXPECT_EQ(doc.next_number, 3u);
  EXPECT_EQ(doc.add_object(Object::integer(7)), 3u);
  EXPECT_EQ(doc.object_numbers(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(doc.decode_limit, kFullDecodeLimit);
  EXPECT_TRUE(doc.file && doc.file->empty());
}

TEST(DocumentStore, NumbersUsedByTheFileOrTheOverlayAreNeverHandedOut) {
  PdfFile f = doc_fixture::simple_file();
  f.set_row(4, 0, 3, 'f');  // free entry for 4
  Document doc = opened(std::move(f));
  doc.next_number = 1;
  const uint32_t a = doc.next_object_number();
  EXPECT_EQ(a, 5u);
  const uint32_t b = doc.next_object_number();
  EXPECT_NE(a, b);
  doc.delete_object(b + 1, 0);
  EXPECT_EQ(doc.next_object_number(), b + 2);  // deleted slots count as taken

  doc.set_object(kMax, 0, Object::integer(1));
  EXPECT_EQ(doc.next_number, kMax);
  doc.next_number = kMax;
  const uint32_t wrapped = doc.next_object_number();
  EXPECT_GE(wrapped, 1u);
  EXPECT_LT(wrapped, 10u);
  EXPECT_NE(wrapped, 4u);
}

TEST(DocumentStore, DeletingAtTheLastGenerationKeepsItAndHidesTheNumber) {
  Document doc = opened(doc_fixture::simple_file());
  ASSERT_TRUE(doc.get_object(3)->is_dict());
  doc.delete_object(3, 65535);
  EXPECT_EQ(doc.changes.at(3).kind, ObjectSlot::Kind::Deleted);
  EXPECT_EQ(doc.generation(3), 65535);
  EXPECT_TRUE(doc.get_object(3)->is_null());  // even though the cache holds the file's object
  EXPECT_EQ(doc.object_numbers(), (std::vector<uint32_t>{1, 2}));
  for (int i = 0; i < 5; ++i) EXPECT_NE(doc.next_object_number(), 3u);
  doc.set_object(3, 0, Object::integer(42));
  EXPECT_EQ(doc.get_object(3)->as_integer(), 42);
  EXPECT_EQ(doc.object_numbers(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(doc.changed_numbers(), (std::vector<uint32_t>{3}));
}

TEST(DocumentStore, ReadsResolveAndNeverFail) {
  Document doc = opened(doc_fixture::simple_file());
  EXPECT_TRUE(doc.get_object(99)->is_null());
  EXPECT_TRUE(doc.resolve(Object::reference(2, 7))->is_dict());  // generation not looked at
  EXPECT_EQ(doc.resolve(Object::integer(5))->as_integer(), 5);
  ASSERT_TRUE(doc.resolve_dictionary(Object::reference(2, 0)));
  EXPECT_FALSE(doc.resolve_dictionary(Object::reference(99, 0)));
  EXPECT_EQ(doc.generation(2), 0);
  EXPECT_EQ(doc.generation(0), 65535);
  Document other = doc.clone();
  other.trailer.insert("Root", Object::integer(1));
  EXPECT_FALSE(other.root_id());
}

TEST(DocumentStore, StateIsCurrentUntilTheOverlayOrTrailerChanges) {
  const std::string bytes = doc_fixture::simple_file().finish("/Root 1 0 R");
  Document doc = doc_fixture::open(bytes).value();
  DocumentState s = doc.state();
  doc.get_object(1);
  doc.get_object(3);
  EXPECT_TRUE(s.is_current(doc));
  doc.set_object(3, 0, Object(Dictionary(*doc.get_object(3)->as_dict())));  // equal content, new handle
  EXPECT_FALSE(s.is_current(doc));
  DocumentState after = doc.state();
  EXPECT_TRUE(after.is_current(doc));
  EXPECT_TRUE(after.is_current(doc.clone()));
  doc.trailer.insert("Extra", Object::integer(1));
  EXPECT_FALSE(after.is_current(doc));

  // A reopen of the same bytes is another document.
  Document first = doc_fixture::open(bytes).value();
  DocumentState before = first.state();
  Document again = doc_fixture::open(bytes).value();
  EXPECT_FALSE(before.is_current(again));
}

TEST(DocumentStore, ClonesShareCachesAndSnapshotsHaveTheirOwn) {
  Document doc = opened(doc_fixture::simple_file());
  Document copy = doc.clone();
  EXPECT_EQ(copy.object_cache, doc.object_cache);
  copy.add_object(Object::integer(1));
  EXPECT_TRUE(doc.changes.empty());
  DocumentSnapshot snap = doc.snapshot();
  EXPECT_NE(snap.document.object_cache, doc.object_cache);
  EXPECT_NE(snap.document.objstm_cache, doc.objstm_cache);
  EXPECT_EQ(snap.document.base, doc.base);
  EXPECT_EQ(snap.trim_mark, 0u);
  doc.set_object(1, 0, Object::integer(5));
  StoredObjectCursor cursor = doc.stored_object_cursor({1, 2});
  EXPECT_TRUE(cursor.snapshot.document.changes.empty());
  EXPECT_TRUE(Document::get_object_trimmed(cursor.snapshot, 1)->is_dict());  // as the file stores it
  EXPECT_EQ(cursor.numbers, (std::vector<uint32_t>{1, 2}));
}

TEST(DocumentStore, RepairNotesNeverReachEarlierCopies) {
  Document doc;
  Document before = doc.clone();
  doc.add_repair_note("one");
  Document middle = doc.clone();
  doc.repairs_mut().push_back("two");
  doc.repairs_mut().push_back("three");
  EXPECT_TRUE(before.repairs->empty());
  EXPECT_EQ(*middle.repairs, (std::vector<std::string>{"one"}));
  EXPECT_EQ(*doc.repairs, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(DocumentStore, StreamsFromForeignBuffersKeepOnlyTheirBytes) {
  Document doc = opened(doc_fixture::simple_file());
  auto foreign = std::make_shared<const Bytes>(Bytes(1000, 'z'));
  Object viewing(Stream(Dictionary(), StreamData::view(foreign, 10, 20)));
  Object trimmed = doc.trim_stream_buffer(viewing);
  EXPECT_EQ(trimmed.as_stream()->data.buffer->size(), 10u);
  EXPECT_EQ(trimmed.as_stream()->data.bytes(), Bytes(10, 'z'));
  Object outside(Stream(Dictionary(), StreamData::view(foreign, 990, 1010)));
  EXPECT_EQ(doc.trim_stream_buffer(outside).as_stream()->data.buffer->size(), 0u);
  Object own(Stream(Dictionary(), StreamData::view(doc.file, 0, 5)));
  EXPECT_EQ(doc.trim_stream_buffer(own).as_stream()->data.buffer, doc.file);
  const uint32_t num = doc.add_object(viewing);
  EXPECT_EQ(doc.get_object(num)->as_stream()->data.buffer->size(), 10u);
}

TEST(DocumentStore, RevisionEndsFollowEachEofMarker) {
  PdfFile f = doc_fixture::simple_file();
  std::string bytes = f.finish("/Root 1 0 R");
  bytes.back() = '\r';
  bytes += '\n';  // %%EOF CR LF
  Document doc = doc_fixture::open(bytes).value();
  ASSERT_EQ(doc.revisions->size(), 1u);
  EXPECT_EQ(doc.revision_ends(), (std::vector<uint64_t>{bytes.size()}));
  doc.revisions = std::make_shared<const std::vector<XrefRevision>>(
      std::vector<XrefRevision>{(*doc.revisions)[0], (*doc.revisions)[0]});
  EXPECT_EQ(doc.revision_ends().size(), 1u);  // the same marker counts once
  bytes.resize(bytes.size() - 2);             // ends right at %%EOF
  Document bare = doc_fixture::open(bytes).value();
  EXPECT_EQ(bare.revision_ends(), (std::vector<uint64_t>{bytes.size()}));
}

TEST(DocumentStore, IndexEntriesAreCheckedAgainstTheirObjects) {
  PdfFile f = doc_fixture::simple_file();
  f.object(4, "(four)");
  f.set_row(5, 9, 0);  // points into the middle of object 1
  Document doc = opened(std::move(f));
  EXPECT_TRUE(doc.xref_entry_matches(4));
  EXPECT_FALSE(doc.xref_entry_matches(5));
  EXPECT_TRUE(doc.xref_entry_matches(0));   // free
  EXPECT_TRUE(doc.xref_entry_matches(77));  // no entry
}

TEST(DocumentStore, ApplyDifferencesCarriesOnlyWhatChanged) {
  const std::string bytes = doc_fixture::simple_file().finish("/Root 1 0 R");
  Document receiver = doc_fixture::open(bytes).value();
  Document same = doc_fixture::open(bytes).value();
  ASSERT_TRUE(receiver.apply_differences(same));
  EXPECT_TRUE(receiver.changes.empty());
  EXPECT_EQ(receiver.trailer, same.trailer);

  Document edited = same.clone();
  edited.set_object(3, 0, Object::integer(3));
  edited.delete_object(2, 0);
  const uint32_t added = edited.add_object(Object::name("New"));
  edited.trailer.insert("Info", Object::reference(added, 0));
  Document target = doc_fixture::open(bytes).value();
  ASSERT_TRUE(target.apply_differences(edited));
  EXPECT_EQ(target.changed_numbers(), (std::vector<uint32_t>{2, 3, added}));
  EXPECT_EQ(target.changes.at(2).kind, ObjectSlot::Kind::Deleted);
  EXPECT_EQ(target.changes.at(2).generation, 1);
  EXPECT_EQ(target.get_object(3)->as_integer(), 3);
  EXPECT_TRUE(target.get_object(added)->is_name("New"));
  EXPECT_EQ(target.trailer, edited.trailer);
}

}  // namespace
}  // namespace quillet::cos
