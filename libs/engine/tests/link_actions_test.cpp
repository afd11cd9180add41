// Links made, changed and removed through the session's apply path on pages
// turned 0, 90, 180 and 270 degrees: every step undoes to the same bytes,
// refusals leave the document and its history as they were, and the saved
// file passes qpdf --check and reads back the same in MuPDF (mutool run) and
// pdf.js. Also the session's list of links, built on first use.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "annot/links.hpp"
#include "comments_checks.hpp"
#include "engine/session.hpp"
#include "pages/pages.hpp"
#include "session_fixture.hpp"

namespace quillet::engine {
namespace {

using namespace comments_checks;
using session_fixture::open_session;
using session_fixture::shared;
using session_fixture::state_of;

// ---- the readers ---------------------------------------------------------------------

fs::path mutool_script() { return source_root() / "libs" / "annot" / "tests" / "mutool_links.js"; }

// One JSON object per link MuPDF finds; none when mutool fails.
std::optional<std::vector<nlohmann::json>> mutool_links(const std::string& bytes) {
  ts::TempDir dir("quillet-links");
  const fs::path file = dir / "links.pdf";
  ts::write_file(file, bytes);
  ts::RunOptions options;
  options.timeout_seconds = 60;
  options.error_output = ts::ErrorOutput::Discard;
  const ts::RunResult r = ts::run({"mutool", "run", mutool_script().string(), file.string()}, options);
  if (r.exit_code != 0) return std::nullopt;
  std::vector<nlohmann::json> out;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    if (end > start) out.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

std::optional<nlohmann::json> pdfjs_links(const std::string& bytes) {
  ts::TempDir dir("quillet-links");
  const fs::path file = dir / "links.pdf";
  ts::write_file(file, bytes);
  ts::RunOptions options;
  options.timeout_seconds = 120;
  options.error_output = ts::ErrorOutput::Capture;
  const ts::RunResult r = ts::run(
      {"node", (source_root() / "libs" / "engine" / "tests" / "pdfjs_links.mjs").string(), file.string()}, options);
  if (r.exit_code != 0) return std::nullopt;
  auto parsed = nlohmann::json::parse(r.out, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed["links"];
}

// A rectangle of user space as MuPDF gives link bounds: in the page as shown,
// origin at its top left, y down.
annot::Box shown_bounds(const cos::Document& doc, uint64_t page, const annot::Box& r) {
  const auto list = pages::page_list(doc);
  const pages::Matrix m = pages::page_matrix(list.at(page).dict, doc);
  const double height = pages::page_size(list.at(page).dict, doc).height;
  const double det = m[0] * m[3] - m[1] * m[2];
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& [x, y] : {std::pair{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}}) {
    const double dx = x - m[4], dy = y - m[5];
    const double u = (m[3] * dx - m[2] * dy) / det;
    const double v = (-m[1] * dx + m[0] * dy) / det;
    x0 = std::min(x0, u);
    x1 = std::max(x1, u);
    y0 = std::min(y0, height - v);
    y1 = std::max(y1, height - v);
  }
  return {x0, y0, x1, y1};
}

bool near(const nlohmann::json& numbers, const annot::Box& box, double tolerance = 0.01) {
  if (!numbers.is_array() || numbers.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(numbers[i].get<double>() - box[i]) > tolerance) return false;
  return true;
}

// ---- the fixture ---------------------------------------------------------------------

LinkStyle style(Rgb colour, double width, LinkHighlight highlight, bool dashed = false, bool underline = false) {
  return LinkStyle{colour, width, highlight, true, dashed, underline};
}

class LinkActions : public ::testing::Test {
 protected:
  Session engine;
  uint64_t id = 0;

  void SetUp() override { id = open_session(engine, shared(fixture_pdf()), std::nullopt, "links.pdf"); }

  SessionState& state() { return state_of(engine, id); }
  const cos::Document& document() { return state().editable->document; }
  std::string current() { return std::string(state().current_bytes->begin(), state().current_bytes->end()); }
  size_t steps() { return state().editable->undo.size(); }

  // Applies; undo gives back the bytes before and redo the bytes after,
  // byte for byte.
  void apply(Action action) {
    const std::string label = action.history_label().text();
    const std::string before = current();
    auto done = engine.apply_action(id, std::move(action));
    ASSERT_TRUE(done) << label << ": " << done.error().message();
    const std::string after = current();
    EXPECT_NE(after, before) << label;
    ASSERT_TRUE(engine.undo(id)) << label;
    EXPECT_TRUE(current() == before) << label << ": undo";
    ASSERT_TRUE(engine.redo(id)) << label;
    EXPECT_TRUE(current() == after) << label << ": redo";
  }

  // Undoes every step: the bytes of the file as opened, byte for byte.
  void undo_all() {
    while (steps() > 0) ASSERT_TRUE(engine.undo(id));
    EXPECT_TRUE(current() == fixture_pdf());
  }

  // A refused step: the error, the document and its history unchanged.
  EngineError refused(Action action) {
    const std::string before = current();
    const size_t before_steps = steps();
    auto done = engine.apply_action(id, std::move(action));
    EXPECT_FALSE(done);
    EXPECT_TRUE(current() == before);
    EXPECT_EQ(steps(), before_steps);
    return done ? EngineError::message("applied") : done.error();
  }

  std::string saved() {
    const auto bytes = engine.save_full(id);
    EXPECT_TRUE(bytes);
    return bytes ? std::string((*bytes)->begin(), (*bytes)->end()) : std::string();
  }
};

// What one new link should read back as.
struct Expected {
  uint64_t page;
  annot::Box rect;
  std::optional<uint64_t> to_page;
  std::string uri;  // as stored, percent-encoded
};

TEST_F(LinkActions, NewLinksReadBackInThePeers) {
  ASSERT_TRUE(ts::have_tool("mutool") && ts::have_tool("qpdf"));
  ASSERT_TRUE(have_pdfjs()) << "pdf.js is needed: run scripts/setup-deps.sh, or set QUILLET_PDFJS_DIR";
  std::vector<Expected> expected;
  for (uint64_t page = 0; page < kFixturePages; ++page) {
    const double y = 500 + 20.0 * page;
    // Corners given in reverse order are stored normalised.
    apply(Action::AddLink{LinkTarget::page((page + 1) % kFixturePages),
                          style({1, 0, 0}, 2, LinkHighlight::Outline), page, Rect{300, y + 30, 100, y}});
    expected.push_back({page, {100, y, 300, y + 30}, (page + 1) % kFixturePages, ""});
    apply(Action::AddLink{LinkTarget::web_address(" https://example.org/a b/\xC3\xA9t\xC3\xA9?q=%41 "),
                          style({0, 0, 1}, 1, LinkHighlight::Push, true), page, Rect{100, 200, 250, 230}});
    expected.push_back({page, {100, 200, 250, 230}, std::nullopt, "https://example.org/a%20b/%C3%A9t%C3%A9?q=%41"});
  }
  apply(Action::CreateLinks{{WebLinkRequest{1, {Rect{50, 50, 150, 62}, Rect{50, 36, 90, 48}}, "http://www.quillet.example"},
                             WebLinkRequest{3, {Rect{400, 50, 500, 62}}, "mailto:someone@quillet.example"}},
                            style({0, 0.5, 0}, 1, LinkHighlight::None, false, true)});
  expected.push_back({1, {50, 50, 150, 62}, std::nullopt, "http://www.quillet.example"});
  expected.push_back({1, {50, 36, 90, 48}, std::nullopt, "http://www.quillet.example"});
  expected.push_back({3, {400, 50, 500, 62}, std::nullopt, "mailto:someone@quillet.example"});

  // Our own listing first.
  const auto listed = engine.find(id)->links();
  ASSERT_EQ(listed->size(), expected.size());
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) { return a.page < b.page; });

