#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "document_fixture.hpp"

namespace quillet::cos {
namespace {

using doc_fixture::PdfFile;

Document opened(const std::string& bytes) {
  auto doc = doc_fixture::open(bytes);
  EXPECT_TRUE(doc) << doc.error().message();
  return std::move(*doc);
}

size_t cached_objects(const Document& doc) {
  std::lock_guard lock(doc.object_cache->mutex);
  return doc.object_cache->map.size();
}

TEST(ObjectLoading, OverlayComesFirstAndIsNeverCached) {
  Document doc = opened(doc_fixture::simple_file().finish("/Root 1 0 R"));
  ObjectRef file_object = doc.load_object(3).value();
  doc.delete_object(3, 0);
  EXPECT_TRUE(doc.load_object(3).value()->is_null());
  doc.set_object(3, 1, Object::integer(9));
  EXPECT_EQ(doc.load_object(3).value()->as_integer(), 9);
  EXPECT_EQ(doc.object_cache->map.at(3), file_object);
}

TEST(ObjectLoading, MissingAndFreeNumbersAreNull) {
  PdfFile f = doc_fixture::simple_file();
  f.set_row(4, 0, 1, 'f');
  Document doc = opened(f.finish("/Root 1 0 R"));
  EXPECT_TRUE(doc.load_object(4).value()->is_null());
  EXPECT_TRUE(doc.load_object(1000).value()->is_null());
  EXPECT_TRUE(doc.object_cache->map.contains(1000));  // cached like any object
}

TEST(ObjectLoading, OffsetsCountedFromTheHeaderAreRetried) {
  PdfFile f(std::string(100, '#'));
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.object(4, "(four)");
  Document doc = opened(f.finish("/Root 1 0 R"));
  EXPECT_EQ(doc.header_offset, 100u);
  EXPECT_EQ(doc.load_object(4).value()->as_string()->bytes, "four");
}

TEST(ObjectLoading, WrongOffsetsFallBackToTheLastHeaderOfTheNumber) {
  PdfFile f = doc_fixture::simple_file();
  f.object(4, "(first copy)", 0, false);
  f.object(5, "(five)");
  f.object(4, "(second copy)", 0, false);
  f.raw("4 0 obj\n(unterminated\n");  // a later header of 4 that does not parse
  f.set_row(4, 9);                    // the middle of object 1
  Document doc = opened(f.finish("/Root 1 0 R"));
  EXPECT_EQ(doc.load_object(4).value()->as_string()->bytes, "second copy");
  auto found = doc.find_object_header(4);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->object.as_string()->bytes, "second copy");
  EXPECT_EQ(doc.find_object_header(4)->object, found->object);  // remembered, same answer
  EXPECT_FALSE(doc.find_object_header(77));
  EXPECT_FALSE(doc.find_object_header(77));

  // An in-use entry with nothing anywhere is missing.
  PdfFile g = doc_fixture::simple_file();
  g.set_row(6, 9);
  Document missing = opened(g.finish("/Root 1 0 R"));
  auto r = missing.load_object(6);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "object 6 is missing");
  EXPECT_TRUE(missing.get_object(6)->is_null());
}

TEST(ObjectLoading, SelfReferentialLengthEndsAtEndstream) {
  PdfFile f = doc_fixture::simple_file();
  f.object(4, "<< /Length 4 0 R >>\nstream\nabcdefgh\nendstream");
  Document doc = opened(f.finish("/Root 1 0 R"));
  auto s = doc.load_object(4);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ((*s)->as_stream()->data.bytes(), "abcdefgh");
  EXPECT_EQ((*s)->as_stream()->dict.get_integer("Length"), 8);
}

TEST(ObjectLoading, LongLengthChainsStopAtTheNestingLimit) {
  // Stream k's /Length is stream k+1: resolution nests until 32 loads are in
  // progress, then the lengths stay unresolved and endstream decides.
  PdfFile f = doc_fixture::simple_file();
  constexpr uint32_t kFirst = 10, kCount = 45;
  for (uint32_t k = kFirst; k < kFirst + kCount; ++k) {
    f.object(k, fmt::format("<< /Length {} 0 R >>\nstream\ndata{}\nendstream", k + 1, k));
  }
  f.object(kFirst + kCount, "5");
  Document doc = opened(f.finish("/Root 1 0 R"));
  for (uint32_t k = kFirst; k < kFirst + kCount; ++k) {
    auto s = doc.load_object(k);
    ASSERT_TRUE(s) << k << ": " << s.error().message();
    EXPECT_EQ((*s)->as_stream()->data.bytes(), fmt::format("data{}", k));
  }
}

