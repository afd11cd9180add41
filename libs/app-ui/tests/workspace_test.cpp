// The workspace helpers: moving tabs, typed page numbers, the natural order
// of names, colours read from the settings, the tools search match, and the
// last session with the refused PDFs from images.

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app-ui/app.hpp"
#include "app-ui/workspace.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"

namespace {

using namespace quillet::ui;
namespace testsupport = quillet::testsupport;
using Json = nlohmann::json;

class Workspace : public ::testing::Test {
 protected:
  std::string write_pdf(const std::string& name, size_t pages) {
    const auto path = dir.path() / name;
    EXPECT_TRUE(testsupport::write_file(path, testsupport::flat_page_tree_pdf(pages)));
    return path.string();
  }
  std::vector<uint64_t> ids(const App& app) {
    std::vector<uint64_t> out;
    for (const DocumentTab& tab : app.tabs) out.push_back(tab.id);
    return out;
  }
  testsupport::TempDir dir;
};

TEST_F(Workspace, MovingTabsKeepsTheSameDocumentActive) {
  App app;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) ASSERT_EQ(app.open_path(write_pdf(name, 1)), OpenPathResult::Opened);
  const auto [a, b, c] = std::tuple{app.tabs[0].id, app.tabs[1].id, app.tabs[2].id};
  app.active_tab = 0;
  app.move_tab(0, 2);
  EXPECT_EQ(ids(app), (std::vector<uint64_t>{b, c, a}));
  EXPECT_EQ(app.active_tab, 2u);
  app.move_tab(0, 1);  // two tabs before the active one swap
  EXPECT_EQ(ids(app), (std::vector<uint64_t>{c, b, a}));
  EXPECT_EQ(app.active_tab, 2u);
  app.move_tab(2, 0);
  EXPECT_EQ(ids(app), (std::vector<uint64_t>{a, c, b}));
  EXPECT_EQ(app.active_tab, 0u);
  app.active_tab = 1;  // c
  app.move_tab(0, 2);  // a moves across c
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_EQ(app.tabs[0].id, c);
  // Onto itself, or beyond the list: nothing.
  const auto before = ids(app);
  app.move_tab(1, 1);
  app.move_tab(3, 0);
  app.move_tab(0, 3);
  EXPECT_EQ(ids(app), before);
  EXPECT_EQ(app.active_tab, 0u);
}

TEST(WorkspaceHelpers, TypedPageNumbers) {
  using Error = PageInputError;
  auto not_a_number = [](std::string text) { return Error{Error::NotANumber{std::move(text)}}; };
  const std::vector<std::pair<std::string, std::variant<uint64_t, PageInputError>>> cases = {
      {" 7 ", uint64_t{6}},
      {"+2", uint64_t{1}},
      {"10", uint64_t{9}},
      {"\u00a03\u2003", uint64_t{2}},
      {"0", Error{Error::OutOfRange{0, 10}}},
      {"11", Error{Error::OutOfRange{11, 10}}},
      {"-2", not_a_number("-2")},
      {"2a", not_a_number("2a")},
      {"", not_a_number("")},
      {"+", not_a_number("+")},
      {" + 2", not_a_number(" + 2")},
      {"99999999999999999999", not_a_number("99999999999999999999")},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_page_number(text, 10), expected) << text;
}

TEST(WorkspaceHelpers, NaturalOrder) {
  EXPECT_EQ(natural_compare("page2", "page10"), std::strong_ordering::less);
  EXPECT_EQ(natural_compare("Report", "report"), std::strong_ordering::equal);
  EXPECT_EQ(natural_compare("scan007", "scan7"), std::strong_ordering::equal);
  EXPECT_EQ(natural_compare("scan007b", "scan7a"), std::strong_ordering::greater);
  EXPECT_EQ(natural_compare("name", "name2"), std::strong_ordering::less);
  EXPECT_EQ(natural_compare("\u00c9t\u00e9", "\u00e9t\u00e9"), std::strong_ordering::equal);
  // U+0130 lowers to "i" and a combining dot: after a plain "i".
  EXPECT_EQ(natural_compare("i", "\u0130"), std::strong_ordering::less);
  EXPECT_EQ(natural_compare("100000000000000000000001", "99"), std::strong_ordering::greater);
  EXPECT_TRUE(name_precedes("/a/file9.pdf", "/a/file10.pdf"));
  EXPECT_FALSE(name_precedes("/a/file10.pdf", "/a/file9.pdf"));
}

