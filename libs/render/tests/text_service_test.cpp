// The text service: page text requests on the calling thread.

#include <gtest/gtest.h>

#include "pdf_fixture.hpp"
#include "render/text_service.hpp"

using namespace quillet::render;
using namespace quillet::interpreter::testing;

namespace {

const std::string kFont = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

RenderRequest text_request(uint64_t page) {
  RenderRequest r;
  r.page = page;
  r.kind = RenderKind::Text;
  return r;
}

TEST(TextService, AnswersTextRequests) {
  TextService service(shared(pages_pdf({"BT /F1 12 Tf 20 100 Td (Page one) Tj ET",
                                        "/Code BMC BT /F1 12 Tf 20 100 Td "
                                        "(code) Tj ET EMC"},
                                       kFont)),
                      RenderOptions{});
  ASSERT_TRUE(service.parsed());
  RenderResult r = service.page_text(text_request(0));
  ASSERT_FALSE(r.error) << *r.error;
  ASSERT_TRUE(r.text);
  EXPECT_EQ(r.text->text(), "Page one");
  EXPECT_TRUE(r.pixels.empty());
  EXPECT_EQ(r.request, text_request(0));

  // A page out of range is an error, not a crash: no new parse.
  RenderResult missing = service.page_text(text_request(5));
  ASSERT_TRUE(missing.error);
  EXPECT_FALSE(missing.text);
  EXPECT_EQ(service.parses(), 1u);

  // The word count's exclusions reach the device.
  quillet::text::TextExclusions no_code;
  no_code.exclude_code = true;
  auto plain = service.page_text_only(1, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text(), "code");
  auto excluded = service.page_text_only(1, no_code);
  ASSERT_TRUE(excluded);
  EXPECT_EQ(excluded->text(), "");
  auto beyond = service.page_text_only(2, {});
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(), "the page could not be read");

  RenderRequest pixels;
  pixels.region = RenderRegion::tile(0, 0, 10, 10);
  RenderResult image = service.page_text(pixels);
  EXPECT_FALSE(image.error);
  EXPECT_EQ(service.counters().requests, 3u);
  EXPECT_EQ(service.counters().text_requests, 5u);
  EXPECT_EQ(service.counters().tile_requests, 1u);
  EXPECT_EQ(service.counters().pixel_requests, 1u);
  EXPECT_EQ(service.counters().page_requests, 1u);
}

TEST(TextService, UnparsableDocument) {
  TextService service(shared("not a pdf at all"), RenderOptions{});
  EXPECT_FALSE(service.parsed());
  RenderResult r = service.page_text(text_request(0));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(*r.error, "the document could not be parsed");
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_FALSE(r.text);
  auto only = service.page_text_only(0, {});
  ASSERT_FALSE(only);
  EXPECT_EQ(only.error(), "the document could not be parsed");
  EXPECT_EQ(service.counters().requests, 0u);
}

}  // namespace
