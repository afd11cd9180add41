#include "engine/link_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::engine {
namespace {

using Kind = LinkRefusal::Kind;

// "open <address>" for an accepted address, else the refusal's message.
std::string outcome(std::string_view address) {
  const auto r = check_link_address(address);
  return r ? "open " + *r : r.error().message();
}

constexpr const char* kEmpty = "the address is empty";
constexpr const char* kHidden = "the address contains hidden or invisible characters";
constexpr const char* kIncomplete = "the address isn't a complete web or email address";
constexpr const char* kAttaches = "it asks your email app to attach or insert a file from your computer";
constexpr const char* kEncoded = "it contains encoded text that some email apps turn into other instructions";

TEST(LinkAddressTest, RefusalMessages) {
  EXPECT_EQ(LinkRefusal(Kind::Empty).message(), kEmpty);
  EXPECT_EQ(LinkRefusal::too_long(2049).message(), "the address is 2049 characters long");
  EXPECT_EQ(LinkRefusal(Kind::HiddenCharacters).message(), kHidden);
  EXPECT_EQ(LinkRefusal(Kind::Incomplete).message(), kIncomplete);
  EXPECT_EQ(LinkRefusal::scheme_not_allowed("javascript").message(), "it is a \u201cjavascript:\u201d address");
  EXPECT_EQ(LinkRefusal(Kind::AttachesFile).message(), kAttaches);
  EXPECT_EQ(LinkRefusal(Kind::EncodedText).message(), kEncoded);
}

TEST(LinkAddressTest, AddressesInOrderOfTheChecks) {
  const struct {
    const char* address;
    std::string expected;
  } cases[] = {
      // Trimmed at both ends (any white space), otherwise unchanged.
      {"  https://example.com/a?b#c \t\n", "open https://example.com/a?b#c"},
      {"\u3000http://example.com\u00a0", "open http://example.com"},
      {"HTTPS://Example.COM/Path", "open HTTPS://Example.COM/Path"},
      {"", kEmpty},
      {"   ", kEmpty},
      {"\u2003\t\n", kEmpty},
      // Hidden characters inside; ordinary spaces inside an e-mail address are no such thing.
      {"https://exam\u00a0ple.com", kHidden},
      {"https://example.com/\u200bx", kHidden},
      {"https://example.com/\u202ex", kHidden},
      {"https://example.com/\x7f", kHidden},
      {"https://example.com/\xc2\x85x", kHidden},
      {"https://example.com/\xff", kHidden},
      {"mailto:Jane Doe <jane@example.com>", "open mailto:Jane Doe <jane@example.com>"},
      // The scheme.
      {"example.com", kIncomplete},
      {":x", kIncomplete},
      {"1http://x.com", kIncomplete},
      {"ht_tp://x.com", kIncomplete},
      {"javascript:alert(1)", "it is a \u201cjavascript:\u201d address"},
      {"FILE:///C:/x.pdf", "it is a \u201cfile:\u201d address"},
      {"web+x.y-z:abc", "it is a \u201cweb+x.y-z:\u201d address"},
      // Web addresses need "//", an authority without spaces and a host.
      {"http:example.com", kIncomplete},
      {"http:/example.com", kIncomplete},
      {"http://exa mple.com/", kIncomplete},
      {"http://user@", kIncomplete},
      {"http://user:pw@/x", kIncomplete},
      {"http://[::1/", kIncomplete},
      {"http://:80/", kIncomplete},
      {"https://", kIncomplete},
      {"http://a b@example.com/", kIncomplete},
      // The parser decides the rest.
      {"http://example.com:99999/", kIncomplete},
      {"http://example.com:8o/", kIncomplete},
      {"http://exa%20mple.com/", kIncomplete},
      {"http://1.2.3.256/", kIncomplete},
      {"http://xn--a.com/", kIncomplete},
      {"http://user:pass@example.com:8080/p", "open http://user:pass@example.com:8080/p"},
      {"http://[2001:db8::1]:443/", "open http://[2001:db8::1]:443/"},
      {"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/",
       "open http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/"},
      // E-mail addresses.
      {"mailto:", kIncomplete},
      {"  MAILTO:  ", kIncomplete},
      {"mailto:jane@example.com", "open mailto:jane@example.com"},
      {"mailto://a b", kIncomplete},
      {"mailto:jane@example.com?attach=/etc/passwd", kAttaches},
      {"mailto:jane@example.com?subject==?utf-8?B?SGk=?=", kEncoded},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.address), c.expected) << c.address;
}

