// Opening a document and applying an edit parse our own document model once
// each: the inspection reads the session's own parse, and an edit parses only
// the bytes it wrote. Counted with cos::parse_count() on the first small
// corpus file that opens without repairs, has a page and can be protected.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cos/document.hpp"
#include "engine/session.hpp"
#include "pages/pages.hpp"
#include "session_fixture.hpp"
#include "session_state.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;

constexpr uint64_t kMaxFileBytes = 1u << 20;

struct PlainFile {
  std::string name;
  cos::SharedBytes bytes;
};

// A file our model opens unencrypted, without repairs and with a page, that
// opens as an editable session without signed fields.
std::optional<PlainFile> plain_corpus_file() {
  for (const testsupport::CorpusFile& file : testsupport::corpus_files()) {
    if (file.listed) continue;
    auto data = testsupport::read_file(file.path);
    if (!data || data->size() > kMaxFileBytes) continue;
    cos::SharedBytes bytes = shared(std::move(*data));
    auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), kEditableDecodeLimit);
    if (!doc || doc->security || (doc->repairs && !doc->repairs->empty())) continue;
    if (pages::page_list(*doc).empty()) continue;
    Session probe;
    auto id = probe.open("probe.pdf", std::nullopt, bytes, std::nullopt);
    if (!id || !probe.find(*id)->editable() || probe.find(*id)->has_signed_field()) continue;
    return PlainFile{file.name, bytes};
  }
  return std::nullopt;
}

TEST(ParseCount, OpeningAndOneEditParseOurModelOnceEach) {
  const std::optional<PlainFile> file = plain_corpus_file();
  if (!file) GTEST_SKIP() << "no unrepaired PDF with a page in " << testsupport::corpus_dir();
  SCOPED_TRACE(file->name);
  Session engine;

  const uint64_t before_open = cos::parse_count();
  auto id = engine.open("doc.pdf", std::nullopt, file->bytes, std::nullopt);
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(cos::parse_count() - before_open, 1u);

  const uint64_t before_edit = cos::parse_count();
  ASSERT_TRUE(engine.apply_action(*id, protect_action("open-me", "owner-pw")));
  EXPECT_EQ(cos::parse_count() - before_edit, 1u);
  EXPECT_TRUE(engine.find(*id)->report().encrypted);
}

}  // namespace
}  // namespace quillet::engine
