#include "data_folder.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

TEST(DataFolder, ApplicationDataFolderChoice) {
  struct Case {
    std::optional<std::string> local, xdg, home;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"/l", "/x", "/h", fs::path("/l")},
      {"", "/x", "/h", fs::path("/x")},
      {std::nullopt, "/x", "/h", fs::path("/x")},
      {"", "", "/h", fs::path("/h/.local/share")},
      {std::nullopt, std::nullopt, "/h", fs::path("/h/.local/share")},
  };
  for (const Case& c : cases) {
    ScopedEnv local("LOCALAPPDATA", c.local), xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(quillet::app::roaming_data_folder(), c.expected);
  }
  ScopedEnv local("LOCALAPPDATA", "/l");
  EXPECT_EQ(quillet::app::storage_folder("Orvane"), fs::path("/l/Orvane/data"));
}

TEST(DataFolder, MovesOfOlderFolders) {
  {
    ScopedEnv local("LOCALAPPDATA", "/l");
    const auto moves = quillet::app::data_folder_moves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].old_folder, fs::path("/l/Pressel/data"));
    EXPECT_EQ(moves[0].new_folder, fs::path("/l/Orvane/data"));
    EXPECT_EQ(moves[1].old_folder, fs::path("/l/Pressel"));
    EXPECT_EQ(moves[1].new_folder, fs::path("/l/Orvane"));
  }
  ScopedEnv local("LOCALAPPDATA", ""), xdg("XDG_DATA_HOME", "/x");
  const auto moves = quillet::app::data_folder_moves();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].old_folder, fs::path("/x/Pressel/data"));
  EXPECT_EQ(moves[0].new_folder, fs::path("/x/Orvane/data"));
}

TEST(DataFolder, MovesOnlyIntoFreePlaces) {
  TempDir dir;
  // Moved, with the new parent created.
  fs::create_directories(dir / "old1");
  write_file(dir / "old1" / "settings", "1");
  // Not moved: the new folder exists.
  fs::create_directories(dir / "old2");
  fs::create_directories(dir / "new2");
  // Not moved: the old one is a file.
  write_file(dir / "old3", "3");
  quillet::app::move_data_folders({{dir / "old1", dir / "parent" / "new1"},
                                   {dir / "old2", dir / "new2"},
                                   {dir / "old3", dir / "new3"},
                                   {dir / "missing", dir / "new4"}});
  EXPECT_EQ(testing_support::read_file(dir / "parent" / "new1" / "settings"), "1");
  EXPECT_FALSE(fs::exists(dir / "old1"));
  EXPECT_TRUE(fs::exists(dir / "old2"));
  EXPECT_TRUE(fs::exists(dir / "old3"));
  EXPECT_FALSE(fs::exists(dir / "new3"));
  EXPECT_FALSE(fs::exists(dir / "new4"));
}

TEST(DataFolder, PrivateFoldersWithParents) {
  TempDir dir;
  EXPECT_FALSE(quillet::app::create_private_directories(dir / "a/b/c"));
  for (const char* sub : {"a", "a/b", "a/b/c"}) {
    EXPECT_EQ(fs::status(dir / sub).permissions() & fs::perms::all, fs::perms::owner_all) << sub;
  }
  EXPECT_FALSE(quillet::app::create_private_directories(dir / "a/b/c"));  // existing is fine
  write_file(dir / "f", "");
  EXPECT_EQ(quillet::app::create_private_directories(dir / "f/g"), std::errc::not_a_directory);
}

}  // namespace
