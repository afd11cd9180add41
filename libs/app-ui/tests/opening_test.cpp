// Opening documents into tabs: the open road before the first frame and on
// the quillet-open worker, the queue's limit, the open-password prompt, and a
// new tab's first view from the settings and the document's initial view.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "app-ui/app.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"
#include "window/context.hpp"

namespace {

namespace ui = quillet::ui;
namespace testsupport = quillet::testsupport;
namespace window = quillet::window;
using ui::App;
using ui::OpenPathResult;

// A classic PDF of `pages` pages of 200 x 300 points; page i is object 3 + i.
// `catalog` is added to the catalog dictionary; a non-empty `info` is the
// document information dictionary's content.
std::string pdf_with_catalog(size_t pages, std::string_view catalog = "", std::string_view info = "") {
  std::vector<std::string> objects;
  objects.push_back(fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog));
  std::string kids;
  for (size_t i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + i);
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  for (size_t i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
  if (!info.empty()) objects.push_back(fmt::format("<< {} >>", info));
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  const std::string info_ref = info.empty() ? "" : fmt::format(" /Info {} 0 R", objects.size());
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R{} >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, info_ref,
                     xref);
  return out;
}

class Opening : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"quillet-opening"};
  window::Context context;
  App app;

  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(testsupport::write_file(path, bytes));
    return path.string();
  }

  // A file opened only with the user password "user" (owner "owner").
  std::optional<std::string> write_protected(const std::string& name, size_t pages) {
    if (!testsupport::have_tool("qpdf")) return std::nullopt;
    const std::string plain = write(name + ".plain", pdf_with_catalog(pages));
    const std::string path = (dir / name).string();
    const auto run = testsupport::run({"qpdf", "--encrypt", "user", "owner", "256", "--", plain, path});
    if (run.exit_code != 0) return std::nullopt;
    return path;
  }

  // The first logic step: from now on the application has a window context
  // and opens on the worker.
  void first_frame() {
    app.logic(context);
    ASSERT_NE(app.interface_context, nullptr);
  }

  // Runs frames until `done` holds (at most about ten seconds).
  bool frames_until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      app.logic(context);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static ui::Password password(std::string_view text) { return ui::Password(text); }
};

