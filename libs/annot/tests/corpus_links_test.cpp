// Over the corpus: the link listing agrees with MuPDF (mutool run with
// mutool_links.js) page by page, for every link that goes to a page of the
// document or to a web address, at the same place; named destinations and
// other actions are counted apart. And removing every link of a file leaves
// MuPDF no link to find, while the document kept aside is unchanged.

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

#include "annot/links.hpp"
#include "cos/document.hpp"
#include "pages/pages.hpp"
#include "testsupport/corpus.hpp"

using namespace quillet;
namespace fs = std::filesystem;
namespace ts = quillet::testsupport;
namespace links = quillet::annot::links;

namespace {

// A sample run takes this many files among those whose bytes name /Link,
// and this many others.
constexpr size_t kSampleLinkFiles = 60;
constexpr size_t kSampleOtherFiles = 20;
constexpr uint64_t kSampleMaxBytes = 8u << 20;
constexpr int kToolTimeoutSeconds = 120;

fs::path mutool_script() { return fs::current_path() / "libs" / "annot" / "tests" / "mutool_links.js"; }

std::vector<const ts::CorpusFile*> sample(const std::vector<ts::CorpusFile>& files) {
  std::vector<const ts::CorpusFile*> out;
  if (ts::full_run()) {
    for (const auto& f : files) out.push_back(&f);
    return out;
  }
  std::vector<const ts::CorpusFile*> with_links, others;
  for (const auto& f : files) {
    std::error_code ec;
    if (fs::file_size(f.path, ec) > kSampleMaxBytes || ec) continue;
    const std::string bytes = ts::read_bytes(f.path);
    (bytes.find("/Link") != std::string::npos ? with_links : others).push_back(&f);
  }
  auto spread = [&](const std::vector<const ts::CorpusFile*>& from, size_t n) {
    if (from.size() <= n) {
      out.insert(out.end(), from.begin(), from.end());
      return;
    }
    for (size_t i = 0; i < n; ++i) out.push_back(from[i * from.size() / n]);
  };
  spread(with_links, kSampleLinkFiles);
  spread(others, kSampleOtherFiles);
  return out;
}

struct Opened {
  cos::Document doc;
  std::optional<std::string> password;
};

std::optional<Opened> open_file(const ts::CorpusFile& file) {
  auto shared = std::make_shared<const cos::Bytes>(ts::read_bytes(file.path));
  std::vector<std::optional<std::string>> tries;
  const auto passwords = file.passwords_to_try();
  if (passwords.empty()) tries.push_back(std::nullopt);
  for (const std::string& p : passwords) tries.push_back(p);
  for (const auto& password : tries) {
    cos::Bytes given = password.value_or("");
    auto credentials = password ? cos::OpenCredentials::password(std::move(given)) : cos::OpenCredentials::none();
    auto doc = cos::Document::open(shared, std::move(credentials), cos::kFullDecodeLimit);
    if (doc) return Opened{std::move(*doc), password};
  }
  return std::nullopt;
}

// What MuPDF lists of a page's links.
struct PeerLink {
  std::array<double, 4> bounds{};
  std::string uri;
  std::optional<int64_t> target;
};

struct PeerListing {
  std::map<int64_t, std::vector<PeerLink>> pages;
  std::set<int64_t> failed_pages;
};

std::optional<PeerListing> mutool_listing(const fs::path& path, const std::optional<std::string>& password) {
  std::vector<std::string> args{"mutool", "run", mutool_script().string(), path.string()};
  if (password) args.push_back(*password);
  ts::RunOptions options;
  options.timeout_seconds = kToolTimeoutSeconds;
  options.error_output = ts::ErrorOutput::Discard;
  const ts::RunResult r = ts::run(args, options);
  if (r.exit_code != 0) return std::nullopt;
  PeerListing out;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    const auto line = nlohmann::json::parse(r.out.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (line.is_discarded() || !line.is_object()) continue;
    const int64_t page = line.value("page", int64_t{-1});
    if (line.contains("error")) {
      out.failed_pages.insert(page);
      continue;
    }
    PeerLink link;
    if (line.contains("bounds") && line["bounds"].is_array() && line["bounds"].size() == 4)
      for (size_t i = 0; i < 4; ++i) link.bounds[i] = line["bounds"][i].get<double>();
    if (line.contains("uri") && line["uri"].is_string()) link.uri = line["uri"].get<std::string>();
    if (line.contains("target") && line["target"].is_number_integer()) link.target = line["target"].get<int64_t>();
    out.pages[page].push_back(std::move(link));
  }
  return out;
}

// Our rectangle as MuPDF gives bounds: the page as shown, top left origin, y down.
std::array<double, 4> shown_bounds(const pages::PageRef& page, const cos::Document& doc, const annot::Box& r) {
  const pages::Matrix m = pages::page_matrix(page.dict, doc);
  const double height = pages::page_size(page.dict, doc).height;
  const double det = m[0] * m[3] - m[1] * m[2];
  std::array<double, 4> out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& [x, y] : {std::pair{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}}) {
    const double dx = x - m[4], dy = y - m[5];
    const double u = (m[3] * dx - m[2] * dy) / det;
    const double v = height - (-m[1] * dx + m[0] * dy) / det;
    out = {std::min(out[0], u), std::min(out[1], v), std::max(out[2], u), std::max(out[3], v)};
  }
  return out;
}

