// The inspection entry: whether a file opens, its version and pages, the
// choice of structure source, and the check of an edited document.

#include <gtest/gtest.h>

#include "../src/inspect_parse.hpp"
#include "cos/writer.hpp"
#include "crypt/security.hpp"
#include "inspect_fixture.hpp"
#include "testsupport/page_trees.hpp"

using namespace quillet;
using namespace quillet::inspect;
using namespace quillet::inspect::testing;
using namespace quillet::interpreter::testing;

namespace {

// The document saved with AES-256 encryption and the user password.
std::string encrypted(const std::string& pdf, std::string_view user) {
  auto doc = cos::Document::open(shared_bytes(pdf), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  EXPECT_TRUE(doc);
  crypt::NewEncryption request;
  request.seed[0] = 7;
  request.user_password = crypt::SecretBytes(user);
  request.owner_password = crypt::SecretBytes(std::string_view("owner"));
  EXPECT_TRUE(doc->set_encryption(request));
  auto saved = doc->save_full(cos::SaveOptions{});
  EXPECT_TRUE(saved) << saved.error().message();
  return saved ? *saved : std::string();
}

std::expected<InspectionReport, LoadError> open_report(const std::string& pdf,
                                                       std::optional<std::string_view> password = std::nullopt) {
  return inspect_document(shared_bytes(pdf), password);
}

}  // namespace

TEST(InspectEntry, FilesThatDoNotOpen) {
  auto garbage = open_report("this is not a PDF, only some text");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), LoadError::Kind::NotReadable);

  DocRecipe empty;
  empty.pages = {};
  auto no_pages = open_report(doc_pdf(empty));
  ASSERT_FALSE(no_pages);
  EXPECT_EQ(no_pages.error().message(), "the file is not a readable PDF: the document has no pages");
}

TEST(InspectEntry, Passwords) {
  DocRecipe recipe;
  recipe.trailer = "/Info 4 0 R";
  recipe.extra = {"<< /Title (Secret) >>"};
  const std::string pdf = encrypted(doc_pdf(recipe), "user");
  EXPECT_EQ(open_report(pdf).error().message(), "the document is protected by a password");
  EXPECT_EQ(open_report(pdf, "nope").error().message(), "the password is incorrect");
  EXPECT_EQ(open_report(pdf, "").error().message(), "the password is incorrect");
  auto opened = open_report(pdf, "user");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_TRUE(opened->encrypted);
  EXPECT_EQ(opened->title, "Secret");

  EXPECT_EQ(check_edited_document(shared_bytes(pdf), std::nullopt, 1).error().kind(),
            LoadError::Kind::PasswordRequired);
  EXPECT_TRUE(check_edited_document(shared_bytes(pdf), "user", 1));
}

TEST(InspectEntry, Versions) {
  DocRecipe recipe;
  recipe.catalog = "/Version /1.7";
  std::string pdf = doc_pdf(recipe);
  pdf.replace(0, 8, "%PDF-1.4");
  EXPECT_EQ(open_report(pdf)->version, "1.7");
  pdf = doc_pdf(DocRecipe{});
  pdf.replace(0, 8, "%PDF-2.0");
  EXPECT_EQ(open_report(pdf)->version, "2.0");
  pdf.replace(0, 8, "%PDF-x.y");
  EXPECT_EQ(open_report(pdf)->version, "1.0");
  EXPECT_EQ(open_report(pdf)->file_size, pdf.size());
}

