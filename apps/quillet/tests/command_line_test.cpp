#include "command_line.hpp"

#include <unistd.h>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "text.hpp"

namespace {

using quillet::app::ExitWithText;
using quillet::app::LaunchArgs;
using quillet::app::StartOption;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

TEST(CommandLine, ParsesFilesSwitchesAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
    std::vector<StartOption> options;
    std::optional<std::string> control;
    bool new_window;
    bool create_images;
  };
  const std::vector<Case> cases = {
      {{"--zoom"}, {}, {{"zoom", ""}}, std::nullopt, false, false},
      {{"--zoom", "150", "a.pdf"}, {"a.pdf"}, {{"zoom", "150"}}, std::nullopt, false, false},
      {{"--fit", "a.pdf"}, {}, {{"fit", "a.pdf"}}, std::nullopt, false, false},
      {{"--", "a.pdf"}, {}, {{"", "a.pdf"}}, std::nullopt, false, false},
      {{"----zoom", "1", "---x", "2"}, {}, {{"zoom", "1"}, {"-x", "2"}}, std::nullopt, false, false},
      {{"--zoom", "--help"}, {}, {{"zoom", "--help"}}, std::nullopt, false, false},  // a value is consumed whatever it
                                                                                     // is
      {{"--page", "1", "--page", "2"}, {}, {{"page", "1"}, {"page", "2"}}, std::nullopt, false, false},
      {{"--control"}, {}, {}, std::nullopt, false, false},
      {{"--control", "a.json", "--control", "b.json"}, {}, {}, "b.json", false, false},
      {{"--control", "a.json", "--control"}, {}, {}, std::nullopt, false, false},
      {{"--control", "--new-window"}, {}, {}, "--new-window", false, false},
      {{"-x", "-", ""}, {"-x", "-", ""}, {}, std::nullopt, false, false},
      {{"--new-window", "--new-window", "--create-images", "a.png", "b.png"},
       {"a.png", "b.png"},
       {},
       std::nullopt,
       true,
       true},
      {{"file:///C:/My%20Files/a.pdf", "b.pdf"}, {"C:/My Files/a.pdf", "b.pdf"}, {}, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    const auto parsed = quillet::app::parse_command_line(c.args);
    ASSERT_TRUE(std::holds_alternative<LaunchArgs>(parsed)) << ::testing::PrintToString(c.args);
    const LaunchArgs& got = std::get<LaunchArgs>(parsed);
    EXPECT_EQ(got.files, c.files) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.options, c.options) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.control, c.control) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.new_window, c.new_window) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.create_images, c.create_images) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, HelpAndVersionEndWithTheirTextWhereverTheyStand) {
  const std::string usage = std::string(quillet::app::usage_text()) + "\n";
  const std::string version = "quillet 0.17.7\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--version"}, version},
      {{"a.pdf", "--version"}, version},
      {{"--version", "file.pdf"}, version},
      {{"file.pdf", "--help"}, usage},
      {{"-h"}, usage},
      {{"--help", "--version"}, usage},
      {{"--version", "-h"}, version},
  };
  for (const auto& [args, text] : cases) {
    const auto parsed = quillet::app::parse_command_line(args);
    ASSERT_TRUE(std::holds_alternative<ExitWithText>(parsed)) << ::testing::PrintToString(args);
    EXPECT_EQ(std::get<ExitWithText>(parsed).text, text);
  }
}

TEST(CommandLine, UsageTextByteForByte) {
  // Option lines: two spaces, the option, spaces up to column 31.
  const auto row = [](const std::string& option, const std::string& description) {
    std::string line = "  " + option;
    line.append(30 - quillet::app::char_count(line), ' ');
    return line + description;
  };
  const std::string expected =
      "Usage: quillet [options] [files\xE2\x80\xA6]\n"
      "\n"
      "Opens the files in the Quillet desktop app.\n"
      "\n"
      "Options:\n" +
      row("--new-window", "open a window of its own instead of passing the files to a running Quillet") + "\n" +
      row("--create-images [images\xE2\x80\xA6]", "put the images in one PDF and ask for the page DPI") + "\n" +
      row("--control <file>", "enable the UI control channel (quillet-cli ui --control <file> \xE2\x80\xA6)") + "\n" +
      "  --page N, --zoom 150, --layout continuous, --theme dark, \xE2\x80\xA6\n" + std::string(30, ' ') +
      "view settings applied once the files are open\n" + row("-h, --help", "print this and exit") + "\n" +
      row("--version", "print the version and exit") + "\n" +
      "\n"
      "To inspect, convert or edit PDFs from a script, use quillet-cli (quillet-cli --help).";
  EXPECT_EQ(quillet::app::usage_text(), expected);
}

