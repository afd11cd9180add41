// Web and e-mail addresses found in page text, and the links made from them.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <fmt/format.h>

#include "annot/links.hpp"
#include "cos/text.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot::links {
namespace {

using testing::Fixture;
using testing::written;

// The addresses found in UTF-8 text, as "start-end address" with character positions.
std::vector<std::string> found(std::string_view text) {
  std::vector<std::string> out;
  for (const WebAddressMatch& m : find_web_addresses(cos::utf8_to_code_points(text)))
    out.push_back(fmt::format("{}-{} {}", m.start, m.end, m.address));
  return out;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

TEST(FindWebAddresses, WebAddresses) {
  struct Case {
    std::string text;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"", {}},
      {"see www.example.com.", {"4-19 http://www.example.com"}},
      {"HTTPS://Example.COM/Path?q=1, next", {"0-28 HTTPS://Example.COM/Path?q=1"}},
      {"Www.x.org;", {"0-9 http://Www.x.org"}},
      {"(http://a.example/b) [www.c.org] \"www.d.org\" <www.e.org> {www.f.org} 'www.g.org'",
       {"1-19 http://a.example/b", "22-31 http://www.c.org", "34-43 http://www.d.org", "46-55 http://www.e.org",
        "58-67 http://www.f.org", "70-79 http://www.g.org"}},
      {"http://x.org! http://y.org? http://z.org:", {"0-12 http://x.org", "14-26 http://y.org", "28-40 http://z.org"}},
      // Without a full stop, or shorter than 7 bytes: not taken.
      {"http://localhost/path", {}},
      {"www.ab", {}},
      {"www.abc", {"0-7 http://www.abc"}},
      // Preceded by a letter or digit of any script: inside a word.
      {"xhttp://a.org 9www.b.org éwww.c.org", {}},
      {"_www.a.org", {"1-10 http://www.a.org"}},
      // Runs to white space or a stop character, so other letters and "@" belong to it.
      {"http://bü.de/@x\u00A0y", {"0-15 http://bü.de/@x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text), c.found) << c.text;
}

TEST(FindWebAddresses, EmailAddresses) {
  const std::string local64 = repeat('a', 64);
  const std::string label63 = repeat('b', 63);
  struct Case {
    std::string text;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"write to jo.doe+x@mail.example.org.", {"9-34 mailto:jo.doe+x@mail.example.org"}},
      {"mailto:a@b.cd", {"7-13 mailto:a@b.cd"}},
      {local64 + "@x.io", {"0-69 mailto:" + local64 + "@x.io"}},
      {"a" + local64 + "@x.io", {}},
      {"a@" + label63 + ".io", {fmt::format("0-{} mailto:a@{}.io", 2 + 63 + 3, label63)}},
      {"a@" + label63 + "b.io", {}},
      // A domain of 254 characters is refused, 253 accepted.
      {"a@" + label63 + "." + label63 + "." + label63 + "." + repeat('c', 61),
       {fmt::format("0-255 mailto:a@{0}.{0}.{0}.{1}", label63, repeat('c', 61))}},
      {"a@" + label63 + "." + label63 + "." + label63 + "." + repeat('c', 62), {}},
      {".a@b.cd a.@b.cd a..b@c.de", {}},
      {"a@b.cd_ a@b.cd@ a@b.c a@bcd a@-b.cd a@b-.cd", {}},
      // No e-mail address starts right after these, nor a shorter one inside.
      {"x..a_b@c.de x..a+b@c.de x..a%b@c.de x..a-b@c.de a@@b.cd", {}},
      {"x(a@b.cd)", {"2-8 mailto:a@b.cd"}},
      {"www@b.cd", {"0-8 mailto:www@b.cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text), c.found) << c.text;
}

TEST(CreateLinks, ChecksEverythingFirstThenWritesEachPageOnce) {
  Fixture f(2);
  const cos::ObjectId existing = f.add(1, "<< /Subtype /Text /Rect [0 0 10 10] >>");
  const LinkStyle style{{0, 0.5, 0}, 2, LinkHighlight::None, true, false, true};
  const std::vector<WebLinkRequest> requests{
      {1, {Rect{10, 10, 100, 20}, Rect{10, 30, 100, 40}}, " http://a.example/x y "},
      {0, {Rect{10, 50, 100, 60}}, "mailto:b@c.de"},
      {1, {Rect{200, 10, 300, 20}}, "http://b.example"},
  };
  auto made = create_links_from_text(f.doc, requests, style);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, 4u);
  const std::vector<LinkInfo> links = list_links(f.doc);
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0].page, 0u);
  EXPECT_EQ(links[0].target, LinkTarget::web_address("mailto:b@c.de"));
  EXPECT_EQ(f.annots(1)[0], cos::Object::reference(existing.num, 0));
  const char* expected[] = {"http://a.example/x%20y", "http://a.example/x%20y", "http://b.example"};
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(links[i].page, 1u);
    EXPECT_EQ(links[i].index, i);
    EXPECT_EQ(links[i].target, LinkTarget::web_address(expected[i - 1]));
    EXPECT_EQ(links[i].style, style);
  }
  EXPECT_EQ(links[2].rect, (Box{10, 30, 100, 40}));

  auto none = create_links_from_text(f.doc, {}, style);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

TEST(CreateLinks, AnyBadRequestWritesNothing) {
  Fixture f(1);
  const auto before = written(f.doc);
  struct Case {
    std::vector<WebLinkRequest> requests;
    std::string message;
  };
  const Case cases[] = {
      {{{0, {Rect{0, 0, 10, 10}}, "http://a.org"}, {0, {Rect{0, 0, 10, 10}, Rect{0, 0, 1, 10}}, "http://b.org"}},
       std::string(kBadAreaSize)},
      {{{0, {Rect{0, 0, 10, 10}}, "http://a.org"}, {3, {Rect{0, 0, 10, 10}}, "http://b.org"}}, "page 4 does not exist"},
      {{{0, {Rect{0, 0, 10, 10}}, " \n "}}, std::string(kEmptyAddress)},
      {{{0, {Rect{0, 0, 10, std::numeric_limits<double>::infinity()}}, "x"}}, std::string(kNotFiniteArea)},
  };
  for (const Case& c : cases) {
    auto made = create_links_from_text(f.doc, c.requests, LinkStyle{});
    ASSERT_FALSE(made) << c.message;
    EXPECT_EQ(error_text(made.error()), c.message);
    EXPECT_EQ(written(f.doc), before) << c.message;
  }
}

}  // namespace
}  // namespace quillet::annot::links
