#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "testsupport/corpus.hpp"
#include "testsupport/hostile_files.hpp"

namespace quillet::testsupport {
namespace {

// The bytes a zlib stream inflates to, counted (and checked to be blanks)
// without keeping them; -1 when the stream is not sound.
int64_t inflated_blanks(const std::string& data) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  static char buf[1 << 20];
  static const std::string blanks(sizeof buf, ' ');
  int64_t total = 0;
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof buf - z.avail_out;
    if (std::memcmp(buf, blanks.data(), got) != 0) r = Z_DATA_ERROR;
    total += static_cast<int64_t>(got);
  }
  inflateEnd(&z);
  return r == Z_STREAM_END ? total : -1;
}

std::string inflate_all(const std::string& data) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[1 << 16];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

const HostileFile& find(std::string_view name) {
  for (const HostileFile& f : hostile_files()) {
    if (f.name == name) return f;
  }
  throw std::logic_error("no such hostile file");
}

// The bomb is what it claims: a small file whose content, through three
// Flate layers, is 2 GiB of blanks.
TEST(HostileFiles, FlateBombIsSmallAndInflatesToTwoGibibytes) {
  const std::string bytes = find("flate-2gib-blanks").build();
  EXPECT_LT(bytes.size(), 1024u);
  const size_t start = bytes.find("stream\n") + 7;
  const size_t end = bytes.find("\nendstream");
  ASSERT_LT(start, end);
  const std::string outer = bytes.substr(start, end - start);
  EXPECT_LE(outer.size(), 600u);
  const std::string middle = inflate_all(inflate_all(outer));
  ASSERT_FALSE(middle.empty());
  EXPECT_EQ(inflated_blanks(middle), int64_t{2} << 30);
}

// Every file is a PDF under a name of its own, and the seed folders hold
// exactly what the table builds.
TEST(HostileFiles, SeedsAreTheTablesFilesUnderUniqueNames) {
  TempDir dir("quillet-hostile");
  ASSERT_TRUE(write_hostile_seeds(dir.path()));
  std::set<std::string_view> names;
  size_t contents = 0;
  for (const HostileFile& f : hostile_files()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_FALSE(f.what.empty()) << f.name;
    const std::string bytes = f.build();
    EXPECT_TRUE(bytes.starts_with("%PDF-1.7")) << f.name;
    EXPECT_TRUE(bytes.ends_with("%%EOF\n")) << f.name;
    EXPECT_EQ(read_bytes(dir / "open_fuzz" / ("hostile-" + std::string(f.name) + ".pdf")), bytes) << f.name;
    if (f.content) {
      ++contents;
      EXPECT_EQ(read_bytes(dir / "content_parse_fuzz" / ("hostile-" + std::string(f.name))), f.content()) << f.name;
    }
  }
  EXPECT_GE(contents, 2u);
}

}  // namespace
}  // namespace quillet::testsupport
