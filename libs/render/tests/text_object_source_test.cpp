// Object sources for document inspection: our own model and MuPDF's.

#include <gtest/gtest.h>

#include "cos/document.hpp"
#include "pdf_fixture.hpp"
#include "render/inspect_source.hpp"

using namespace quillet;
using namespace quillet::render;
using namespace quillet::render::testing;

namespace {

std::string sample_pdf() {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F2 5 0 R /F3 6 0 R "
                    ">> >> >>",
                    font, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", stream("/Kind /Data", "raw bytes")});
}

std::vector<std::unique_ptr<ObjectSource>> both_sources(const std::string& pdf) {
  std::vector<std::unique_ptr<ObjectSource>> out;
  auto bytes = std::make_shared<const std::string>(pdf);
  auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  if (doc) out.push_back(own_object_source(std::make_shared<const cos::Document>(std::move(*doc))));
  out.push_back(library_object_source(bytes, ""));
  return out;
}

TEST(ObjectSource, PushChildReferences) {
  cos::Array kids = {cos::Object::reference(3, 0), cos::Object::reference(5, 0), cos::Object(cos::Dictionary{}),
                     cos::Object::reference(7, 0)};
  std::vector<PageWalkEntry> stack;
  push_child_references(stack, kids, 2);
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_EQ(stack[0].num, 7u);
  EXPECT_EQ(stack[1].num, 5u);
  EXPECT_EQ(stack[2].num, 3u);
  for (const auto& e : stack) EXPECT_EQ(e.depth, 3u);
}

TEST(ObjectSource, BothModelsReadTheSameDocument) {
  auto sources = both_sources(sample_pdf());
  ASSERT_EQ(sources.size(), 2u);
  for (const auto& src : sources) {
    ASSERT_TRUE(src);
    EXPECT_FALSE(src->is_encrypted());
    ASSERT_TRUE(src->trailer().get("Root"));
    auto page = src->object(3, 0);
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_TRUE((*page)->as_dict()->get("Type")->is_name("Page"));
    auto wrong_gen = src->object(3, 1);
    ASSERT_FALSE(wrong_gen);
    EXPECT_EQ(wrong_gen.error().kind, SourceError::Kind::NotFound);
    EXPECT_FALSE(src->object(99, 0));
    auto font = src->dictionary(5, 0);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->get("BaseFont")->is_name("Helvetica"));
    auto catalog = src->catalog();
    ASSERT_TRUE(catalog);
    auto pages = src->page_references();
    ASSERT_TRUE(pages);
    EXPECT_EQ(*pages, (std::vector<cos::ObjectId>{{3, 0}, {4, 0}}));
    auto inherited = src->page_fonts({3, 0});
    ASSERT_TRUE(inherited);
    ASSERT_EQ(inherited->size(), 1u);
    EXPECT_EQ((*inherited)[0].first, "F1");
    auto own = src->page_fonts({4, 0});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 2u);
    auto stream = src->object(7, 0);
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->as_stream());
    auto data = (*stream)->as_stream()->decode();
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "raw bytes");
    auto not_dict = src->dictionary(7, 0);
    EXPECT_TRUE(not_dict);  // a stream's dictionary counts
    auto resolved = src->resolve(cos::Object::reference(5, 0));
    ASSERT_TRUE(resolved);
    EXPECT_TRUE((*resolved)->as_dict());
  }
}

TEST(ObjectSource, EncryptEntryMarksTheDocument) {
  const std::filesystem::path path = corpus_dir() / "sample-files/005-libreoffice-writer-password/libreoffice-writer-password.pdf";
  auto bytes = read_file(path);
  if (!bytes) GTEST_SKIP() << "no corpus";
  auto shared_bytes = std::make_shared<const std::string>(*bytes);
  EXPECT_FALSE(library_object_source(shared_bytes, "wrong"));
  auto lib = library_object_source(shared_bytes, "openpassword");
  ASSERT_TRUE(lib);
  EXPECT_TRUE(lib->is_encrypted());
  auto pages = lib->page_references();
  ASSERT_TRUE(pages);
  EXPECT_FALSE(pages->empty());
}

}  // namespace