  const std::string bytes = saved();
  const QpdfCheck check = qpdf_check(bytes);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  auto reread = cos::Document::open(shared(bytes), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  ASSERT_TRUE(reread);

  const auto mutool = mutool_links(bytes);
  ASSERT_TRUE(mutool);
  const auto pdfjs = pdfjs_links(bytes);
  ASSERT_TRUE(pdfjs);
  ASSERT_EQ(mutool->size(), expected.size());
  ASSERT_EQ(pdfjs->size(), expected.size());
  size_t i = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(fmt::format("link {} on page {}", i, e.page));
    // Both peers list a page's links in /Annots order, as we add them.
    const nlohmann::json& m = (*mutool)[i];
    const nlohmann::json& p = (*pdfjs)[i];
    ++i;
    EXPECT_EQ(m["page"], e.page);
    EXPECT_TRUE(near(m["bounds"], shown_bounds(*reread, e.page, e.rect))) << m.dump();
    EXPECT_EQ(p["page"], e.page);
    EXPECT_TRUE(near(p["rect"], e.rect)) << p.dump();
    if (e.to_page) {
      EXPECT_EQ(m["target"], *e.to_page) << m.dump();
      EXPECT_EQ(p["destPage"], *e.to_page) << p.dump();
    } else {
      EXPECT_EQ(m["uri"], e.uri);
      EXPECT_EQ(p["unsafeUrl"], e.uri);
      // pdf.js takes the address as a valid URL (which may add a final "/").
      EXPECT_TRUE(p["url"].is_string() && p["url"].get<std::string>().starts_with(e.uri)) << p.dump();
    }
  }
  undo_all();
}

TEST_F(LinkActions, ChangeDeleteAndRemoveAll) {
  apply(Action::AddLink{LinkTarget::page(2), LinkStyle{}, 0, Rect{10, 10, 100, 40}});
  apply(Action::AddLink{LinkTarget::web_address("http://a.example"), LinkStyle{}, 0, Rect{10, 50, 100, 80}});
  apply(Action::AddLink{LinkTarget::web_address("http://b.example"), LinkStyle{}, 1, Rect{10, 50, 100, 80}});

  // A change without a target keeps it; the rectangle never changes.
  const LinkStyle red = style({1, 0, 0}, 3, LinkHighlight::Outline, false, true);
  apply(Action::ChangeLinkProperties{std::nullopt, red, 0, 1});
  auto links = engine.find(id)->links();
  ASSERT_EQ(links->size(), 3u);
  EXPECT_EQ((*links)[1].target, LinkTarget::web_address("http://a.example"));
  EXPECT_EQ((*links)[1].style, red);
  EXPECT_EQ((*links)[1].rect, (annot::Box{10, 50, 100, 80}));
  apply(Action::ChangeLinkProperties{LinkTarget::page(3), red, 0, 1});
  EXPECT_EQ((*engine.find(id)->links())[1].target, LinkTarget::page(3));

  apply(Action::DeleteLink{0, 0});
  links = engine.find(id)->links();
  ASSERT_EQ(links->size(), 2u);
  EXPECT_EQ((*links)[0].index, 0u);
  EXPECT_EQ((*links)[0].target, LinkTarget::page(3));

  // Only page 2's link, then the rest; then there is nothing left to remove.
  apply(Action::RemoveAllLinks{PageList{1, 9}});
  ASSERT_EQ(engine.find(id)->links()->size(), 1u);
  apply(Action::RemoveAllLinks{});
  EXPECT_TRUE(engine.find(id)->links()->empty());
  const auto mutool = mutool_links(saved());
  ASSERT_TRUE(mutool);
  EXPECT_TRUE(mutool->empty());

  const EngineError nothing = refused(Action::RemoveAllLinks{});
  EXPECT_EQ(nothing.kind(), EngineError::Kind::Edit);
  EXPECT_EQ(nothing.message(), "there are no links to remove");
  const EngineError none_found = refused(Action::CreateLinks{{}, LinkStyle{}});
  EXPECT_EQ(none_found.kind(), EngineError::Kind::Edit);
  EXPECT_EQ(none_found.message(), "no web addresses were found");
  undo_all();
}

TEST_F(LinkActions, RefusalsLeaveTheDocumentAsItWas) {
  apply(Action::AddLink{LinkTarget::page(1), LinkStyle{}, 0, Rect{10, 10, 100, 40}});
  NewAnnot note;
  note.page = 0;
  note.kind.tag = AnnotTag::Note;
  note.kind.points = {{300, 300}};
  ASSERT_TRUE(engine.apply_action(id, Action::AddComment{note}));
  const Rect good{10, 10, 100, 40};
  struct Case {
    Action action;
    std::string message;
  };
  const Case cases[] = {
      {Action::AddLink{LinkTarget::page(0), LinkStyle{}, 4, good}, "page 5 does not exist"},
      {Action::AddLink{LinkTarget::page(4), LinkStyle{}, 0, good}, "page 5 does not exist"},
      {Action::AddLink{LinkTarget::page(0), LinkStyle{}, 0, Rect{0, 0, 1.5, 10}},
       "the link area is too small or too large"},
      {Action::AddLink{LinkTarget::page(0), LinkStyle{}, 0, Rect{0, 0, NAN, 10}},
       "the link area must have finite coordinates"},
      {Action::AddLink{LinkTarget::other("named destination"), LinkStyle{}, 0, good}, "choose a page or a web address"},
      {Action::AddLink{LinkTarget::web_address(" "), LinkStyle{}, 0, good}, "type the web address first"},
      {Action::ChangeLinkProperties{std::nullopt, LinkStyle{}, 0, 1}, "that annotation isn't a link"},
      {Action::ChangeLinkProperties{std::nullopt, LinkStyle{}, 0, 3}, "there is no comment 4 on page 1"},
      {Action::DeleteLink{0, 1}, "that annotation isn't a link"},
      {Action::DeleteLink{7, 0}, "page 8 does not exist"},
      {Action::CreateLinks{{WebLinkRequest{0, {good}, "http://a.example"},
                            WebLinkRequest{1, {good, Rect{0, 0, 1, 10}}, "http://b.example"}},
                           LinkStyle{}},
       "the link area is too small or too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const EngineError e = refused(c.action);
    EXPECT_EQ(e.kind(), EngineError::Kind::Annot);
    EXPECT_EQ(e.message(), c.message);
  }
}

TEST_F(LinkActions, SessionListIsKeptUntilLinksOrCommentsChange) {
  const DocumentSession& session = *engine.find(id);
  EXPECT_FALSE(state().links.built());
  const auto empty = session.links();
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(session.links(), empty);  // the same list, not listed again

  apply(Action::AddLink{LinkTarget::page(1), LinkStyle{}, 0, Rect{10, 10, 100, 40}});
  EXPECT_FALSE(state().links.built());
  const auto one = engine.find(id)->links();
  EXPECT_EQ(one->size(), 1u);

  NewAnnot note;
  note.page = 0;
  note.kind.tag = AnnotTag::Note;
  note.kind.points = {{300, 300}};
  ASSERT_TRUE(engine.apply_action(id, Action::AddComment{note}));
  EXPECT_FALSE(state().links.built());
  EXPECT_EQ(engine.find(id)->links()->size(), 1u);

  ASSERT_TRUE(engine.undo(id));
  ASSERT_TRUE(engine.undo(id));
  EXPECT_FALSE(state().links.built());
  EXPECT_TRUE(engine.find(id)->links()->empty());
}

}  // namespace
}  // namespace quillet::engine
