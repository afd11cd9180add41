// The link-address parser against the URL Standard's reference parser
// (the whatwg-url package, run by Node.js) over a table of addresses: the
// same addresses parse, with the same scheme and the same host.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/link_address.hpp"
#include "testsupport/corpus.hpp"
#include "utf8.hpp"
#include "web_url.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
namespace ts = quillet::testsupport;

const fs::path kSourceDir = "libs/engine/tests";

fs::path oracle_dir() {
  if (const char* dir = std::getenv("QUILLET_WHATWG_URL_DIR"); dir != nullptr && *dir != '\0') return dir;
  return QUILLET_WHATWG_URL_DIR;
}

struct Address {
  std::string text;
  bool may_differ = false;  // the reference parser has newer IDNA tables
};

// The fixture's lines, with \u{HEX} turned into that code point.
std::vector<Address> read_addresses() {
  std::vector<Address> out;
  const auto text = ts::read_file(kSourceDir / "link_addresses.txt");
  if (!text) return out;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    Address address;
    if (line.starts_with("~ ")) {
      address.may_differ = true;
      line.remove_prefix(2);
    }
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.substr(i).starts_with("\\u{")) {
        const size_t close = line.find('}', i);
        const std::string hex(line.substr(i + 3, close - i - 3));
        detail::append_utf8(address.text, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
        i = close;
      } else {
        address.text += line[i];
      }
    }
    out.push_back(std::move(address));
  }
  return out;
}

std::string shown(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }

TEST(LinkAddressOracleTest, ParserAgreesWithTheReferenceParser) {
  const fs::path dir = oracle_dir();
  ASSERT_TRUE(fs::exists(dir / "node_modules" / "whatwg-url" / "package.json"))
      << "the whatwg-url package is not installed in " << dir
      << ": run scripts/setup-deps.sh, or set QUILLET_WHATWG_URL_DIR to the folder holding its node_modules";
  ASSERT_TRUE(ts::have_tool("node")) << "Node.js (node) is needed to run the whatwg-url package";

  const auto addresses = read_addresses();
  ASSERT_GE(addresses.size(), 300u) << "the fixture is missing or cut short";

  ts::TempDir temp("quillet-url-oracle");
  std::vector<std::string> texts;
  for (const auto& a : addresses) texts.push_back(a.text);
  ASSERT_TRUE(ts::write_file(temp / "addresses.json", nlohmann::json(texts).dump()));
  const auto run = ts::run(
      {"node", (kSourceDir / "link_address_oracle.js").string(), dir.string(), (temp / "addresses.json").string()},
      {.timeout_seconds = 60});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto results = nlohmann::json::parse(run.out);
  ASSERT_EQ(results.size(), addresses.size());

  size_t parsed = 0, refused = 0, hosts_compared = 0, web_hosts = 0, web_refused = 0, differ = 0, not_compared = 0;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::string& address = addresses[i].text;
    const auto& theirs = results[i];
    const bool their_ok = theirs.at("ok").get<bool>();
    const auto ours = detail::parse_url(address);
    if (addresses[i].may_differ) {
      ++not_compared;
      const bool same = ours.has_value() == their_ok && (!ours || !their_ok || ours->host == theirs.at("host"));
      if (!same) ++differ;
      continue;
    }
    EXPECT_EQ(ours.has_value(), their_ok) << "accepted? " << address;
    if (!ours || !their_ok) {
      if (!ours && !their_ok) ++refused;
      continue;
    }
    ++parsed;
    EXPECT_EQ(ours->scheme, theirs.at("scheme").get<std::string>()) << address;
    const std::optional<std::string> their_host = theirs.at("host").is_null()
                                                      ? std::nullopt
                                                      : std::optional(theirs.at("host").get<std::string>());
    EXPECT_EQ(shown(ours->host), shown(their_host)) << address;
    ++hosts_compared;
  }

  // Where the address names a web host, web_host_info stands or falls with
  // the reference parser and shows its host.
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::string& address = addresses[i].text;
    if (addresses[i].may_differ || !url_host(address)) continue;
    const auto& theirs = results[i];
    const auto info = web_host_info(address);
    EXPECT_EQ(info.has_value(), theirs.at("ok").get<bool>()) << "web host? " << address;
    if (info && theirs.at("ok").get<bool>()) {
      EXPECT_EQ(info->host, theirs.at("host").get<std::string>()) << address;
      ++web_hosts;
    } else if (!info) {
      ++web_refused;
    }
  }
  std::cout << addresses.size() << " addresses: " << parsed << " parsed by both (" << hosts_compared
            << " hosts compared), " << refused << " refused by both; web hosts: " << web_hosts << " shown, "
            << web_refused << " refused; " << not_compared << " left out for newer IDNA tables (" << differ
            << " of them differ)\n";
}

}  // namespace
}  // namespace quillet::engine
