#include <gtest/gtest.h>

#include "annot/edit.hpp"

namespace quillet::annot {
namespace {

TEST(RichTextParagraph, EscapesAndDropsTrailingReturns) {
  const struct {
    const char* line;
    const char* paragraph;
  } cases[] = {
      {"say \"hi\" <now>", "<p dir=\"ltr\">say &quot;hi&quot; &lt;now&gt;</p>"},
      {"a & b\r\r", "<p dir=\"ltr\">a &amp; b</p>"},
      {"&lt; it's", "<p dir=\"ltr\">&amp;lt; it's</p>"},
      {"", "<p dir=\"ltr\"></p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(rich_text_paragraph(c.line), c.paragraph) << c.line;
}

}  // namespace
}  // namespace quillet::annot