TEST(ObjectLoading, ObjectStreamsAndTheirHeaders) {
  PdfFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Header pairs 5 0, 7 -5, 9 10 (the second is not valid).
  const std::string header = "5 0 7 -5 9 6 ";
  const std::string body = "(five) (nine)";
  f.object(20, fmt::format("<< /Type /ObjStm /N 3 /First {} /Length {} >>\nstream\n{}{}\nendstream", header.size(),
                           header.size() + body.size(), header, body));
  f.compressed(5, 20, 0);
  f.compressed(7, 20, 1);
  f.compressed(9, 20, 0);  // points at 5's entry; 9 is found elsewhere in the stream
  f.object(21, "<< /Type /ObjStm /N 2000000 /First 4 /Length 9 >>\nstream\n3 0 (x)\nendstream");
  f.compressed(3, 21, 0);
  Document doc = opened(f.finish_stream(30, "/Root 1 0 R"));

  auto os = doc.load_object_stream(20).value();
  ASSERT_EQ(os->entries.size(), 3u);
  EXPECT_TRUE(os->entries[0].valid);
  EXPECT_FALSE(os->entries[1].valid);
  EXPECT_EQ(os->entries[2].num, 9u);
  EXPECT_EQ(os->entries[2].offset, header.size() + 6);
  EXPECT_EQ(doc.load_object(5).value()->as_string()->bytes, "five");
  EXPECT_EQ(doc.load_object(9).value()->as_string()->bytes, "nine");
  auto seven = doc.load_object(7);
  ASSERT_FALSE(seven);
  EXPECT_EQ(seven.error(), Error::missing_object(7));
  EXPECT_EQ(doc.generation(5), 0);

  auto big = doc.load_object_stream(21).value();
  EXPECT_EQ(big->entries.size(), 1u);
  EXPECT_EQ(big->reserved, 1000000u);
  EXPECT_EQ(doc.load_object(3).value()->as_string()->bytes, "x");

  EXPECT_EQ(doc.load_object_stream(1).error(), Error::missing_object(1));  // not a stream
}

TEST(ObjectLoading, ObjectStreamsInsideThemselvesEndInAnError) {
  PdfFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.compressed(5, 6, 0);
  f.compressed(6, 7, 0);  // 6 lives in 7, and 7 in 6: no header anywhere
  f.compressed(7, 6, 1);
  f.compressed(8, 8, 0);  // 8 lives in itself
  Document doc = opened(f.finish_stream(30, "/Root 1 0 R"));
  auto five = doc.load_object(5);
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().kind(), Error::Kind::MissingObject);
  EXPECT_FALSE(doc.load_object(8));
  EXPECT_TRUE(doc.get_object(8)->is_null());
}

TEST(ObjectLoading, ObjectCacheIsTrimmedPastItsLimits) {
  PdfFile f = doc_fixture::simple_file();
  for (uint32_t k = 10; k < 10 + 1100; ++k) f.object(k, fmt::format("{}", k));
  Document doc = opened(f.finish("/Root 1 0 R"));
  doc.object_cache->map.clear();
  for (uint32_t k = 10; k < 10 + 1024; ++k) ASSERT_TRUE(doc.load_object(k));
  EXPECT_EQ(cached_objects(doc), 1024u);
  ASSERT_TRUE(doc.load_object(2000));
  EXPECT_EQ(cached_objects(doc), 1u);
  EXPECT_TRUE(doc.object_cache->map.contains(2000));

  // Whole-document passes keep at most 127 objects, and missing ones read as Null.
  DocumentSnapshot snap = doc.snapshot();
  for (uint32_t k = 1; k < 10 + 1100; ++k) {
    Document::get_object_trimmed(snap, k);
    ASSERT_LE(cached_objects(snap.document), 127u);
  }
  EXPECT_TRUE(Document::get_object_trimmed(snap, 5000)->is_null());
}

TEST(ObjectLoading, DataSizesCountOnlyBytesOutsideTheFile) {
  auto file = std::make_shared<const Bytes>(Bytes(100, 'f'));
  Dictionary d({{"A", Object::string("abcd")},
                {"B", Object::name("ignored")},
                {"C", Object(Array{Object::string("xy"), Object::integer(1)})}});
  EXPECT_EQ(own_data_size(Object(d), file), 6u);
  EXPECT_EQ(own_data_size(Object(Stream(d, StreamData::view(file, 0, 50))), file), 6u);
  EXPECT_EQ(own_data_size(Object(Stream(d, Bytes(30, 'x'))), file), 36u);
  Object deep = Object::integer(1);
  for (int i = 0; i < 300; ++i) deep = Object(Array{deep});
  EXPECT_EQ(own_data_size(deep, file), std::numeric_limits<uint64_t>::max());
}

TEST(ObjectLoading, ThreadsLoadFromSharedCachesAtOnce) {
  PdfFile f = doc_fixture::simple_file();
  for (uint32_t k = 10; k < 400; ++k) {
    f.object(k, fmt::format("<< /Length {} 0 R >>\nstream\nobject {}\nendstream", 1000 + k, k));
    f.object(1000 + k, fmt::format("{}", fmt::format("object {}", k).size()));
  }
  Document doc = opened(f.finish("/Root 1 0 R"));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      Document copy = t % 2 ? doc.clone() : doc;
      for (uint32_t k = 10; k < 400; ++k) {
        uint32_t n = t % 3 ? k : 409 - k;
        auto s = copy.load_object(n);
        if (!s || !(*s)->is_stream() || (*s)->as_stream()->data.bytes() != fmt::format("object {}", n)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace quillet::cos
