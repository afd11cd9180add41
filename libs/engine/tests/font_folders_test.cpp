#include "engine/font_folders.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "fonts/faces.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;

EnvironmentLookup environment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(FontFoldersTest, WindowsFoldersFromTheEnvironment) {
  EXPECT_TRUE(windows_font_folders(environment({})).empty());
  EXPECT_EQ(windows_font_folders(environment({{"WINDIR", "/win"}})), std::vector<fs::path>{"/win/Fonts"});
  EXPECT_EQ(windows_font_folders(environment({{"LOCALAPPDATA", "/local"}, {"WINDIR", "/win"}})),
            (std::vector<fs::path>{"/win/Fonts", "/local/Microsoft/Windows/Fonts"}));
}

TEST(FontFoldersTest, DesktopFoldersFromTheBaseDirectories) {
  EXPECT_EQ(desktop_font_folders(environment({})),
            (std::vector<fs::path>{"/usr/local/share/fonts", "/usr/share/fonts"}));
  EXPECT_EQ(
      desktop_font_folders(environment({{"HOME", "/h"}})),
      (std::vector<fs::path>{"/h/.local/share/fonts", "/h/.fonts", "/usr/local/share/fonts", "/usr/share/fonts"}));
  EXPECT_EQ(desktop_font_folders(
                environment({{"HOME", "/h"}, {"XDG_DATA_HOME", "/x"}, {"XDG_DATA_DIRS", "/a:relative::/b"}})),
            (std::vector<fs::path>{"/x/fonts", "/h/.fonts", "/a/fonts", "/b/fonts"}));
  // A relative data home is ignored.
  EXPECT_EQ(desktop_font_folders(environment({{"HOME", "/h"}, {"XDG_DATA_HOME", "x"}, {"XDG_DATA_DIRS", "/a"}})),
            (std::vector<fs::path>{"/h/.local/share/fonts", "/h/.fonts", "/a/fonts"}));
}

TEST(FontFoldersTest, FontFileNames) {
  for (const char* name : {"a.ttf", "a.TTF", "a.OtF", "x.y.otf"}) EXPECT_TRUE(is_font_file_name(name)) << name;
  for (const char* name : {"ttf", ".ttf", "a.ttc", "a.woff", "a.ttf2", "attf", "a.tt"}) {
    EXPECT_FALSE(is_font_file_name(name)) << name;
  }
}

class FontScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quillet-fonts-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const fs::path& relative, std::string_view bytes) {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  static std::vector<std::string> names(const std::vector<SystemFont>& fonts) {
    std::vector<std::string> out;
    for (const SystemFont& f : fonts) out.push_back(f.postscript_name + " " + f.path.filename().string());
    return out;
  }

  fs::path root_;
};

TEST_F(FontScanTest, FindsUsableFontsToTheThirdLevelOfSubfolders) {
  const std::string_view inter = fonts::inter_regular_data();
  write("a.TTF", inter);
  write("one/b.ttf", fonts::inter_semibold_data());
  write("one/two/three/c.otf", fonts::dancing_script_data());
  write("one/two/three/four/d.ttf", inter);  // in a folder too deep to be listed
  for (const char* name : {"x.ttc", "x.woff", "ttf", ".ttf", "one/notes.txt"}) write(name, inter);
  write("broken.ttf", "not a font at all");
  fs::create_directory_symlink(root_, root_ / "one" / "loop");
  fs::create_symlink(root_ / "a.TTF", root_ / "link.ttf");

  const std::vector<fs::path> folders{root_};
  const auto found = scan_font_folders(folders);
  ASSERT_EQ(names(found),
            (std::vector<std::string>{"DancingScript c.otf", "Inter-Regular a.TTF", "Inter-SemiBold b.ttf"}));
  EXPECT_EQ(found[1].family, "Inter");
  EXPECT_EQ(found[1].path, root_ / "a.TTF");
}

TEST_F(FontScanTest, SameFileTwiceIsOrderedByPath) {
  write("z/a.ttf", fonts::inter_regular_data());
  write("b/a.ttf", fonts::inter_regular_data());
  const std::vector<fs::path> folders{root_ / "z", root_ / "b", root_ / "z", root_ / "missing"};
  const auto found = scan_font_folders(folders);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, root_ / "b" / "a.ttf");
  EXPECT_EQ(found[1].path, root_ / "z" / "a.ttf");
}

TEST_F(FontScanTest, TooLargeFilesAreSkipped) {
  const fs::path big = write("big.ttf", fonts::inter_regular_data());
  fs::resize_file(big, 20 * 1024 * 1024);  // sparse beyond the font's own bytes
  write("small.ttf", fonts::inter_semibold_data());
  const std::vector<fs::path> folders{root_};
  EXPECT_EQ(names(scan_font_folders(folders)), std::vector<std::string>{"Inter-SemiBold small.ttf"});
}

TEST_F(FontScanTest, ByteBudgetSkipsWhatNoLongerFitsButReadsSmallerFilesLater) {
  std::vector<std::pair<std::string_view, std::string>> faces{{fonts::inter_regular_data(), "Inter-Regular"},
                                                              {fonts::inter_semibold_data(), "Inter-SemiBold"},
                                                              {fonts::dancing_script_data(), "DancingScript"}};
  std::sort(faces.begin(), faces.end(), [](auto& a, auto& b) { return a.first.size() < b.first.size(); });
  const auto& [small, small_name] = faces[0];
  const auto& [medium, medium_name] = faces[1];
  const auto& [large, large_name] = faces[2];
  ASSERT_LT(small.size(), large.size());
  // Folders come off the stack last first: medium, then large, then small.
  write("a/small.ttf", small);
  write("b/large.ttf", large);
  write("c/medium.ttf", medium);
  const std::vector<fs::path> folders{root_ / "a", root_ / "b", root_ / "c"};
  FontScanLimits limits;
  limits.byte_budget = medium.size() + small.size();
  const auto found = scan_font_folders(folders, limits);
  std::vector<std::string> expected{small_name + " small.ttf", medium_name + " medium.ttf"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(found), expected);
}

TEST_F(FontScanTest, EntryAndFolderLimits) {
  for (int i = 0; i < 6; ++i) write("f" + std::to_string(i) + "/a.ttf", fonts::inter_regular_data());
  std::vector<fs::path> folders;
  for (int i = 0; i < 6; ++i) folders.push_back(root_ / ("f" + std::to_string(i)));
  FontScanLimits limits;
  limits.max_folders = 4;
  EXPECT_EQ(scan_font_folders(folders, limits).size(), 4u);
  // Three folders and one file examined: only the last folder's font.
  limits.max_folders = 3;
  limits.max_entries = 4;
  const auto found = scan_font_folders(folders, limits);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, root_ / "f2" / "a.ttf");
}

}  // namespace
}  // namespace quillet::engine