TEST_F(Opening, AFileOpenedTwiceMakesOneTab) {
  const std::string path = write("d/x.pdf", pdf_with_catalog(2));
  const std::string other_form = (dir / "d/../d/x.pdf").string();

  // Before the first frame: opened here, then found again under another form.
  EXPECT_EQ(app.open_path(path), OpenPathResult::Opened);
  EXPECT_EQ(app.open_path(other_form), OpenPathResult::AlreadyOpen);
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.tabs[0].page_count, 2u);

  // On the worker: the second request while the first waits is the same one.
  App later;
  later.logic(context);
  const std::string second = write("y.pdf", pdf_with_catalog(3));
  EXPECT_EQ(later.open_path(second), OpenPathResult::Queued);
  EXPECT_EQ(later.open_path((dir / "d/../y.pdf").string(), "view.theme.dark"), OpenPathResult::Queued);
  EXPECT_EQ(later.pending_opens.size(), 1u);
  for (int i = 0; i < 1000 && later.tabs.empty(); ++i) {
    later.logic(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(later.tabs.size(), 1u);
  EXPECT_TRUE(later.pending_opens.empty());
  EXPECT_EQ(later.tabs[0].page_count, 3u);
  EXPECT_EQ(later.theme_preference, ui::ThemePreference::System) << "the waiting request's follow-up is dropped";
  // Once open, a further request selects the tab and runs its follow-up.
  later.active_tab.reset();
  EXPECT_EQ(later.open_path((dir / "./y.pdf").string(), "view.theme.dark"), OpenPathResult::AlreadyOpen);
  EXPECT_EQ(later.active_tab, std::optional<size_t>(0));
  EXPECT_EQ(later.theme_preference, ui::ThemePreference::Dark);
  EXPECT_EQ(later.tabs.size(), 1u);
}

TEST_F(Opening, APipeOrADeviceIsAReadErrorAtOnce) {
  const std::string fifo = (dir / "pipe.pdf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();

  // Before the first frame, on the interface thread.
  EXPECT_EQ(app.open_path("/dev/zero"), OpenPathResult::Failed);
  EXPECT_EQ(app.status, "Couldn't read zero: not a regular file");
  EXPECT_EQ(app.open_path(fifo), OpenPathResult::Failed);
  EXPECT_EQ(app.status, "Couldn't read pipe.pdf: not a regular file");

  // On the worker, which goes on to open the next file.
  first_frame();
  const std::string good = write("good.pdf", pdf_with_catalog(1));
  EXPECT_EQ(app.open_path(fifo), OpenPathResult::Queued);
  EXPECT_EQ(app.open_path("/dev/zero"), OpenPathResult::Queued);
  EXPECT_EQ(app.open_path(good), OpenPathResult::Queued);
  ASSERT_TRUE(frames_until([&] { return app.pending_opens.empty(); }));
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(Opening, TheSeventeenthWaitingOpenIsRefused) {
  first_frame();
  // A queue with no worker yet: every accepted request waits.
  auto queue = std::make_shared<ui::OpenQueue>();
  app.open_queue.emplace(queue);
  std::vector<std::string> paths;
  for (int i = 0; i < 18; ++i) paths.push_back(write(fmt::format("f{}.pdf", i), pdf_with_catalog(1)));
  for (size_t i = 0; i < ui::kMaxWaitingOpens; ++i) ASSERT_EQ(app.open_path(paths[i]), OpenPathResult::Queued) << i;
  EXPECT_EQ(app.last_open_request, 16u);

  EXPECT_EQ(app.open_path(paths[16]), OpenPathResult::Failed);
  EXPECT_EQ(app.status, "Couldn't open f16.pdf: too many documents are waiting to open");
  EXPECT_EQ(app.last_open_request, 16u) << "a refused request uses up no id";
  EXPECT_EQ(app.pending_opens.size(), 16u);

  // Once the worker takes a job, a new request is accepted again.
  std::thread worker(ui::open_worker::run, queue);
  ASSERT_TRUE(frames_until([&] { return queue->waiting() < ui::kMaxWaitingOpens; }));
  EXPECT_EQ(app.open_path(paths[17]), OpenPathResult::Queued);
  EXPECT_EQ(app.pending_opens.back().id, 17u);
  ASSERT_TRUE(frames_until([&] { return app.pending_opens.empty(); }));
  EXPECT_EQ(app.tabs.size(), 17u);
  queue->stop();
  worker.join();

  // A stopped queue refuses.
  EXPECT_EQ(app.open_path(paths[16]), OpenPathResult::Failed);
  EXPECT_EQ(app.status, "Couldn't open f16.pdf: the document-open worker has stopped");
}

TEST_F(Opening, AWrongThenRightPasswordKeepsTheFollowUpsAndTheFirstRead) {
  const auto path = write_protected("locked.pdf", 3);
  if (!path) GTEST_SKIP() << "qpdf is needed to encrypt the fixture";
  first_frame();
  ui::DocumentOpenRequest request;
  request.name = "locked.pdf";
  request.path = *path;
  request.source = ui::open_source::File{*path};
  request.recovered = ui::RecoveredSnapshot{"snap-1", "locked.pdf", *path};
  request.destination = ui::LinkDestination{ui::LinkDestination::Kind::Named, 0, {}, "chapter"};
  request.then_command = "view.theme.dark";
  ASSERT_TRUE(app.start_open_worker(std::move(request)));
  ASSERT_TRUE(frames_until([&] { return app.password_prompt.has_value(); }));
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.password_prompt->message);
  EXPECT_FALSE(app.status) << "a password prompt shows no status";
  const ui::SharedBytes first_read = app.password_prompt->bytes;
  ASSERT_TRUE(first_read);

  // The file changes on disk: the retries open the bytes read first.
  write("locked.pdf", "not a PDF any more");

  app.submit_open_password(password("wrong"));
  EXPECT_FALSE(app.password_prompt);
  ASSERT_TRUE(frames_until([&] { return app.password_prompt.has_value(); }));
  EXPECT_EQ(app.password_prompt->message, "Incorrect password. Try again.");
  EXPECT_EQ(app.password_prompt->bytes, first_read);
  EXPECT_EQ(app.password_prompt->then_command, "view.theme.dark");
  ASSERT_TRUE(app.password_prompt->recovered);
  EXPECT_EQ(app.password_prompt->recovered->key, "snap-1");

  app.submit_open_password(password("user"));
  ASSERT_TRUE(frames_until([&] { return !app.tabs.empty(); }));
  EXPECT_FALSE(app.password_prompt);
  EXPECT_EQ(app.tabs[0].page_count, 3u);
  EXPECT_EQ(app.recovered_snapshots[app.tabs[0].id], "snap-1");
  EXPECT_EQ(app.status, "The linked PDF opened, but its named destination was not applied.");
  EXPECT_EQ(app.theme_preference, ui::ThemePreference::Dark);
  EXPECT_TRUE(app.snapshots_to_recover.empty());
}

TEST_F(Opening, BeforeTheFirstFrameTheFollowUpWaitsForTheRightPassword) {
  const auto path = write_protected("locked.pdf", 2);
  if (!path) GTEST_SKIP() << "qpdf is needed to encrypt the fixture";
  EXPECT_EQ(app.open_path(*path, "view.theme.dark"), OpenPathResult::Opened);
  ASSERT_TRUE(app.password_prompt);
  EXPECT_EQ(app.password_prompt->then_command, "view.theme.dark");
  EXPECT_EQ(app.theme_preference, ui::ThemePreference::System);

  app.submit_open_password(password("nope"));
  ASSERT_TRUE(app.password_prompt);
  EXPECT_EQ(app.password_prompt->message, "Incorrect password. Try again.");
  EXPECT_EQ(app.password_prompt->then_command, "view.theme.dark");
  EXPECT_TRUE(app.tabs.empty());

  app.submit_open_password(password("user"));
  EXPECT_FALSE(app.password_prompt);
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.theme_preference, ui::ThemePreference::Dark);
}

TEST_F(Opening, CancelAndANewTabReturnThePromptsSnapshot) {
  const auto path = write_protected("locked.pdf", 1);
  if (!path) GTEST_SKIP() << "qpdf is needed to encrypt the fixture";
  const auto with_snapshot = [&] {
    ui::OpenPasswordPrompt prompt;
    prompt.name = "locked.pdf";
    prompt.path = *path;
    prompt.recovered = ui::RecoveredSnapshot{"snap-2", "locked.pdf", *path};
    prompt.bytes = std::make_shared<const std::string>(testsupport::read_bytes(*path));
    return prompt;
  };
  app.password_prompt = with_snapshot();
  app.submit_open_password(std::nullopt);
  EXPECT_FALSE(app.password_prompt);
  ASSERT_EQ(app.snapshots_to_recover.size(), 1u);
  EXPECT_EQ(app.snapshots_to_recover[0].key, "snap-2");

  // Making a tab closes a pending prompt the same way.
  app.password_prompt = with_snapshot();
  EXPECT_EQ(app.open_path(write("plain.pdf", pdf_with_catalog(1))), OpenPathResult::Opened);
  EXPECT_FALSE(app.password_prompt);
  EXPECT_EQ(app.snapshots_to_recover.size(), 2u);

  // Cancelling a prompt without a snapshot leaves no trace.
  app.password_prompt = with_snapshot();
  app.password_prompt->recovered.reset();
  app.submit_open_password(std::nullopt);
  EXPECT_EQ(app.snapshots_to_recover.size(), 2u);
  EXPECT_FALSE(app.status);
}

TEST_F(Opening, OutcomesWaitWhileAQuestionIsAsked) {
  first_frame();
  // The unsaved-changes question, pending as quitting raises it.
  app.pending_close = ui::CloseRequest::quit();
  app.close_prompt = true;
  EXPECT_EQ(app.open_path(write("a.pdf", pdf_with_catalog(1))), OpenPathResult::Queued);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 5; ++i) app.logic(context);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_EQ(app.pending_opens.size(), 1u);
  app.pending_close.reset();
  app.close_prompt = false;
  ASSERT_TRUE(frames_until([&] { return !app.tabs.empty(); }));
}

