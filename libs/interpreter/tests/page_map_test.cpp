// The page list walked once when a document opens and given to MuPDF as its
// page map: flat trees of many pages, one page listed many times, a tree
// that contains itself, and the walk's reference limit.

#include <gtest/gtest.h>

#include <chrono>

#include "../src/mupdf_internal.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/page_list.hpp"
#include "pdf_fixture.hpp"
#include "testsupport/page_trees.hpp"

namespace quillet::interpreter {
namespace {

using testing::shared;

bool renders(const ParsedDocument& doc, uint64_t page) {
  std::vector<uint32_t> px(16 * 16);
  RasterParams params;
  params.scale = 0.1f;
  params.width = 16;
  params.height = 16;
  return render_page(doc, page, params, {}, px.data()).has_value();
}

// Every page's boxes are read, as the inspection reads them: one lookup per
// page, which must not walk the tree from its root each time.
TEST(PageMap, FlatTreeIsListedInOrderAndEveryPageIsReachable) {
  constexpr uint64_t kPages = 20'000;
  const auto start = std::chrono::steady_clock::now();
  auto list = read_page_list(shared(testsupport::flat_page_tree_pdf(kPages)), std::nullopt);
  ASSERT_TRUE(list);
  const ParsedDocument& doc = *list->document;
  ASSERT_EQ(doc.page_count(), kPages);
  for (uint64_t i = 0; i < kPages; ++i) {
    auto boxes = page_boxes(doc, i);
    ASSERT_TRUE(boxes) << "page " << i;
    ASSERT_EQ(boxes->media[2], 72) << "page " << i;
  }
  EXPECT_FALSE(page_boxes(doc, kPages));
  EXPECT_EQ(list->repairs, PageTreeRepairs{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  auto parsed = open_parsed_document(shared(testsupport::flat_page_tree_pdf(kPages)), "");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->page_count(), kPages);
  EXPECT_TRUE(renders(*parsed, kPages - 1));
}

// Each page is listed once, at its first place; the tree's /Count is not
// believed. Running and rendering use the same list.
TEST(PageMap, RepeatedReferencesAndLoopsAddNoPages) {
  struct Case {
    const char* name;
    std::string pdf;
    uint64_t pages;
    PageTreeRepairs repairs;
    double last_width;
  };
  const Case cases[] = {
      {"one page 300,000 times", testsupport::repeated_page_pdf(300'000), 1, {299'999, false, false}, 72},
      {"a tree that contains itself", testsupport::self_containing_tree_pdf(2), 2, {1, true, false}, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    auto list = read_page_list(shared(c.pdf), std::nullopt);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->document->page_count(), c.pages);
    EXPECT_EQ(list->repairs, c.repairs);
    auto boxes = page_boxes(*list->document, c.pages - 1);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->media[2], c.last_width);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    auto parsed = open_parsed_document(shared(c.pdf), "");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->page_count(), c.pages);
    EXPECT_TRUE(renders(*parsed, c.pages - 1));
    EXPECT_FALSE(renders(*parsed, c.pages));
  }
}

// The walk follows a bounded number of references; the list ends there.
TEST(PageMap, WalkStopsAtItsReferenceLimit) {
  auto parsed = open_parsed_document(shared(testsupport::flat_page_tree_pdf(5)), "");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->page_count(), 5u);
  fz_context* ctx = thread_context();
  ASSERT_TRUE(ctx);
  std::lock_guard lock(parsed->impl().lock);
  pdf_document* doc = parsed->impl().doc;
  drop_page_map(ctx, doc);
  // The Pages node and two pages are followed; the third page is not.
  const PageTreeFacts facts = load_page_map(ctx, doc, 3);
  EXPECT_TRUE(facts.mapped);
  EXPECT_TRUE(facts.truncated);
  EXPECT_EQ(facts.pages, 2u);
  EXPECT_EQ(doc->map_page_count, 2);
}

}  // namespace
}  // namespace quillet::interpreter