TEST(WorkspaceHelpers, ColourSettings) {
  EXPECT_EQ(read_colour_setting(Json::parse("[1.5, -0.2, 0.25]")), (std::array<double, 3>{1.0, 0.0, 0.25}));
  EXPECT_EQ(read_colour_setting(Json::parse("[1, 0, 1]")), (std::array<double, 3>{1.0, 0.0, 1.0}));
  for (const char* text : {"[0.1, 0.2]", "[0.1, 0.2, 0.3, 0.4]", "[0.1, \"x\", 0.3]", "{}", "null", "[true, 0, 0]"}) {
    EXPECT_EQ(read_colour_setting(Json::parse(text)), std::nullopt) << text;
  }
}

TEST(WorkspaceHelpers, ToolsSearchMatches) {
  EXPECT_TRUE(tool_matches_query("Rotate pages", "Xoay trang", "rotate", false));
  EXPECT_TRUE(tool_matches_query("Rotate pages", "Xoay trang", "xoay", false));
  EXPECT_FALSE(tool_matches_query("Rotate pages", "Xoay trang", "trang xoay", false));
  EXPECT_TRUE(tool_matches_query("Rotate pages", "Xoay trang", "trang  xoay", true));
  EXPECT_FALSE(tool_matches_query("Rotate pages", "Xoay trang", "pages rotate", true));  // words: translated only
  EXPECT_FALSE(tool_matches_query("Rotate pages", "Xoay trang", "xoayx", true));          // no white space
}

TEST(WorkspaceHelpers, BackstageSidebarAndDebugNames) {
  EXPECT_EQ(backstage_sidebar_width(1000), 202);
  EXPECT_EQ(backstage_sidebar_width(300), 130);
  EXPECT_EQ(backstage_sidebar_width(350), 160);
  EXPECT_EQ(doc_id_name(7), "DocId(7)");
  EXPECT_EQ(zoom_kind_name(ZoomKind::Height), "Height");
}

TEST_F(Workspace, SessionCaptureAndImagesRefused) {
  App app;
  ASSERT_EQ(app.open_path(write_pdf("a.pdf", 3)), OpenPathResult::Opened);
  ASSERT_EQ(app.open_path(write_pdf("b.pdf", 3)), OpenPathResult::Opened);
  app.tabs[0].current_page = 2;
  app.active_tab = 0;
  const LastSession session = app.capture_session();
  ASSERT_EQ(session.files.size(), 2u);
  EXPECT_EQ(session.files[0].page, 2u);
  EXPECT_EQ(session.active, (dir.path() / "a.pdf").string());

  app.create_pdf_from_images({}, 0, 0);
  EXPECT_FALSE(app.status);
  app.create_pdf_from_images({{"photo.jpg", "\xff\xd8\xff"}}, 0, 0);
  EXPECT_EQ(app.status, "Creating a PDF from images is not available yet");
  EXPECT_EQ(app.tabs.size(), 2u);
}

TEST_F(Workspace, LastSessionReopensWhatItCanAndTheActiveFileInFront) {
  const std::string a = write_pdf("a.pdf", 3), b = write_pdf("b.pdf", 3), c = write_pdf("c.pdf", 5);
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_symlink(c, dir.path() / "link.pdf");
  const LastSession stored{{{a, 7}, {(dir.path() / "folder").string(), 0}, {(dir.path() / "gone.pdf").string(), 0},
                            {(dir.path() / "link.pdf").string(), 0}, {b, 1}, {c, 4}, {a, 0}},
                           c};
  {
    App off;
    off.last_session = stored;
    off.open_initial_files({});
    EXPECT_TRUE(off.tabs.empty());
    EXPECT_EQ(off.last_session, LastSession{});  // dropped all the same
  }
  App app;
  app.reopen_last_session = true;
  app.last_session = stored;
  app.open_initial_files({b});
  EXPECT_EQ(app.last_session, LastSession{});
  // a (past its end: the last page) and c, once each; b is left to the command line.
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.documents.info(app.tabs[0].id)->path, a);
  EXPECT_EQ(app.tabs[0].current_page, 2u);
  EXPECT_EQ(app.documents.info(app.tabs[1].id)->path, c);
  EXPECT_EQ(app.tabs[1].current_page, 4u);
  EXPECT_EQ(app.active_tab, 1u);
}

}  // namespace
