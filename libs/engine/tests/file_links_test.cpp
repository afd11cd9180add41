#include "engine/file_links.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
using file_uri::FilePathProblem;

constexpr auto kOther = FilePathProblem::OtherComputer;
constexpr auto kDevice = FilePathProblem::Device;
constexpr auto kNotFile = FilePathProblem::NotFilePath;
constexpr auto kInvalid = FilePathProblem::Invalid;

// What a conversion gives: the path, or the problem's number.
std::string outcome(const std::expected<std::string, FilePathProblem>& r) {
  return r ? *r : "code " + std::to_string(static_cast<int>(r.error()));
}
std::string code(FilePathProblem p) { return "code " + std::to_string(static_cast<int>(p)); }

struct Case {
  const char* link;
  std::optional<std::string_view> base;
  std::string expected;
};

TEST(FileUriTest, AbsolutePaths) {
  const Case cases[] = {
      {R"(C:\Docs\a.pdf)", std::nullopt, R"(C:\Docs\a.pdf)"},
      {"C:/Docs/a.pdf", std::nullopt, R"(C:\Docs\a.pdf)"},
      {R"(C:\Docs\)", std::nullopt, R"(C:\Docs)"},
      {R"(c:\x\.\y\..\z.pdf)", std::nullopt, R"(c:\x\z.pdf)"},
      {R"(..\other\b.pdf)", R"(D:\work\docs\a.pdf)", R"(D:\work\other\b.pdf)"},
      {R"(..\..\..\x.pdf)", R"(D:\work\docs\a.pdf)", code(kInvalid)},
      {"b.pdf", std::nullopt, code(kInvalid)},
      {R"(\shared\b.pdf)", R"(\\srv\team\docs\a.pdf)", R"(\\srv\team\shared\b.pdf)"},
      {R"(\shared\b.pdf)", R"(C:\docs\a.pdf)", R"(C:\shared\b.pdf)"},
      {R"(\shared\b.pdf)", std::nullopt, code(kInvalid)},
      {R"(\\srv\team\b.pdf)", R"(\\SRV\Team\x\a.pdf)", R"(\\srv\team\b.pdf)"},
      {R"(\\srv\team\b.pdf)", R"(C:\x\a.pdf)", code(kOther)},
      {R"(\\srv\team\b.pdf)", std::nullopt, code(kOther)},
      {R"(\\srv\other\b.pdf)", R"(\\srv\team\a.pdf)", code(kOther)},
      {R"(\\srv)", R"(\\srv\team\a.pdf)", code(kOther)},
      {"b.pdf", R"(\\?\UNC\srv\team\a.pdf)", R"(\\?\UNC\srv\team\b.pdf)"},
      {"C:b.pdf", R"(c:\docs\a.pdf)", R"(c:\docs\b.pdf)"},
      {"C:b.pdf", R"(D:\docs\a.pdf)", code(kInvalid)},
      {"b.pdf", R"(\\?\C:\dir\a.pdf)", R"(\\?\C:\dir\b.pdf)"},
      {R"(\\?\C:\dir\a.pdf)", std::nullopt, R"(\\?\C:\dir\a.pdf)"},
      {R"(\\?\C:\dir\)", std::nullopt, R"(\\?\C:\dir)"},
      {R"(\\?\C:\dir\..\a.pdf)", std::nullopt, code(kInvalid)},
      {R"(\\?\C:\dir\\a.pdf)", std::nullopt, code(kInvalid)},
      {R"(\\?\C:\a/b.pdf)", std::nullopt, code(kInvalid)},
      {R"(\\?\C:)", std::nullopt, code(kDevice)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(file_uri::file_uri_to_path(c.link, c.base)), c.expected) << c.link;
  }
}

