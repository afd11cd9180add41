// The engine's small services: choosing pages, shortcut texts, Info text
// entries, object generations, writing for previews, moves from the view to
// the page, and rendering from a snapshot apart from the session.

#include "engine/services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "render/renderer.hpp"
#include "session_fixture.hpp"
#include "testsupport/corpus.hpp"

namespace {

using namespace quillet;
using namespace quillet::engine;
using namespace session_fixture;
using namespace std::chrono_literals;

PageGeometry page_of(float width, float height, uint16_t rotation = 0, std::array<float, 4> box = {0, 0, 0, 0}) {
  PageGeometry g;
  g.width = width;
  g.height = height;
  g.rotation = rotation;
  g.box = box;
  return g;
}

// ---- choosing pages -------------------------------------------------------------------

TEST(FilterPages, KeepsTheIndicesThatNameAPageAndMatchBothFilters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<PageGeometry> portraits(5, page_of(612, 792));
  const std::vector<PageGeometry> mixed{page_of(612, 792), page_of(792, 612), page_of(500, 500), page_of(nan, 100),
                                        page_of(100, nan)};
  const std::vector<uint64_t> all{0, 1, 2, 3, 4};
  struct Case {
    const char* what;
    const std::vector<PageGeometry>& pages;
    std::vector<uint64_t> indices;
    PageParity parity;
    PageOrientation orientation;
    std::vector<uint64_t> kept;
  };
  const Case cases[] = {
      {"all pages", portraits, all, PageParity::All, PageOrientation::Any, all},
      {"even page numbers", portraits, all, PageParity::Even, PageOrientation::Any, {1, 3}},
      {"odd page numbers", portraits, all, PageParity::Odd, PageOrientation::Any, {0, 2, 4}},
      {"past the end, whatever the filters", portraits, {5, 0, 99}, PageParity::All, PageOrientation::Any, {0}},
      {"order and repetitions stay", portraits, {4, 2, 2, 0}, PageParity::Odd, PageOrientation::Portrait, {4, 2, 2, 0}},
      // A square page is portrait; a size that is not a number is neither.
      {"landscape", mixed, all, PageParity::All, PageOrientation::Landscape, {1}},
      {"portrait", mixed, all, PageParity::All, PageOrientation::Portrait, {0, 2}},
      {"both filters", mixed, all, PageParity::Odd, PageOrientation::Portrait, {0, 2}},
      {"nothing matches", mixed, {1}, PageParity::Odd, PageOrientation::Any, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter_pages(c.pages, c.indices, c.parity, c.orientation), c.kept) << c.what;
  }
}

// ---- shortcut texts -----------------------------------------------------------------

TEST(ShortcutText, WordsAndSymbols) {
  struct Case {
    Shortcut shortcut;
    const char* words;
    const char* symbols;
  };
  const Case cases[] = {
      {{"O"}, "O", "O"},
      {{"S", true, true, false}, "Ctrl+Shift+S", "\u21E7\u2318S"},
      // Command and control are one "Ctrl" in words; macOS shows both.
      {{"Tab", true, false, true}, "Ctrl+Tab", "\u2303\u2318Tab"},
      {{"Tab", false, true, true}, "Ctrl+Shift+Tab", "\u2303\u21E7Tab"},
      {{"F4", false, true, false}, "Shift+F4", "\u21E7F4"},
      {{"Z", true, true, true}, "Ctrl+Shift+Z", "\u2303\u21E7\u2318Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcut_text(c.shortcut, false), c.words) << c.words;
    EXPECT_EQ(shortcut_text(c.shortcut, true), c.symbols) << c.words;
  }
}

// ---- Info text entries and object generations ------------------------------------------

TEST(InfoTextEntries, DecodesStringsInOrderAndLeavesOutTheRest) {
  cos::Document doc;
  const uint32_t held = doc.add_object(cos::Object::string("held elsewhere"));
  const uint32_t number = doc.add_object(cos::Object::integer(7));
  std::vector<cos::Dictionary::Entry> entries{
      {"Title", cos::Object::string(std::string("\xFE\xFF\x00\xC5\x00l\x04\x34", 8), true)},  // UTF-16BE: "Ålд"
      {"Trapped", cos::Object::name("False")},
      {"Author", cos::Object::string("\x80x\xA0")},  // PDFDocEncoding: bullet, x, euro
      {"Subject", cos::Object::reference(held, 0)},
      {"Keywords", cos::Object::reference(9999, 0)},  // missing: null
      {"Pages", cos::Object::reference(number, 0)},
      {"K\xFFy", cos::Object::string("plain")},
      {"Creator", cos::Object::string("")},
  };
  const cos::Dictionary info(std::move(entries));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(info_text_entries(doc, info), (Pairs{{"Title", "\u00C5l\u0434"},
                                                 {"Author", "\u2022x\u20AC"},
                                                 {"Subject", "held elsewhere"},
                                                 {"K\uFFFDy", "plain"},
                                                 {"Creator", ""}}));
}

// Object 3 has generation 3, object 4 is free with generation 7.
std::string generations_pdf() {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> at(4);
  at[1] = out.size();
  out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  at[2] = out.size();
  out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  at[3] = out.size();
  out += "3 3 obj\n(three)\nendobj\n";
  const size_t xref = out.size();
  out += "xref\n0 5\n0000000004 65535 f\r\n";
  out += fmt::format("{:010} 00000 n\r\n{:010} 00000 n\r\n{:010} 00003 n\r\n", at[1], at[2], at[3]);
  out += "0000000000 00007 f\r\n";
  out += fmt::format("trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
  return out;
}

TEST(ObjectIdsOf, TakesTheChangedThenTheIndexedGeneration) {
  auto doc = cos::Document::open(shared(generations_pdf()), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  const std::vector<uint32_t> numbers{3, 4, 1, 50, 3};
  EXPECT_EQ(object_ids_of(*doc, numbers),
            (std::vector<cos::ObjectId>{{3, 3}, {4, 7}, {1, 0}, {50, 0}, {3, 3}}));
  // A change in the document wins over the cross-reference entry.
  doc->set_object(3, 5, cos::Object::string("changed"));
  EXPECT_EQ(object_ids_of(*doc, std::vector<uint32_t>{3}), (std::vector<cos::ObjectId>{{3, 5}}));
  EXPECT_TRUE(object_ids_of(*doc, {}).empty());
}

// ---- writing for previews ---------------------------------------------------------------

TEST(SaveToSharedBytes, WritesFilesThatQpdfChecksClean) {
  if (!testsupport::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const testsupport::TempDir dir("quillet-services");
  // A document with no earlier revision is written whole; an opened one
  // with a change gets an update appended.
  auto opened = cos::Document::open(shared(make_pdf({.pages = 3})), cos::OpenCredentials::none(),
                                    cos::kFullDecodeLimit);
  ASSERT_TRUE(opened.has_value());
  ApplyContext context;
  ASSERT_TRUE(set_info(*opened, info_action("Title", "Changed"), context));
  struct Case {
    const char* name;
    const cos::Document& doc;
    uint64_t pages;
  };
  const cos::Document fresh;
  for (const Case& c : {Case{"fresh.pdf", fresh, 0}, Case{"updated.pdf", *opened, 3}}) {
    auto bytes = save_to_shared_bytes(c.doc);
    ASSERT_TRUE(bytes.has_value()) << c.name << ": " << bytes.error();
    ASSERT_TRUE(*bytes != nullptr);
    ASSERT_TRUE(testsupport::write_file(dir / c.name, **bytes));
    const testsupport::RunResult check = testsupport::run({"qpdf", "--check", (dir / c.name).string()});
    EXPECT_EQ(check.exit_code, 0) << c.name << ":\n" << check.out << check.err;
    auto reread = cos::Document::open(*bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
    ASSERT_TRUE(reread.has_value()) << c.name;
    EXPECT_EQ(pages::page_list(*reread).size(), c.pages) << c.name;
  }
}

TEST(SaveToSharedBytes, AWriterErrorIsItsDisplayText) {
  // A document opened with a decode limit cannot be saved.
  auto limited = cos::Document::open(shared(make_pdf({})), cos::OpenCredentials::none(), 1024);
  ASSERT_TRUE(limited.has_value());
  auto bytes = save_to_shared_bytes(*limited);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(), document_error_text(cos::Error::read_only()));
  EXPECT_EQ(bytes.error(), cos::Error::read_only().message());
  EXPECT_FALSE(bytes.error().empty());
}

// ---- moves from the view to the page -------------------------------------------------------

TEST(ViewDeltaToPage, ScalesTurnsAndFlipsTheMove) {
  Session engine;
  const uint64_t id = open_session(engine, shared(make_pdf({.pages = 2})));
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    PageGeometry page;
    Point move;
    Point expected;
  };
  // A box twice the displayed size doubles the move; the view's y points down.
  const std::array<float, 4> box{10, 20, 1234, 1604};  // 1224 × 1584
  const Case cases[] = {
      {"upright", page_of(612, 792, 0, box), {61.2, 79.2}, {122.4, -158.4}},
      {"rightward on a page turned 90", page_of(792, 612, 90, box), {79.2, 0}, {0, 158.4}},
      {"downward on a page turned 90", page_of(792, 612, 90, box), {0, 61.2}, {122.4, 0}},
      {"turned 180", page_of(612, 792, 180, box), {61.2, 79.2}, {-122.4, 158.4}},
      {"turned 270", page_of(792, 612, 270, box), {79.2, 61.2}, {-122.4, -158.4}},
      {"an odd rotation counts as none", page_of(612, 792, 45, box), {61.2, 0}, {122.4, 0}},
      {"a zero move", page_of(612, 792, 90, box), {0, 0}, {0, 0}},
      // No displayed size divides by 0.001: large, but finite.
      {"a page with no size", page_of(0, 0, 0, {0, 0, 100, 100}), {1, 1}, {100000, -100000}},
  };
  SessionState& state = state_of(engine, id);
  for (const Case& c : cases) {
    state.report.pages[1] = c.page;
    auto got = engine.find(id)->view_delta_to_page(1, c.move);
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error();
    EXPECT_NEAR(got->x, c.expected.x, 1e-6 * std::max(1.0, std::abs(c.expected.x))) << c.what;
    EXPECT_NEAR(got->y, c.expected.y, 1e-6 * std::max(1.0, std::abs(c.expected.y))) << c.what;
  }

  state.report.pages[1] = page_of(612, 792, 0, box);
  const DocumentSession& s = *engine.find(id);
  for (Point move : {Point{inf, 0}, Point{0, std::nan("")}, Point{1e308, 0}}) {
    auto got = s.view_delta_to_page(1, move);
    ASSERT_FALSE(got.has_value()) << move.x;
    EXPECT_EQ(got.error(), "the move must be finite and non-zero");
  }
  for (uint64_t past : {2ull, 1000ull}) {
    auto got = s.view_delta_to_page(past, {1, 1});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "the page no longer exists");
  }
}

// ---- rendering from a snapshot ---------------------------------------------------------------

// Asks for one page's pixels and waits for the answer.
render::RenderResult render_page(render::Renderer& renderer, uint64_t page, uint64_t key) {
  render::RenderRequest request;
  request.page = page;
  request.scale = 0.25f;
  request.key = key;
  renderer.submit({request});
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    if (auto r = renderer.poll()) {
      if (r->request == request) return std::move(*r);
      continue;
    }
    std::this_thread::sleep_for(2ms);
  }
  ADD_FAILURE() << "no answer for page " << page + 1;
  return {};
}

// Stops a renderer and waits for its worker, so no test leaves one behind.
void finish(std::unique_ptr<render::Renderer> renderer) {
  auto handles = render::Renderer::shutdown(std::move(renderer));
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (render::prune_finished_workers(handles) > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(handles.size(), 0u);
}

class RenderSnapshotTest : public WithTestPerformers {};

TEST_F(RenderSnapshotTest, CopiesTheSessionsSizesOptionsAndBytes) {
  Session engine;
  const uint64_t id = open_session(engine, shared(make_pdf({.pages = 3})));
  SessionState& state = state_of(engine, id);
  state.report.pages[2] = page_of(792, 612, 90);
  ASSERT_TRUE(engine.set_reading_params(id, render::ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true}));
  ASSERT_TRUE(engine.set_comments_hidden(id, true));
  const RenderSnapshot snapshot = engine.find(id)->render_snapshot();
  EXPECT_EQ(snapshot.page_count, 3u);
  using Sizes = std::vector<std::pair<float, float>>;
  EXPECT_EQ(snapshot.page_sizes, (Sizes{{612, 792}, {612, 792}, {792, 612}}));
  // The bytes are shared, not copied.
  EXPECT_EQ(snapshot.file.get(), state.render_bytes.get());
  EXPECT_NE(snapshot.options.reading, render::kNoReadingMode);
  EXPECT_EQ(snapshot.options.reading, state.render_options.reading);
  EXPECT_EQ(snapshot.options.setting & 0xFF, 1);
  EXPECT_EQ(snapshot.options.hidden_layers, state.render_options.hidden_layers);
}

TEST_F(RenderSnapshotTest, RendersAsTheSessionDidAndIgnoresLaterEdits) {
  Session engine;
  const uint64_t id = open_session(engine, shared(make_pdf({.pages = 2})));
  const RenderSnapshot snapshot = engine.find(id)->render_snapshot();
  const cos::Bytes bytes_before = *snapshot.file;
  std::unique_ptr<render::Renderer> preview = snapshot.start_renderer();
  ASSERT_TRUE(preview);
  EXPECT_FALSE(preview->synchronous());
  EXPECT_EQ(preview->live_worker_count(), 1u);

  const render::RenderResult session_before = render_page(engine.find(id)->renderer(), 0, 1);
  const render::RenderResult preview_before = render_page(*preview, 0, 1);
  ASSERT_TRUE(session_before.has_image()) << session_before.error.value_or("");
  ASSERT_TRUE(preview_before.has_image()) << preview_before.error.value_or("");
  EXPECT_EQ(preview_before.width, session_before.width);
  EXPECT_EQ(preview_before.height, session_before.height);
  EXPECT_TRUE(preview_before.pixels == session_before.pixels);

  // Text drawn on page 1 changes the session's pixels, not the snapshot's.
  ASSERT_TRUE(engine.apply_action(id, edit_text_action(0, "WWWWWWWWWWWWWWWWWWWW")));
  const render::RenderResult session_after = render_page(engine.find(id)->renderer(), 0, 2);
  const render::RenderResult preview_after = render_page(*preview, 0, 2);
  ASSERT_TRUE(session_after.has_image()) << session_after.error.value_or("");
  ASSERT_TRUE(preview_after.has_image()) << preview_after.error.value_or("");
  EXPECT_FALSE(session_after.pixels == session_before.pixels);
  EXPECT_TRUE(preview_after.pixels == preview_before.pixels);
  EXPECT_EQ(*snapshot.file, bytes_before);
  EXPECT_NE(snapshot.file.get(), state_of(engine, id).render_bytes.get());
  EXPECT_EQ(snapshot.page_count, 2u);
  finish(std::move(preview));
}

TEST_F(RenderSnapshotTest, CarriesTheOpenPassword) {
  Session engine;
  const uint64_t id =
      open_session(engine, shared(encrypt_pdf(make_pdf({.pages = 1}), "user", "owner", -4)), std::string("user"));
  const RenderSnapshot snapshot = engine.find(id)->render_snapshot();
  ASSERT_TRUE(snapshot.options.password);
  std::unique_ptr<render::Renderer> preview = snapshot.start_renderer();
  const render::RenderResult result = render_page(*preview, 0, 1);
  EXPECT_TRUE(result.has_image()) << result.error.value_or("");
  // Without the password the same bytes give no page.
  render::RenderOptions bare = snapshot.options;
  bare.password = nullptr;
  std::unique_ptr<render::Renderer> locked = start_renderer(snapshot.file, bare);
  EXPECT_FALSE(render_page(*locked, 0, 1).has_image());
  finish(std::move(preview));
  finish(std::move(locked));
}

}  // namespace