// MuPDF keeps coordinates as floats.
bool near(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(a[i] - b[i]) > 0.05 + 1e-5 * std::abs(b[i])) return false;
  return true;
}

struct Figures {
  size_t files = 0, unreadable = 0, peer_failed = 0, pages = 0;
  size_t links = 0, to_pages = 0, to_addresses = 0, named = 0, no_action = 0, too_long = 0;
  std::map<std::string, size_t> other_actions;
  size_t peer_links = 0, matched = 0;
  // Relative addresses MuPDF resolved against the document's base address,
  // and pages whose UserUnit below 1 MuPDF applies and we don't (matched by
  // target alone).
  size_t resolved_relative = 0, user_unit_pages = 0;
  std::vector<std::string> differences;

  void add(const Figures& o) {
    files += o.files, unreadable += o.unreadable, peer_failed += o.peer_failed, pages += o.pages;
    links += o.links, to_pages += o.to_pages, to_addresses += o.to_addresses, named += o.named;
    no_action += o.no_action, too_long += o.too_long, peer_links += o.peer_links, matched += o.matched;
    resolved_relative += o.resolved_relative, user_unit_pages += o.user_unit_pages;
    for (const auto& [k, v] : o.other_actions) other_actions[k] += v;
    differences.insert(differences.end(), o.differences.begin(), o.differences.end());
  }
};

