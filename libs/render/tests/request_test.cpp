// Request identity, result sizes and the service's own messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "render/request.hpp"

namespace quillet::render {
namespace {

RenderRequest page_request(float scale = 1.0f) {
  RenderRequest r;
  r.page = 2;
  r.scale = scale;
  r.key = 7;
  r.options = 1;
  return r;
}

TEST(RenderRequest, IdentityFollowsTheFieldsThatMatter) {
  RenderRequestHash hash;
  const RenderRequest a = page_request();

  RenderRequest stale = a;  // tile fields of a whole-page request are ignored
  stale.region.x = 5;
  stale.region.width = 9;
  EXPECT_EQ(a, stale);
  EXPECT_EQ(hash(a), hash(stale));

  EXPECT_NE(page_request(0.0f), page_request(-0.0f));  // bit patterns differ

  RenderRequest text = a;
  text.kind = RenderKind::Text;
  EXPECT_NE(a, text);

  RenderRequest t1 = a, t2 = a;
  t1.region = RenderRegion::tile(0, 0, 256, 256);
  t2.region = RenderRegion::tile(256, 0, 256, 256);
  EXPECT_NE(t1, t2);
  EXPECT_NE(t1, a);
  t2.region.x = 0;
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(hash(t1), hash(t2));

  for (auto change : {+[](RenderRequest& r) { r.page = 3; }, +[](RenderRequest& r) { r.key = 8; },
                      +[](RenderRequest& r) { r.options = 0; }, +[](RenderRequest& r) { r.scale = 1.5f; }}) {
    RenderRequest b = a;
    change(b);
    EXPECT_NE(a, b);
  }
  std::unordered_set<RenderRequest, RenderRequestHash> set{a, stale, text, t1, t2};
  EXPECT_EQ(set.size(), 3u);
}

TEST(RenderResult, ImageOnlyWhenSizesMatchPixels) {
  RenderResult r;
  EXPECT_FALSE(r.has_image());
  r.width = 2;
  r.height = 2;
  r.pixels.assign(3, 0);
  EXPECT_FALSE(r.has_image());
  r.pixels.assign(4, 0);
  EXPECT_TRUE(r.has_image());
}

TEST(RenderResult, EstimatedSize) {
  RenderResult empty;
  EXPECT_EQ(estimated_size(empty), sizeof(RenderResult));

  RenderResult pixels;
  pixels.pixels.reserve(100);
  EXPECT_EQ(estimated_size(pixels), sizeof(RenderResult) + 4 * pixels.pixels.capacity());

  RenderResult failed = message_result(page_request(), std::string(100, 'x'));
  EXPECT_EQ(estimated_size(failed), sizeof(RenderResult) + failed.error->capacity());

  auto text = std::make_shared<text::PageText>();
  text->glyphs.resize(2);
  text->glyphs[0].text = "a";                   // held inside the string object
  text->glyphs[1].text = std::string(40, 'b');  // on the heap
  text->lines.assign(2, 0);
  text->space_before.assign(2, 0);
  RenderResult with_text;
  with_text.text = text;
  const uint64_t expected = sizeof(RenderResult) + sizeof(text::PageText) +
                            text->glyphs.capacity() * sizeof(text::TextGlyph) + 4 * text->lines.capacity() +
                            text->space_before.capacity() + text->glyphs[1].text.capacity();
  EXPECT_EQ(estimated_size(with_text), expected);
}

// Page-sized stores are recycled: a store handed back and taken again, also
// from other threads, is whole and usable (under the address sanitizer a
// recycled block that stayed poisoned, or two owners of one block, fail here).
TEST(PixelBuffer, RecycledStoresAreWholeAndUnshared) {
  constexpr size_t kPage = 1'500'000;  // pixels: a store the recycling keeps
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    std::vector<PixelBuffer> kept(4);
    for (size_t t = 0; t < kept.size(); ++t) {
      threads.emplace_back([&kept, t] {
        for (uint32_t i = 0; i < 5; ++i) {
          PixelBuffer b;
          b.resize(kPage);
          std::fill(b.begin(), b.end(), i * 16 + static_cast<uint32_t>(t));
          if (i == 4) kept[t] = std::move(b);
        }
      });
    }
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < kept.size(); ++t) {
      ASSERT_EQ(kept[t].size(), kPage);
      EXPECT_EQ(std::count(kept[t].begin(), kept[t].end(), 64 + static_cast<uint32_t>(t)),
                static_cast<ptrdiff_t>(kPage));
    }
  }
  PixelBuffer small{1, 2, 3};  // values given are kept
  EXPECT_EQ(small, (PixelBuffer{1, 2, 3}));
}

TEST(RenderResult, ServiceMessages) {
  RenderRequest r = page_request();
  EXPECT_EQ(timeout_message(r, std::chrono::seconds(20)),
            "page 3 took longer than 20 s and was skipped; the page may be damaged or extremely complex");
  r.kind = RenderKind::Text;
  EXPECT_EQ(timeout_message(r, std::chrono::milliseconds(150)),
            "text extraction for page 3 took longer than 1 s and was skipped; the page may be damaged or extremely "
            "complex");
  EXPECT_EQ(skip_message(4), "page 5 was skipped earlier because rendering failed or took too long");
  const RenderResult m = message_result(r, "x");
  EXPECT_EQ(m.error, "x");
  EXPECT_EQ(m.request, r);
  EXPECT_TRUE(m.pixels.empty() && m.warnings.empty() && !m.text);
  EXPECT_EQ(m.width + m.height + m.elapsed_ms, 0u);
}

}  // namespace
}  // namespace quillet::render
