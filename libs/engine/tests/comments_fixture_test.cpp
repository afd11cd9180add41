// Scratch: the checks over the bare fixture.
#include "comments_checks.hpp"

namespace {
using namespace comments_checks;

TEST(CommentsChecks, BareFixturePassesTheChecks) {
  const std::string bytes = fixture_pdf();
  const QpdfCheck q = qpdf_check(bytes);
  EXPECT_EQ(q.exit_code, 0) << q.output;
  auto theirs = mutool_pages(bytes, 150, kFixturePages);
  auto ours = our_pages(bytes, 150, kFixturePages);
  ASSERT_TRUE(theirs && ours);
  for (const auto& d : compare_pictures(*ours, *theirs)) ADD_FAILURE() << d.text();
  ASSERT_TRUE(have_pdfjs());
  auto json = pdfjs_annotations(bytes);
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["pages"].size(), 4u);
}
}  // namespace