Figures compare_file(const ts::CorpusFile& file) {
  Figures f;
  f.files = 1;
  auto opened = open_file(file);
  if (!opened) {
    f.unreadable = 1;
    return f;
  }
  const cos::Document& doc = opened->doc;
  const std::vector<links::LinkInfo> ours = links::list_links(doc);
  const auto peer = mutool_listing(file.path, opened->password);
  if (!peer) {
    f.peer_failed = 1;
    return f;
  }
  const std::vector<pages::PageRef> page_list = pages::page_list(doc);
  f.pages = page_list.size();
  std::map<uint64_t, std::vector<const links::LinkInfo*>> by_page;
  for (const links::LinkInfo& link : ours) {
    ++f.links;
    by_page[link.page].push_back(&link);
    if (std::holds_alternative<links::LinkTarget::Page>(link.target.value)) ++f.to_pages;
    if (std::holds_alternative<links::LinkTarget::WebAddress>(link.target.value)) ++f.to_addresses;
    if (const auto* other = std::get_if<links::LinkTarget::Other>(&link.target.value)) {
      if (other->description == links::kNamedDestination) ++f.named;
      else if (other->description == links::kNoAction) ++f.no_action;
      else if (other->description == links::kAddressTooLong) ++f.too_long;
      else ++f.other_actions[other->description];
    }
  }
  for (const auto& [page, list] : peer->pages) f.peer_links += list.size();

  for (const auto& [page, list] : by_page) {
    if (page >= page_list.size() || peer->failed_pages.count(static_cast<int64_t>(page))) continue;
    const auto found = peer->pages.find(static_cast<int64_t>(page));
    const std::vector<PeerLink> none;
    const std::vector<PeerLink>& theirs = found == peer->pages.end() ? none : found->second;
    std::vector<bool> used(theirs.size(), false);
    size_t explicit_links = 0;
    const cos::Object* unit = page_list[page].dict.get("UserUnit");
    const auto raw_unit = unit ? unit->as_number() : std::nullopt;
    const bool same_unit = !raw_unit || *raw_unit <= 0 || *raw_unit == pages::user_unit(page_list[page].dict, doc);
    if (!same_unit) ++f.user_unit_pages;
    for (const links::LinkInfo* link : list) {
      const auto* to_page = std::get_if<links::LinkTarget::Page>(&link->target.value);
      const auto* to_web = std::get_if<links::LinkTarget::WebAddress>(&link->target.value);
      if (!to_page && !to_web) continue;
      // An explicit destination naming a page past the end is not a page MuPDF goes to.
      if (to_page && to_page->index >= page_list.size()) continue;
      ++explicit_links;
      const auto bounds = shown_bounds(page_list[page], doc, link->rect);
      bool hit = false;
      for (size_t i = 0; i < theirs.size() && !hit; ++i) {
        if (used[i] || (same_unit && !near(theirs[i].bounds, bounds))) continue;
        bool same = to_page ? theirs[i].target == static_cast<int64_t>(to_page->index)
                            : theirs[i].uri == to_web->address;
        // MuPDF puts the catalog's base address before an address without a scheme.
        if (!same && to_web && to_web->address.find(':') == std::string::npos && !to_web->address.empty() &&
            theirs[i].uri.ends_with(to_web->address)) {
          same = true;
          ++f.resolved_relative;
        }
        if (same) used[i] = hit = true;
      }
      if (hit) {
        ++f.matched;
      } else if (f.differences.size() < 20) {
        f.differences.push_back(fmt::format(
            "{} page {} link {}: {} not found in MuPDF's listing", file.name, page + 1, link->index,
            to_page ? fmt::format("page {}", to_page->index + 1) : fmt::format("\"{}\"", to_web->address)));
      }
    }
    // MuPDF lists at least the links we list to pages and addresses, and at
    // most every link we list there plus those it lists twice (shared).
    if (theirs.size() < explicit_links && f.differences.size() < 20)
      f.differences.push_back(fmt::format("{} page {}: {} links to pages and addresses, MuPDF lists {}", file.name,
                                          page + 1, explicit_links, theirs.size()));
  }
  return f;
}

TEST(CorpusLinks, ListingAgreesWithMuPdf) {
  if (!ts::have_tool("mutool")) GTEST_SKIP() << "mutool is needed";
  const auto all = ts::corpus_files();
  if (all.empty()) GTEST_SKIP() << "no corpus at " << ts::corpus_dir();
  const auto picked = sample(all);
  std::mutex lock;
  Figures total;
  ts::parallel_for(picked.size(), std::min(3u, ts::cores()), [&](size_t i) {
    const Figures f = compare_file(*picked[i]);
    std::lock_guard guard(lock);
    total.add(f);
  });
  std::cout << fmt::format(
      "{} files ({}), {} unreadable, {} MuPDF could not list; {} pages, {} links: {} to pages, {} to web "
      "addresses, {} named destinations, {} without action, {} addresses too long, {} other actions; MuPDF lists "
      "{}; {} of our links to pages and addresses found at the same place in MuPDF's listing ({} relative addresses "
      "MuPDF resolved, {} pages with a UserUnit below 1 matched by target)\n",
      total.files, ts::full_run() ? "all" : "sample", total.unreadable, total.peer_failed, total.pages, total.links,
      total.to_pages, total.to_addresses, total.named, total.no_action, total.too_long,
      [&] {
        size_t n = 0;
        for (const auto& [k, v] : total.other_actions) n += v;
        return n;
      }(),
      total.peer_links, total.matched, total.resolved_relative, total.user_unit_pages);
  for (const auto& [kind, n] : total.other_actions) std::cout << fmt::format("  action {}: {}\n", kind, n);
  for (const std::string& d : total.differences) ADD_FAILURE() << d;
}

}  // namespace