TEST(FileUriTest, FileUris) {
  const Case cases[] = {
      {"file:///C:/My%20Docs/a.pdf", std::nullopt, R"(C:\My Docs\a.pdf)"},
      {"file:///C|/x.pdf", std::nullopt, R"(C:\x.pdf)"},
      {"FILE:///c:/x.pdf", std::nullopt, R"(c:\x.pdf)"},
      {"file://localhost/C:/x.pdf", std::nullopt, R"(C:\x.pdf)"},
      {"file://LocalHost", std::nullopt, code(kInvalid)},
      {"file://C:/dir/x.pdf", std::nullopt, R"(C:\dir\x.pdf)"},
      {"file://C|/dir/x.pdf", std::nullopt, R"(C:\dir\x.pdf)"},
      {"file:C:/x.pdf", std::nullopt, R"(C:\x.pdf)"},
      {"file:/C:/x.pdf", std::nullopt, R"(C:\x.pdf)"},
      {"file://server/share/x.pdf", std::nullopt, code(kOther)},
      {"file:///C:/caf%C3%A9.pdf", std::nullopt, "C:\\caf\u00e9.pdf"},
      {"file:///C:/caf%E9.pdf", std::nullopt, "C:\\caf\u00e9.pdf"},
      {"file:///C:/%80.pdf", std::nullopt, "C:\\\u20ac.pdf"},
      // A run that is not UTF-8 as a whole is read byte by byte.
      {"file:///C:/%C3%A9%E9.pdf", std::nullopt, "C:\\\u00c3\u00a9\u00e9.pdf"},
      {"file:///C:/%81.pdf", std::nullopt, code(kInvalid)},  // a C1 control
      {"file:///C:/a.pdf?page=2#x", std::nullopt, R"(C:\a.pdf)"},
      {"file:///C:/x%2Fy.pdf", std::nullopt, R"(C:\x\y.pdf)"},
      {"file:///C:/a%00b", std::nullopt, code(kInvalid)},
      {"file:///C:/%zz%41.pdf", std::nullopt, R"(C:\%zzA.pdf)"},
      {"file:///C:/100%", std::nullopt, R"(C:\100%)"},
      {"file:", std::nullopt, code(kInvalid)},
      {"file:?x", std::nullopt, code(kInvalid)},
      {"file:///dir/a.pdf", R"(E:\x\y.pdf)", R"(E:\dir\a.pdf)"},
      {"file:b.pdf", R"(E:\x\y.pdf)", R"(E:\x\b.pdf)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(file_uri::file_uri_to_path(c.link, c.base)), c.expected) << c.link;
  }
}

TEST(FileUriTest, RawResolution) {
  const Case cases[] = {
      {"b.pdf", std::nullopt, "b.pdf"},
      {R"(x\..\..\y.pdf)", std::nullopt, R"(..\y.pdf)"},
      {"x/..", std::nullopt, "."},
      {"/", std::nullopt, R"(\)"},
      {"C:", std::nullopt, "C:"},
      {"C:..\\a", std::nullopt, R"(C:..\a)"},
      {R"(\..\a)", std::nullopt, code(kInvalid)},
      {"a%20b.pdf", std::nullopt, "a%20b.pdf"},  // not a URI: nothing is decoded
      {R"(C:b.pdf)", R"(D:\docs\a.pdf)", "C:b.pdf"},
      {R"(..\b.pdf)", "docs/a.pdf", "b.pdf"},
      {R"(..\..\b.pdf)", "docs/a.pdf", R"(..\b.pdf)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(file_uri::resolve_link_target(c.link, c.base)), c.expected) << c.link;
  }
}

TEST(FileUriTest, Refusals) {
  const Case cases[] = {
      {"", std::nullopt, code(kInvalid)},
      {"https://example.com/a.pdf", std::nullopt, code(kNotFile)},
      {"mailto:someone@example.com", std::nullopt, code(kNotFile)},
      {"CON:", std::nullopt, code(kDevice)},
      {"com1.txt:", std::nullopt, code(kDevice)},
      {R"(C:\dir\NUL.txt)", std::nullopt, code(kDevice)},
      {R"(C:\dir\lpt1)", std::nullopt, code(kDevice)},
      {"C:\\dir\\COM\u00b9", std::nullopt, code(kDevice)},
      {R"(C:\dir\conin$ .x)", std::nullopt, code(kDevice)},
      {R"(C:\dir\a:b)", std::nullopt, code(kInvalid)},
      {R"(C:\dir\...)", std::nullopt, code(kInvalid)},
      {R"(C:\dir\. .)", std::nullopt, code(kInvalid)},
      {R"(\\.\PhysicalDrive0)", std::nullopt, code(kDevice)},
      {R"(\\?\GLOBALROOT\x)", std::nullopt, code(kDevice)},
      {R"(\??\C:\x)", std::nullopt, code(kDevice)},
      {R"(\\.\UNC\srv\share\a.pdf)", std::nullopt, code(kOther)},
      {"C:\\dir\uff0fa.pdf", std::nullopt, code(kInvalid)},
      {"C:\\dir\\a\tb.pdf", std::nullopt, code(kInvalid)},
      {"C:\\dir\\a\u2215b.pdf", std::nullopt, code(kInvalid)},
      {"C:\\dir\\a\xff.pdf", std::nullopt, code(kInvalid)},  // not UTF-8
      // A base that does not parse refuses relative links only.
      {"b.pdf", R"(\\?\GLOBALROOT\a.pdf)", code(kDevice)},
      {R"(C:\b.pdf)", R"(\\?\GLOBALROOT\a.pdf)", R"(C:\b.pdf)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(file_uri::resolve_link_target(c.link, c.base)), c.expected) << c.link;
  }
}

TEST(FileUriTest, BaseThatIsNotUtf8JoinsWithSystemPaths) {
  const std::string base = "/home/u/caf\xe9/docs/a.pdf";
  EXPECT_EQ(outcome(file_uri::file_uri_to_path("../other/b.pdf", base)), "/home/u/caf\xe9/other/b.pdf");
  EXPECT_EQ(outcome(file_uri::file_uri_to_path("./b.pdf", base)), "/home/u/caf\xe9/docs/b.pdf");
  EXPECT_EQ(outcome(file_uri::resolve_link_target("../../../../../b.pdf", base)), code(kInvalid));
  // Never a UNC base.
  EXPECT_EQ(outcome(file_uri::file_uri_to_path(R"(\\srv\team\b.pdf)", std::string("\\\\srv\\team\\\xe9.pdf"))),
            code(kOther));
}

TEST(FileUriTest, ParsedForms) {
  auto unc = file_uri::parse_windows_path(R"(\\?\UNC\srv\team\a\b.pdf)", true);
  ASSERT_TRUE(unc);
  EXPECT_EQ(unc->kind, file_uri::PrefixKind::Unc);
  EXPECT_TRUE(unc->verbatim);
  EXPECT_EQ(unc->server, "srv");
  EXPECT_EQ(unc->share, "team");
  EXPECT_EQ(unc->components, (std::vector<std::string>{"a", "b.pdf"}));
  // Without the checks, device names and colons pass.
  EXPECT_TRUE(file_uri::parse_windows_path(R"(C:\NUL\a:b)", false));
  EXPECT_EQ(file_uri::parse_windows_path(R"(C:\NUL\a:b)", true).error(), kDevice);
  EXPECT_FALSE(file_uri::is_reserved_device_name("CONSOLE"));
  EXPECT_FALSE(file_uri::is_reserved_device_name("COM10"));
  EXPECT_TRUE(file_uri::is_reserved_device_name("aux  .txt"));
}

// ---- local file links ------------------------------------------------------------

std::string link_outcome(const std::expected<std::string, LinkedFileError>& r) { return r ? *r : r.error().message(); }

TEST(LinkedFileTest, Resolution) {
  const std::string long_spaces = "C:\\a.pdf" + std::string(4089, ' ');
  const struct {
    std::string link;
    std::optional<std::string_view> document;
    const char* expected;
  } cases[] = {
      {"", std::nullopt, "the file specification is empty"},
      {" \t\u3000 ", std::nullopt, "the file specification is empty"},
      {std::string("C:\\a.pdf") + std::string(4088, ' '), std::nullopt, "C:\\a.pdf"},
      {long_spaces, std::nullopt, "the file specification is too long"},
      {"C:\\a\u200b.pdf", std::nullopt, "the file specification contains hidden or control characters"},
      {"C:\\a\u00a0b.pdf", std::nullopt, "the file specification contains hidden or control characters"},
      {"C:\\a\xff.pdf", std::nullopt, "the file specification contains hidden or control characters"},
      {R"(C:\docs\a.pdf)", std::nullopt, R"(C:\docs\a.pdf)"},
      {"  C:\\docs\\a.pdf\n", std::nullopt, R"(C:\docs\a.pdf)"},
      {"mailto:someone@example.com", std::nullopt,
       "only local document paths are supported: the link is not a file path"},
      {"https://example.com/a.pdf", std::nullopt,
       "only local document paths are supported: the link is not a file path"},
      {"file:///C:/a.pdf", std::nullopt, "only local document paths are supported: the link is not a file path"},
      {"../b.pdf", R"(C:\docs\a.pdf)", R"(C:\b.pdf)"},
      {"../b.pdf", std::nullopt, "a relative link needs a source document path"},
      {"b.pdf", "a.pdf", "a relative link needs a source document path"},
      {R"(\\srv\share\b.pdf)", R"(C:\docs\a.pdf)",
       "only local document paths are supported: the path is on another computer"},
      {R"(C:\con)", std::nullopt, "only local document paths are supported: the path names a device, not a file"},
      {R"(..\..\b.pdf)", R"(C:\a.pdf)", "only local document paths are supported: the path is not valid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_outcome(resolve_linked_file(c.link, c.document)), c.expected) << c.link.substr(0, 40);
  }
}

TEST(LinkedFileTest, HiddenCharacters) {
  for (char32_t c : {0x00u,   0x1Fu,   0x7Fu,   0x85u,   0x9Fu,   0xA0u,   0x1680u, 0x2007u, 0x200Bu, 0x200Fu, 0x2028u,
                     0x202Au, 0x202Eu, 0x202Fu, 0x205Fu, 0x2060u, 0x2064u, 0x2066u, 0x2069u, 0x3000u, 0xFEFFu}) {
    EXPECT_TRUE(is_hidden_character(c)) << std::hex << uint32_t(c);
  }
  for (char32_t c : {0x20u, 0x41u, 0xE9u, 0x2010u, 0x2065u, 0x2070u, 0xFEFEu}) {
    EXPECT_FALSE(is_hidden_character(c)) << std::hex << uint32_t(c);
  }
}

class LinkedPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quillet-links-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

std::string read_outcome(const fs::path& p) {
  auto r = read_linked_pdf(p);
  return r ? "bytes:" + *r : r.error().message();
}

TEST_F(LinkedPdfTest, NamesAreCheckedBeforeAnyAccess) {
  EXPECT_EQ(read_outcome(write("report.PDF", "%PDF-1.7")), "bytes:%PDF-1.7");
  for (const char* name : {"report.pdf.exe", ".pdf", "report", "report.pd", "report.pdfx", "report.pdf."}) {
    EXPECT_EQ(read_outcome(dir_ / name), "the linked file is not a .pdf file") << name;
  }
  EXPECT_EQ(read_outcome(dir_ / "missing.pdf").rfind("the linked file couldn't be read: ", 0), 0u);
}

TEST_F(LinkedPdfTest, OnlyRegularFilesOfAtMostOneGibibyte) {
  fs::create_directory(dir_ / "x.pdf");
  EXPECT_EQ(read_outcome(dir_ / "x.pdf"), "the linked path is not a regular file");
  fs::create_symlink(write("real.pdf", "%PDF"), dir_ / "link.pdf");
  EXPECT_EQ(read_outcome(dir_ / "link.pdf"), "the linked path is not a regular file");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.pdf").c_str(), 0600), 0);
  EXPECT_EQ(read_outcome(dir_ / "pipe.pdf"), "the linked path is not a regular file");

  // A sparse 2 GiB file is refused without being read.
  const fs::path big = write("big.pdf", "");
  fs::resize_file(big, 2 * kMaxLinkedFileBytes);
  EXPECT_EQ(read_outcome(big), "the linked file is too large to open");
  fs::resize_file(big, kMaxLinkedFileBytes + 1);
  EXPECT_EQ(read_outcome(big), "the linked file is too large to open");
}

}  // namespace
}  // namespace quillet::engine
