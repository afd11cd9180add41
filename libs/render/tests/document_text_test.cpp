// Whole-document text: every page's text from threads on their own copies
// of the document, handed out in page order.

#include <gtest/gtest.h>

#include <atomic>
#include <fmt/format.h>

#include "interpreter/callbacks.hpp"
#include "pdf_fixture.hpp"
#include "render/text_service.hpp"

using namespace quillet::render;
using namespace quillet::interpreter::testing;

namespace {

const std::string kFont = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// Pages whose texts tell them apart, one of them tagged as code and one
// of them empty.
std::string numbered_pdf(int pages) {
  std::vector<std::string> contents;
  for (int p = 0; p < pages; ++p) {
    if (p == 3) {
      contents.push_back("/Code BMC BT /F1 12 Tf 20 100 Td (hidden code) Tj ET EMC");
    } else if (p == 5) {
      contents.push_back("");
    } else {
      contents.push_back(fmt::format("BT /F1 12 Tf 20 100 Td (Page number {}) Tj 0 -20 Td (second line) Tj ET", p + 1));
    }
  }
  return pages_pdf(contents, kFont);
}

TEST(DocumentText, EveryPageInOrderAsOnePageAtATime) {
  constexpr int kPages = 23;
  TextService service(shared(numbered_pdf(kPages)), RenderOptions{});
  ASSERT_TRUE(service.parsed());
  quillet::text::TextExclusions no_code;
  no_code.exclude_code = true;
  for (const auto& exclusions : {quillet::text::TextExclusions{}, no_code}) {
    std::vector<std::string> expected;
    for (uint64_t p = 0; p < kPages; ++p) {
      auto one = service.page_text_only(p, exclusions);
      ASSERT_TRUE(one) << one.error();
      expected.push_back(one->text());
    }
    EXPECT_EQ(expected[0], "Page number 1\nsecond line");
    EXPECT_EQ(expected[3], exclusions.exclude_code ? "" : "hidden code");
    for (uint64_t workers : {0u, 1u, 4u, 100u}) {
      SCOPED_TRACE(workers);
      std::vector<uint64_t> order;
      service.for_each_page_text(workers, exclusions, [&](uint64_t page, PageTextResult&& text) {
        order.push_back(page);
        EXPECT_TRUE(text) << text.error();
        if (text && page < expected.size()) {
          EXPECT_EQ(text->text(), expected[page]);
          // Same glyph boxes as the shared parse gives.
          auto one = service.page_text_only(page, exclusions);
          EXPECT_TRUE(one && one->glyphs.size() == text->glyphs.size());
          for (size_t g = 0; one && g < one->glyphs.size() && g < text->glyphs.size(); ++g)
            EXPECT_EQ(one->glyphs[g].bbox, text->glyphs[g].bbox);
        }
        return true;
      });
      std::vector<uint64_t> all(kPages);
      for (uint64_t p = 0; p < kPages; ++p) all[p] = p;
      EXPECT_EQ(order, all);
      auto list = service.all_pages_text(workers, exclusions);
      ASSERT_EQ(list.size(), size_t{kPages});
      for (uint64_t p = 0; p < kPages; ++p) {
        ASSERT_TRUE(list[p]);
        EXPECT_EQ(list[p]->text(), expected[p]);
      }
    }
  }
}

TEST(DocumentText, StopsWhenTheCallerOrTheFlagSaysSo) {
  constexpr int kPages = 40;
  TextService service(shared(numbered_pdf(kPages)), RenderOptions{});
  // The caller stops after the third page: no page is handed out after it.
  std::vector<uint64_t> seen;
  service.for_each_page_text(4, {}, [&](uint64_t page, PageTextResult&&) {
    seen.push_back(page);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2}));

  // A flag set while the pass runs: the pages after it are not made, and
  // the list marks them.
  auto cancel = std::make_shared<quillet::interpreter::CancelFlag>();
  seen.clear();
  service.for_each_page_text(
      3, {},
      [&](uint64_t page, PageTextResult&&) {
        seen.push_back(page);
        if (page == 4) cancel->set();
        return true;
      },
      cancel);
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2, 3, 4}));

  auto list = service.all_pages_text(2, {}, cancel);  // set before the pass
  ASSERT_EQ(list.size(), size_t{kPages});
  for (const auto& page : list) {
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), kTextPassCancelled);
  }
}

TEST(DocumentText, UnparsableOrEmptyDocument) {
  TextService broken(shared("not a pdf at all"), RenderOptions{});
  std::atomic<int> calls{0};
  broken.for_each_page_text(4, {}, [&](uint64_t, PageTextResult&&) {
    ++calls;
    return true;
  });
  EXPECT_EQ(calls.load(), 0);
  EXPECT_TRUE(broken.all_pages_text(4, {}).empty());
}

}  // namespace