TEST(InspectEntry, PageGeometry) {
  struct Case {
    std::string box;
    std::string extra;
    std::array<float, 4> expect_box;
    float width, height;
    uint16_t rotation;
  };
  const Case cases[] = {
      {"0 0 612 792", "/Rotate 90", {0, 0, 612, 792}, 792, 612, 90},
      {"0 0 612 792", "/Rotate -90", {0, 0, 612, 792}, 792, 612, 270},
      {"0 0 100 100", "/UserUnit 2", {0, 0, 100, 100}, 200, 200, 0},
      {"0 0 100 100", "/CropBox [200 200 300 300]", {200, 200, 200, 200}, 595.2756f, 841.8898f, 0},
      {"0 0 200 100", "/CropBox [10 20 150 90]", {10, 20, 150, 90}, 140, 70, 0},
      {"0 0 0.5 0.5", "", {0, 0, 0.5f, 0.5f}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    DocRecipe recipe;
    recipe.box = c.box;
    recipe.pages = {c.extra};
    InspectionReport report = report_of(recipe);
    ASSERT_EQ(report.pages.size(), 1u);
    const PageGeometry& g = report.pages[0];
    EXPECT_EQ(g.box, c.expect_box) << c.extra;
    EXPECT_FLOAT_EQ(g.width, c.width) << c.extra;
    EXPECT_FLOAT_EQ(g.height, c.height) << c.extra;
    EXPECT_EQ(g.rotation, c.rotation) << c.extra;
    EXPECT_EQ(g.label, "1");
  }
}

TEST(InspectEntry, UnusableSizesFallBackToLetter) {
  interpreter::PageBoxes boxes;
  boxes.media[2] = boxes.crop[2] = 3e38;
  boxes.media[3] = boxes.crop[3] = 100;
  boxes.user_unit = 10;
  const PageGeometry g = page_geometry(boxes, 4);
  EXPECT_EQ(g.width, 612);
  EXPECT_EQ(g.height, 792);
  EXPECT_EQ(g.label, "5");
}

TEST(InspectEntry, VersionAndFailureNames) {
  for (uint8_t v = 0; v <= static_cast<uint8_t>(PdfVersion::V20); ++v) {
    const std::string text = version_text(pdf_version_name(static_cast<PdfVersion>(v)));
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[1], '.');
  }
  EXPECT_EQ(version_text("Pdf20"), "2.0");
  EXPECT_EQ(load_error({ParseFailure::Kind::Decryption, DecryptionFailure::MissingIDEntry, {}}, false).message(),
            "encryption not supported: the file has no document identifier");
  EXPECT_EQ(load_error({ParseFailure::Kind::Crashed, {}, "boom"}, false).message(),
            "the file is not a readable PDF: the parser crashed: boom");
}

TEST(InspectEntry, StructureOfARepairedFileIsStillRead) {
  DocRecipe recipe;
  recipe.pages = {"", ""};
  recipe.trailer = "/Info 5 0 R";
  recipe.extra = {"<< /Title (Kept) >>"};
  std::string pdf = doc_pdf(recipe);
  // A wrong startxref makes our model repair the file; the reader reads it.
  const size_t at = pdf.rfind("startxref\n") + 10;
  pdf.replace(at, pdf.find('\n', at) - at, "12345");
  auto report = open_report(pdf);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->title, "Kept");
  EXPECT_EQ(report->pages.size(), 2u);
  EXPECT_EQ(report->pages[1].label, "2");
}