TEST_F(Opening, FailuresAreReportedWithTheFileName) {
  first_frame();
  EXPECT_EQ(app.open_path(write("junk.pdf", "%PDF-1.7\nnothing here")), OpenPathResult::Queued);
  ASSERT_TRUE(frames_until([&] { return app.pending_opens.empty(); }));
  EXPECT_TRUE(app.tabs.empty());
  ASSERT_TRUE(app.status);
  EXPECT_TRUE(app.status->starts_with("Couldn't open junk.pdf: the file is not a readable PDF: ")) << *app.status;

  EXPECT_EQ(app.open_path((dir / "missing.pdf").string()), OpenPathResult::Queued);
  ASSERT_TRUE(frames_until([&] { return app.pending_opens.empty(); }));
  EXPECT_TRUE(app.status->starts_with("Couldn't read missing.pdf: ")) << *app.status;

  // A PNG is an image for the create tools, which are not there yet.
  EXPECT_EQ(app.open_path(write("scan.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest")), OpenPathResult::Queued);
  ASSERT_TRUE(frames_until([&] { return app.pending_opens.empty(); }));
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_TRUE(app.status->starts_with("Couldn't open scan.png: ")) << *app.status;
}

// ---- a new tab's first view

TEST_F(Opening, ANewTabsViewFollowsTheSettingsAndTheDocument) {
  struct Case {
    std::string label;
    std::string catalog;
    bool always_default = false;
    ui::ViewLayout layout;
    bool continuous;
    bool cover;
    ui::ZoomKind fit;
    float zoom;
    uint64_t page;  // 0-based
    std::optional<std::string> panel;
  };
  // The default view here: 125 %, single page, not continuous.
  const Case cases[] = {
      {"nothing asked", "", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::None, 1.25f, 0, "Pages"},
      {"TwoPageRight", "/PageLayout /TwoPageRight", false, ui::ViewLayout::TwoUp, false, true, ui::ZoomKind::None,
       1.25f, 0, "Pages"},
      {"TwoPageRight, default view", "/PageLayout /TwoPageRight", true, ui::ViewLayout::Single, false, false,
       ui::ZoomKind::None, 1.25f, 0, "Pages"},
      {"OneColumn", "/PageLayout /OneColumn", false, ui::ViewLayout::Single, true, false, ui::ZoomKind::None, 1.25f, 0,
       "Pages"},
      {"TwoColumnLeft", "/PageLayout /TwoColumnLeft", false, ui::ViewLayout::TwoUp, true, false, ui::ZoomKind::None,
       1.25f, 0, "Pages"},
      {"XYZ page 5 at 100 %", "/OpenAction [7 0 R /XYZ null null 1]", false, ui::ViewLayout::Single, false, false,
       ui::ZoomKind::None, 1.0f, 4, "Pages"},
      {"XYZ page 5, default view", "/OpenAction [7 0 R /XYZ null null 1]", true, ui::ViewLayout::Single, false, false,
       ui::ZoomKind::None, 1.25f, 4, "Pages"},
      {"XYZ at 250 %", "/OpenAction [3 0 R /XYZ 0 0 2.5]", false, ui::ViewLayout::Single, false, false,
       ui::ZoomKind::None, 2.5f, 0, "Pages"},
      {"FitH", "/OpenAction [4 0 R /FitH 10]", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::Width, 1.25f,
       1, "Pages"},
      {"Fit", "/OpenAction [3 0 R /Fit]", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::Page, 1.25f, 0,
       "Pages"},
      {"FitV", "/OpenAction [3 0 R /FitV 0]", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::Height, 1.25f,
       0, "Pages"},
      {"FitB", "/OpenAction [3 0 R /FitB]", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::Page, 1.25f, 0,
       "Pages"},
      {"XYZ without a zoom", "/OpenAction [3 0 R /XYZ 0 0 0]", false, ui::ViewLayout::Single, false, false,
       ui::ZoomKind::None, 1.25f, 0, "Pages"},
      {"UseOutlines", "/PageMode /UseOutlines", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::None, 1.25f,
       0, "Bookmarks"},
      {"UseAttachments", "/PageMode /UseAttachments", false, ui::ViewLayout::Single, false, false, ui::ZoomKind::None,
       1.25f, 0, "Attachments"},
      {"FullScreen over UseOC", "/PageMode /FullScreen /ViewerPreferences << /NonFullScreenPageMode /UseOC >>", false,
       ui::ViewLayout::Single, false, false, ui::ZoomKind::None, 1.25f, 0, "Layers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    App fresh;
    fresh.default_view = ui::ViewSetting{1.25f, ui::ZoomKind::None, false, false, true};
    fresh.always_default_view = c.always_default;
    const std::string path = write(c.label + ".pdf", pdf_with_catalog(8, c.catalog));
    ASSERT_EQ(fresh.open_path(path), OpenPathResult::Opened) << fresh.status.value_or("");
    const ui::DocumentTab& tab = fresh.tabs.at(0);
    EXPECT_EQ(tab.layout, c.layout);
    EXPECT_EQ(tab.continuous, c.continuous);
    EXPECT_EQ(tab.cover, c.cover);
    EXPECT_EQ(tab.fit, c.fit);
    EXPECT_FLOAT_EQ(tab.zoom, c.zoom);
    EXPECT_EQ(tab.current_page, c.page);
    EXPECT_EQ(tab.page_number_text, std::to_string(c.page + 1));
    EXPECT_EQ(tab.page_history.size(), c.page > 0 ? 1u : 0u);
    EXPECT_EQ(fresh.side_panels.side_panel, c.panel);
    EXPECT_EQ(fresh.full_screen_request.has_value(), c.catalog.find("FullScreen") != std::string::npos);
  }
}

TEST_F(Opening, TheRememberedViewWinsAndRecentFilesMoveToTheFront) {
  const std::string path = write("r.pdf", pdf_with_catalog(20, "/PageLayout /SinglePage /OpenAction [5 0 R /Fit]"));
  app.always_default_view = true;
  app.last_views.push_back(ui::LastView{App::absolute_path_text(path), 6, "150%", "two-up", true});
  for (int i = 0; i < 13; ++i) app.recent.push_back(ui::RecentFile{fmt::format("o{}", i), fmt::format("/o{}", i), 1, 1});
  app.recent.push_back(ui::RecentFile{"r.pdf", path, 1, 1});
  app.right_panel_closed = true;  // the user keeps the side panel hidden

  ASSERT_EQ(app.open_path(path), OpenPathResult::Opened);
  const ui::DocumentTab& tab = app.tabs[0];
  EXPECT_EQ(tab.layout, ui::ViewLayout::TwoUp);
  EXPECT_TRUE(tab.continuous);
  EXPECT_TRUE(tab.cover);
  EXPECT_EQ(tab.fit, ui::ZoomKind::None);
  EXPECT_FLOAT_EQ(tab.zoom, 1.5f);
  EXPECT_EQ(tab.current_page, 6u);
  EXPECT_FALSE(app.side_panels.side_panel);
  ASSERT_EQ(app.recent.size(), 12u);
  EXPECT_EQ(app.recent[0], (ui::RecentFile{"r.pdf", path, 20, testsupport::read_bytes(path).size()}));
  EXPECT_EQ(app.recent[1].name, "o0");

  // A remembered page past the end keeps the page the document chose.
  App other;
  other.last_views.push_back(ui::LastView{App::absolute_path_text(path), 30, "fit-page", "single", false});
  ASSERT_EQ(other.open_path(path), OpenPathResult::Opened);
  EXPECT_EQ(other.tabs[0].current_page, 2u);
  EXPECT_EQ(other.tabs[0].fit, ui::ZoomKind::Page);
}

TEST_F(Opening, BackgroundTabsGetTheirViewButNotTheWindowsChanges) {
  first_frame();
  const std::string active = write("a.pdf", pdf_with_catalog(1));
  ASSERT_EQ(app.open_path(active), OpenPathResult::Queued);
  ASSERT_TRUE(frames_until([&] { return app.tabs.size() == 1; }));
  app.side_panels.side_panel.reset();
  ui::DocumentOpenRequest request;
  const std::string path = write("b.pdf", pdf_with_catalog(9, "/PageMode /UseOutlines /OpenAction [6 0 R /Fit]"));
  request.name = "b.pdf";
  request.path = path;
  request.source = ui::open_source::File{path};
  request.activate = false;
  ASSERT_TRUE(app.start_open_worker(std::move(request)));
  ASSERT_TRUE(frames_until([&] { return app.tabs.size() == 2; }));
  EXPECT_EQ(app.active_tab, std::optional<size_t>(0));
  EXPECT_FALSE(app.side_panels.side_panel);
  EXPECT_EQ(app.tabs[1].current_page, 3u);
  EXPECT_EQ(app.tabs[1].fit, ui::ZoomKind::Page);
  EXPECT_EQ(app.recent.front().path, path);
}

// ---- the tab record and its title

TEST(DocumentTab, ReloadKeepsRequestsWithinTheNewPages) {
  ui::DocumentTab tab = ui::DocumentTab::create(4, std::vector<float>(10, 300.0f), ui::ViewDefaults{});
  EXPECT_EQ(tab.page_count, 10u);
  EXPECT_EQ(tab.page_number_text, "1");
  EXPECT_TRUE(tab.page_history.empty());
  EXPECT_TRUE(tab.page_textures.empty());
  tab.go_to_page(9);
  tab.selected_pages = {2, 7, 8, 9};
  tab.selection_anchor = 8;
  tab.page_textures[9] = ui::DocumentTab::PageTexture{5, 2.0f};
  tab.reload_pages(std::vector<float>(7, 300.0f));
  EXPECT_EQ(tab.current_page, 6u);
  EXPECT_EQ(tab.selected_pages, (std::set<uint64_t>{2}));
  EXPECT_FALSE(tab.selection_anchor);
  EXPECT_FALSE(tab.scroll_request);
  EXPECT_TRUE(tab.pages_reloaded);
  // The old picture stays on screen, marked stale.
  ASSERT_TRUE(tab.page_textures.contains(9));
  EXPECT_EQ(tab.page_textures[9].texture, 5u);
  EXPECT_LT(tab.page_textures[9].scale, 0);

  tab.reload_pages({});
  EXPECT_EQ(tab.current_page, 0u);
  EXPECT_EQ(tab.page_count, 0u);
}

TEST_F(Opening, TabTitles) {
  ASSERT_EQ(app.open_path(write("plain.pdf", pdf_with_catalog(1))), OpenPathResult::Opened);
  ASSERT_EQ(app.open_path(write("t.pdf", pdf_with_catalog(1, "/ViewerPreferences << /DisplayDocTitle true >>",
                                                          "/Title (Annual report)"))),
            OpenPathResult::Opened);
  app.tabs.push_back(ui::DocumentTab{.id = 99});
  struct Case {
    size_t index;
    std::optional<ui::DocumentTab::Revision> revision;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {0, std::nullopt, "plain.pdf"},
      {0, ui::DocumentTab::Revision{"Sig1", 2, true}, "plain.pdf"},  // the display name needs no revision
      {1, std::nullopt, "Annual report"},
      {1, ui::DocumentTab::Revision{"Sig1", 2, true}, "Annual report (revision 2)"},
      {1, ui::DocumentTab::Revision{"Sig1", 0, false}, "Annual report (signed version)"},
      {2, std::nullopt, std::nullopt},  // no session has the id
      {3, std::nullopt, std::nullopt},  // past the list
  };
  for (const Case& c : cases) {
    if (c.index < app.tabs.size()) app.tabs[c.index].revision = c.revision;
    EXPECT_EQ(app.tab_title(c.index), c.title) << c.index;
  }
}

}  // namespace