TEST(FileArguments, Decoding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"file:///C:/My%20Files/a.pdf", "C:/My Files/a.pdf"},
      {"file://localhost/C:/x.pdf", "C:/x.pdf"},
      {"file:///home/x.pdf", "/home/x.pdf"},
      {"file://localhost/home/x%20y.pdf", "/home/x y.pdf"},
      {"file://server/share/a.pdf", "file://server/share/a.pdf"},
      {"file://localhostfoo/a.pdf", "file://localhostfoo/a.pdf"},
      {"file://localhost", "file://localhost"},
      {"file://", "file://"},
      {"file:/x.pdf", "file:/x.pdf"},
      {"FILE:///x.pdf", "FILE:///x.pdf"},
      {"file:///C:/a%2", "C:/a%2"},
      {"file:///a%zz%", "/a%zz%"},
      {"file:///C:/%FF.pdf", "file:///C:/%FF.pdf"},  // not UTF-8 once decoded
      {"file:///%e2%80%A6.pdf", "/\xE2\x80\xA6.pdf"},
      {"file:///a%2Fb%2f", "/a/b/"},
      {"file:///\xC3\xA9:/x", "\xC3\xA9:/x"},  // the third character, not byte, is ":"
      {"file:///a/b:c", "/a/b:c"},
      {"plain name.pdf", "plain name.pdf"},
      {"file:///\xFF", "file:///\xFF"},
  };
  for (const auto& [argument, path] : cases) {
    EXPECT_EQ(quillet::app::decode_file_argument(argument), path) << argument;
  }
}

class SplitPaths : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir.path() / name).string(); }
  void file(const std::string& name) const { write_file(dir.path() / name, "x"); }
  TempDir dir;
};

TEST_F(SplitPaths, PiecesJoinIntoExistingFiles) {
  file("a b c.pdf");
  EXPECT_EQ(quillet::app::rejoin_split_paths({at("a"), "b", "c.pdf"}), (std::vector<std::string>{at("a b c.pdf")}));
}

TEST_F(SplitPaths, ShorterWindowAfterLongerOnesFail) {
  file("a b.pdf");
  file("c.pdf");
  EXPECT_EQ(quillet::app::rejoin_split_paths({at("a"), "b.pdf", at("c.pdf")}),
            (std::vector<std::string>{at("a b.pdf"), at("c.pdf")}));
}

TEST_F(SplitPaths, LongestWindowWins) {
  file("x y");
  file("x y z");
  EXPECT_EQ(quillet::app::rejoin_split_paths({at("x"), "y", "z"}), (std::vector<std::string>{at("x y z")}));
}

TEST_F(SplitPaths, ExistingPieceIsKeptAndFoldersDoNotCount) {
  file("a");
  file("a b");
  fs::create_directory(dir.path() / "d e");
  EXPECT_EQ(quillet::app::rejoin_split_paths({at("a"), "b", at("d"), "e", "missing"}),
            (std::vector<std::string>{at("a"), "b", at("d"), "e", "missing"}));
}

TEST_F(SplitPaths, LinksToFilesCount) {
  file("target.pdf");
  fs::create_symlink(dir.path() / "target.pdf", dir.path() / "l k.pdf");
  EXPECT_EQ(quillet::app::rejoin_split_paths({at("l"), "k.pdf"}), (std::vector<std::string>{at("l k.pdf")}));
}

TEST_F(SplitPaths, AtMostThirtyTwoPieces) {
  for (const std::size_t pieces : {std::size_t{32}, std::size_t{33}}) {
    std::vector<std::string> args{at(fmt::format("{}-0", pieces))};
    std::string name = fmt::format("{}-0", pieces);
    for (std::size_t i = 1; i < pieces; ++i) {
      args.push_back(std::to_string(i));
      name += " " + std::to_string(i);
    }
    file(name);
    const auto joined = quillet::app::rejoin_split_paths(args);
    if (pieces == 32) {
      EXPECT_EQ(joined, (std::vector<std::string>{at(name)}));
    } else {
      EXPECT_EQ(joined, args);
    }
  }
}

TEST(FileArguments, MadeAbsoluteAgainstTheCurrentFolder) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(quillet::app::absolute_file_arguments({"a.pdf", "", "/x/y.pdf", "../b.pdf"}),
            (std::vector<std::string>{cwd + "/a.pdf", "", "/x/y.pdf", cwd + "/../b.pdf"}));
}

}  // namespace