// The structure comes from the caller's parse of our model (here of other
// bytes, to tell the two apart) unless that parse needed repairs or is
// missing; the pages and the version always come from the bytes.
TEST(InspectEntry, StructureThroughTheCallersParse) {
  auto titled = [](std::string title, bool damaged) {
    DocRecipe recipe;
    recipe.pages = {"", ""};
    recipe.trailer = "/Info 5 0 R";
    recipe.extra = {"<< /Title (" + title + ") >>"};
    std::string pdf = doc_pdf(recipe);
    if (damaged) {
      const size_t at = pdf.rfind("startxref\n") + 10;
      pdf.replace(at, pdf.find('\n', at) - at, "12345");
    }
    return shared_bytes(pdf);
  };
  auto parse = [](const std::shared_ptr<const std::string>& bytes) {
    auto doc = cos::Document::open(bytes, cos::OpenCredentials::none(), cos::kFullDecodeLimit);
    EXPECT_TRUE(doc);
    return std::make_shared<const cos::Document>(std::move(*doc));
  };
  const auto bytes = titled("Bytes", false);

  auto own = inspect_document(parse(titled("Model", false)), bytes, std::nullopt);
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(own->title, "Model");
  EXPECT_EQ(own->pages.size(), 2u);
  EXPECT_EQ(own->file_size, bytes->size());

  auto repaired = inspect_document(parse(titled("Model", true)), bytes, std::nullopt);
  ASSERT_TRUE(repaired) << repaired.error().message();
  EXPECT_EQ(repaired->title, "Bytes");

  auto none = inspect_document(nullptr, bytes, std::nullopt);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->title, "Bytes");

  // Files the interpreter cannot open fail whatever the parse.
  auto garbage = inspect_document(parse(bytes), shared_bytes("not a PDF"), std::nullopt);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), LoadError::Kind::NotReadable);
}

TEST(InspectEntry, EditedDocumentCheck) {
  DocRecipe three;
  three.pages = {"", "", ""};
  EXPECT_TRUE(check_edited_document(shared_bytes(doc_pdf(three)), std::nullopt, 3));
  DocRecipe two;
  two.pages = {"", ""};
  auto changed = check_edited_document(shared_bytes(doc_pdf(two)), std::nullopt, 3);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(), "the file is not a readable PDF: the edit changed the page count from 3 to 2");
  // Damaged structure that does not affect the pages passes.
  DocRecipe damaged = three;
  damaged.catalog = "/Outlines 99 0 R /AcroForm (x)";
  EXPECT_TRUE(check_edited_document(shared_bytes(doc_pdf(damaged)), std::nullopt, 3));
  EXPECT_FALSE(check_edited_document(shared_bytes("not a pdf"), std::nullopt, 3));
}

// A /Count larger than the tree holds is not believed; a kid that is a
// reference the parser cannot load still counts, within /Count.
TEST(InspectEntry, PageCountFromTheTree) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";
  auto inflated = open_report(build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1000000 >>", page, page}));
  ASSERT_TRUE(inflated) << inflated.error().message();
  EXPECT_EQ(inflated->pages.size(), 2u);

  auto dangling = open_report(build_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 99 0 R] /Count 3 >>", page, page}));
  ASSERT_TRUE(dangling) << dangling.error().message();
  ASSERT_EQ(dangling->pages.size(), 3u);
  EXPECT_EQ(dangling->pages[0].width, 200);
  EXPECT_EQ(dangling->pages[1].height, 100);
}

// A page the tree names again, or a tree that contains itself, adds no
// page; the report's warnings say what was worked around.
TEST(InspectEntry, PageTreeRepairsAreNoted) {
  struct Case {
    const char* name;
    std::string pdf;
    size_t pages;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"plain", testsupport::flat_page_tree_pdf(3), 3, {}},
      {"one page 300,000 times",
       testsupport::repeated_page_pdf(300'000),
       1,
       {"The page tree lists 299999 pages or nodes more than once; each was kept once, giving 1 page."}},
      {"a tree that contains itself",
       testsupport::self_containing_tree_pdf(2),
       2,
       {"The page tree contains itself; it was read once, giving 2 pages."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = open_report(c.pdf);
    ASSERT_TRUE(report) << report.error().message();
    ASSERT_EQ(report->pages.size(), c.pages);
    std::vector<std::string> notes;
    for (const std::string& w : report->warnings) {
      if (w.starts_with("The page tree")) notes.push_back(w);
    }
    EXPECT_EQ(notes, c.notes);
  }
  EXPECT_EQ(open_report(testsupport::self_containing_tree_pdf(2))->pages[1].width, 101);
  EXPECT_EQ(page_tree_notes({0, false, true}, 7),
            std::vector<std::string>{
                "The page tree holds more than 1000000 references; the pages after them were left out."});
}