TEST(LinkAddressTest, LengthIsCountedInCharactersAfterTrimming) {
  const std::string base = "https://example.com/";
  const std::string at_limit = base + std::string(kMaxLinkAddressCharacters - base.size(), 'a');
  EXPECT_EQ(outcome("  " + at_limit + "  "), "open " + at_limit);
  EXPECT_EQ(check_link_address(at_limit + "a").error(), LinkRefusal::too_long(2049));
  // Two bytes each, still one character.
  std::string wide = base;
  while (wide.size() < base.size() + 2 * (kMaxLinkAddressCharacters - base.size())) wide += "\u00e9";
  EXPECT_TRUE(check_link_address(wide).has_value());
  EXPECT_EQ(check_link_address(wide + "\u00e9").error(), LinkRefusal::too_long(2049));
  // Too long is decided before hidden characters.
  EXPECT_EQ(check_link_address(at_limit + "\x01").error().kind(), Kind::TooLong);
}

TEST(LinkAddressTest, MailtoRest) {
  const struct {
    const char* rest;
    std::optional<Kind> refusal;
  } cases[] = {
      {"jane@example.com", std::nullopt},
      {"jane@example.com?subject=Hello&body=Dear%20Jane", std::nullopt},
      {"a@b?attach=c", Kind::AttachesFile},
      {"a@b?ATTACHMENT \t\"'+=c", Kind::AttachesFile},
      {"a@b?attachment+=c", Kind::AttachesFile},
      {"a@b?Insert=c", Kind::AttachesFile},
      {"a@b?insert_file=c", Kind::AttachesFile},
      {"a@b?reattach=c", std::nullopt},
      {"a@b?x-attach=c", std::nullopt},
      {"a@b?attach_x_=c", Kind::AttachesFile},
      {"a@b?attach", std::nullopt},
      {"a@b?attach x=c", std::nullopt},
      {"a@b?attac=c", std::nullopt},
      // Decoded until it stops changing.
      {"a@b?attach%3Dc", Kind::AttachesFile},
      {"a@b?%61ttach=c", Kind::AttachesFile},
      {"a@b?attach%253Dc", Kind::AttachesFile},
      {"a@b?body=%zz%4", std::nullopt},
      // Encoded words: "?=" after "=?", not overlapping.
      {"a@b?subject==?utf-8?B?SGk=?=", Kind::EncodedText},
      {"a@b?subject=%3D%3Futf-8%3FQ%3Fx%3F%3D", Kind::EncodedText},
      {"a@b?subject=x=?=", std::nullopt},
      {"a@b?subject=?=x=?", std::nullopt},
      // Backslash escapes.
      {"a@b?body=\\x41", Kind::EncodedText},
      {"a@b?body=\\X41", Kind::EncodedText},
      {"a@b?body=\\101", Kind::EncodedText},
      {"a@b?body=%5C101", Kind::EncodedText},
      {"a@b?body=\\n\\", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = check_mailto(c.rest);
    if (c.refusal) {
      ASSERT_FALSE(r.has_value()) << c.rest;
      EXPECT_EQ(r.error().kind(), *c.refusal) << c.rest;
    } else {
      EXPECT_TRUE(r.has_value()) << c.rest << ": " << r.error().message();
    }
  }
}

// An '=' encoded n times over: %3D, %253D, %25253D, ...
std::string encoded_equals(int times) {
  std::string s = "=";
  for (int i = 0; i < times; ++i) {
    std::string next;
    for (const char c : s) next += c == '%' ? "%25" : c == '=' ? "%3D" : std::string(1, c);
    s = next;
  }
  return s;
}

TEST(LinkAddressTest, MailtoDecodingStopsAfterEightRounds) {
  EXPECT_FALSE(check_mailto("a@b?attach" + encoded_equals(5) + "c"));
  EXPECT_FALSE(check_mailto("a@b?attach" + encoded_equals(8) + "c"));
  EXPECT_TRUE(check_mailto("a@b?attach" + encoded_equals(9) + "c"));
}

TEST(LinkAddressTest, AuthorityAndHost) {
  const struct {
    const char* address;
    std::optional<std::string_view> authority, host;
  } cases[] = {
      {"http://example.com", "example.com", "example.com"},
      {"HtTpS://u:p@Example.com:81/x", "u:p@Example.com:81", "Example.com"},
      {"https://a@b@c.d?q", "a@b@c.d", "c.d"},
      {"http://h#f", "h", "h"},
      {"http://h\\p", "h", "h"},
      {"http://[::1]:8/", "[::1]:8", "[::1]"},
      {"http://u@[::1/", "u@[::1", std::nullopt},
      {"http://u@/", "u@", std::nullopt},
      {"http://:8/", ":8", std::nullopt},
      {"http:///x", "", std::nullopt},
      {"http:/", std::nullopt, std::nullopt},
      {"http:x//y", std::nullopt, std::nullopt},
      {"ftp://example.com", std::nullopt, std::nullopt},
      {"example.com", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_authority(c.address), c.authority) << c.address;
    EXPECT_EQ(url_host(c.address), c.host) << c.address;
  }
}

TEST(LinkAddressTest, WebHostInfo) {
  const struct {
    const char* address;
    std::optional<WebHostInfo> expected;
  } cases[] = {
      // Plain ASCII labels: no warning; the host as the parser writes it.
      {"https://WWW.Example.COM./x", WebHostInfo{"www.example.com.", false, false}},
      {"http://user@example.com:8080", WebHostInfo{"example.com", false, false}},
      {"http://0x7f.1/", WebHostInfo{"127.0.0.1", false, false}},
      {"http://%31%32%37.0.0.1/", WebHostInfo{"127.0.0.1", false, false}},
      {"http://\uff45\uff58.com/", WebHostInfo{"ex.com", false, false}},
      {"http://[0:0:0:0:0:ffff:1.2.3.4]/", WebHostInfo{"[::ffff:102:304]", false, false}},
      // Entirely in Cyrillic: another alphabet, not mixed.
      {"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/", WebHostInfo{"xn--e1afmkfd.xn--p1ai", true, false}},
      // Latin "pa" with Cyrillic "y", "p", "a", "l": mixed.
      {"https://pa\u0443\u0440\u0430l.com/", WebHostInfo{"xn--pal-7cd3fra.com", true, true}},
      {"https://xn--pal-7cd3fra.com/", WebHostInfo{"xn--pal-7cd3fra.com", true, true}},
      // Latin with kana, and with Chinese characters: ordinary writing.
      {"https://abc\u3042.jp/", WebHostInfo{"xn--abc-m63b.jp", true, false}},
      {"https://abc\u4e2d\u6587.com/", WebHostInfo{"xn--abc-x68do18h.com", true, false}},
      // Greek with Cyrillic: mixed, and only that label needs to be.
      {"https://ok.\u03b1\u0431/", WebHostInfo{"ok.xn--mxa0x", true, true}},
      // Digits and hyphens are common to every script.
      {"https://\u0430\u0431-1.com/", WebHostInfo{"xn---1-6kce.com", true, false}},
      // No usable host.
      {"http://exa mple.com/", std::nullopt},
      {"http://xn--a.com/", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {" http://example.com", std::nullopt},
      {"http:////example.com", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto info = web_host_info(c.address);
    EXPECT_EQ(info.has_value(), c.expected.has_value()) << c.address;
    if (info && c.expected) {
      EXPECT_EQ(info->host, c.expected->host) << c.address;
      EXPECT_EQ(info->internationalized, c.expected->internationalized) << c.address;
      EXPECT_EQ(info->mixed_scripts, c.expected->mixed_scripts) << c.address;
    }
  }
}

}  // namespace
}  // namespace quillet::engine
