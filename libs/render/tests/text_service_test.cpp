// The text service: page text requests on the calling thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../src/job_thread.hpp"
#include "pdf_fixture.hpp"
#include "render/text_service.hpp"

using namespace quillet::render;
using namespace quillet::interpreter::testing;

namespace {

// Under the address sanitizer MuPDF's allocation lock is held through every
// copy of a given-up job's growing glyph list, so the parse made for the next
// request waits on it: answer times are only bounded without the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kFont = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// Waits until only `idle` job threads are left. A given-up huge-token job
// runs for minutes of wall time on a machine busy with the whole suite under
// the sanitizers, and a job after it would wait for its allocation lock.
void wait_for_given_up_jobs(int idle) {
  using namespace std::chrono_literals;
  const auto end = std::chrono::steady_clock::now() + 180s;
  while (JobThread::live_threads() > idle && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
}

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

TEST(TextService, OverrunningPageIsAnsweredAtTheTimeLimit) {
  using namespace std::chrono_literals;
  const auto limit = 1s;
  const auto bytes = shared(pages_pdf({huge_token_content(), "BT /F1 12 Tf 10 10 Td (fine) Tj ET"}, kFont));
  TextService service(bytes, RenderOptions{}, limit);
  for (RenderKind kind : {RenderKind::Text, RenderKind::Pixels}) {
    RenderRequest r = text_request(0);
    r.kind = kind;
    r.scale = 1;
    const auto start = std::chrono::steady_clock::now();
    RenderResult result = service.page_text(r);
    if (!kAddressSanitizer) EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 1500ms);
    EXPECT_EQ(result.error, timeout_message(r, limit));
  }
  // The jobs given up run on; the other page answers once they are gone
  // (sanitised builds let them hold the interpreter's allocation lock).
  wait_for_given_up_jobs(0);
  RenderResult next = service.page_text(text_request(1));
  // Each overrun left its parse to the job given up.
  EXPECT_EQ(service.parses(), 3u);
  ASSERT_TRUE(next.text) << next.error.value_or("");
  EXPECT_EQ(next.text->glyphs.size(), 4u);
  EXPECT_EQ(service.page_text(text_request(0)).error, skip_message(0));

  TextService word_count(bytes, RenderOptions{}, limit);
  const auto start = std::chrono::steady_clock::now();
  auto only = word_count.page_text_only(0, {});
  if (!kAddressSanitizer) EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 1500ms);
  ASSERT_FALSE(only);
  EXPECT_EQ(only.error(), timeout_message(text_request(0), limit));
  wait_for_given_up_jobs(1);  // the first service's, waiting for work
  EXPECT_TRUE(word_count.page_text_only(1, {}));
}

}  // namespace
