// A new page tree for files whose tree lists no pages.

#include <gtest/gtest.h>

#include <string>

#include "cos/document.hpp"
#include "organize/pages.hpp"
#include "pages_fixture.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

// A file with objects written in the order given: each (number, body).
std::string pdf_file(const std::vector<std::pair<int, std::string>>& objects, const std::string& trailer) {
  std::string out = "%PDF-1.7\n";
  std::map<int, size_t> offsets;
  int largest = 0;
  for (const auto& [num, body] : objects) {
    offsets[num] = out.size();
    largest = std::max(largest, num);
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(largest + 1) + "\n0000000000 65535 f \n";
  for (int n = 1; n <= largest; ++n) {
    char row[32];
    if (offsets.contains(n)) {
      std::snprintf(row, sizeof row, "%010zu 00000 n \n", offsets[n]);
    } else {
      std::snprintf(row, sizeof row, "0000000000 00000 f \n");
    }
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(largest + 1) + " " + trailer + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

cos::Document open(const std::string& bytes) {
  auto doc = cos::Document::open(std::make_shared<const std::string>(bytes), cos::OpenCredentials::none(),
                                 cos::kFullDecodeLimit);
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
  return std::move(*doc);
}

TEST(RepairPageTree, ListsPageObjectsInFileOrder) {
  // Pages stored 7, 5, 6 in the file; the catalog's Pages is missing. A Pages
  // node and a page whose Type is a reference are not pages.
  cos::Document doc = open(pdf_file({{1, "<< /Type /Catalog /Pages 99 0 R >>"},
                                     {7, "<< /Type /Page /T (a) /MediaBox [0 0 10 10] >>"},
                                     {5, "<< /Type /Page /T (b) >>"},
                                     {4, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                     {8, "/Page"},
                                     {3, "<< /Type 8 0 R >>"},
                                     {6, "<< /Type /Page /T (c) >>"}},
                                    "/Root 1 0 R"));
  EXPECT_EQ(*page_count(doc), 0u);
  auto repaired = repair_page_tree(doc);
  ASSERT_TRUE(repaired) << repaired.error().message();
  EXPECT_EQ(*repaired, 3u);
  EXPECT_EQ(page_tags(doc), "a b c");
  // Once it has pages, a second call does nothing.
  const auto before = overlay(doc);
  EXPECT_EQ(*repair_page_tree(doc), 0u);
  EXPECT_EQ(overlay(doc), before);
}

TEST(RepairPageTree, NothingToDo) {
  cos::Document intact = flat_document(2);
  const auto before = overlay(intact);
  EXPECT_EQ(*repair_page_tree(intact), 0u);
  EXPECT_EQ(overlay(intact), before);

  cos::Document no_pages = open(pdf_file({{1, "<< /Type /Catalog >>"}}, "/Root 1 0 R"));
  EXPECT_EQ(*repair_page_tree(no_pages), 0u);
  EXPECT_TRUE(no_pages.changes.empty());

  cos::Document no_root;
  no_root.trailer.remove("Root");
  EXPECT_EQ(repair_page_tree(no_root).error(), Error::no_page_tree());
}

}  // namespace
}  // namespace quillet::organize
