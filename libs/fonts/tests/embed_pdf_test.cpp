// Text set in embedded built-in faces, saved and read back by peer tools
// (poppler's pdffonts and pdftotext, test oracles).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cos/document.hpp"
#include "cos/text.hpp"
#include "cos/writer.hpp"
#include "fonts/embed.hpp"
#include "fonts/faces.hpp"
#include "fonts/program.hpp"

namespace quillet::fonts {
namespace {

using cos::Dictionary;
using cos::Object;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".pdf")) {}
  ~TempFile() { std::filesystem::remove(path); }
};

// One page showing each line in the font entered under `resource`, the
// text's characters given as the two-byte codes of the embedded mappings.
std::string page_pdf(cos::Document& doc, Dictionary fonts, const std::string& resource,
                     const std::vector<GlyphMapping>& mappings, const std::vector<std::string>& lines) {
  std::map<std::string, size_t> codes;
  for (size_t i = 0; i < mappings.size(); ++i) codes.emplace(mappings[i].text, i + 1);
  std::string content = "BT\n/" + resource + " 12 Tf\n72 720 Td\n14 TL\n";
  for (const std::string& line : lines) {
    content += "<";
    for (char32_t ch : cos::utf8_to_code_points(line)) {
      std::string key;
      cos::append_utf8(key, ch);
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04zX", codes.at(key));
      content += hex;
    }
    content += "> Tj T*\n";
  }
  content += "ET\n";

  const uint32_t contents = doc.add_object(Object(cos::Stream(Dictionary(), content)));
  Dictionary resources;
  resources.insert("Font", Object(std::move(fonts)));
  const uint32_t pages = doc.trailer.get_reference("Root")
                             .transform([&](cos::ObjectId root) { return doc.get_object(root.num); })
                             .value()
                             ->as_dict()
                             ->get_reference("Pages")
                             ->num;
  Dictionary page;
  page.insert("Type", Object::name("Page"));
  page.insert("Parent", Object::reference(pages, 0));
  page.insert("MediaBox",
              Object(cos::Array{Object::integer(0), Object::integer(0), Object::integer(612), Object::integer(792)}));
  page.insert("Resources", Object(std::move(resources)));
  page.insert("Contents", Object::reference(contents, 0));
  const uint32_t page_num = doc.add_dictionary(std::move(page));
  Dictionary tree = *doc.get_object(pages)->as_dict();
  tree.insert("Kids", Object(cos::Array{Object::reference(page_num, 0)}));
  tree.insert("Count", Object::integer(1));
  doc.set_object(pages, 0, Object(std::move(tree)));
  auto saved = doc.save_full(cos::SaveOptions{});
  EXPECT_TRUE(saved.has_value());
  return saved ? *saved : std::string();
}

// The pdffonts row of the font: its columns from "type" to "uni".
std::vector<std::string> pdffonts_row(const std::string& listing, const std::string& name) {
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(name + " ")) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    return w;
  }
  return {};
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(EmbeddedBuiltinFace, InterTextRoundTripsThroughPeerTools) {
  const std::vector<std::string> lines = {
      "Quillet embeds whole fonts.",
      "Ti\u1EBFng Vi\u1EC7t: Xin ch\u00E0o th\u1EBF gi\u1EDBi!",
      "\u0110\u1EA1i h\u1ECDc Qu\u1ED1c gia H\u00E0 N\u1ED9i \u2014 \u01B0\u1EDBc m\u01A1 \u1EE9ng d\u1EE5ng",
  };
  for (const std::string& line : lines) ASSERT_TRUE(program_covers_text(inter_regular_data(), line)) << line;

  cos::Document doc;
  Dictionary fonts;
  auto resource = embed_font(doc, fonts, inter_regular_data(), "Inter");
  ASSERT_TRUE(resource) << resource.error();
  const std::string pdf = page_pdf(doc, fonts, *resource, char_mappings(inter_regular_data()), lines);
  TempFile file("quillet-embed-inter");
  std::ofstream(file.path, std::ios::binary) << pdf;

  const auto row = pdffonts_row(run("pdffonts " + file.path.string() + " 2>&1"), "Inter");
  ASSERT_GE(row.size(), 9u);
  EXPECT_EQ(row[1] + " " + row[2], "CID TrueType");
  EXPECT_EQ(row[3], "Identity-H");
  EXPECT_EQ(row[4], "yes");  // embedded
  EXPECT_EQ(row[5], "no");   // not a subset
  EXPECT_EQ(row[6], "yes");  // ToUnicode

  const std::string text = run("pdftotext -enc UTF-8 " + file.path.string() + " - 2>&1");
  EXPECT_EQ(trimmed(text), lines[0] + "\n" + lines[1] + "\n" + lines[2]);
}

TEST(EmbeddedBuiltinFace, CffScriptFaceThroughItsGlyphCMap) {
  const std::vector<std::string> lines = {"Signed by Ada Lovelace"};
  cos::Document doc;
  Dictionary fonts;
  auto resource = embed_font(doc, fonts, dancing_script_data(), "Dancing Script");
  ASSERT_TRUE(resource) << resource.error();
  const std::string pdf = page_pdf(doc, fonts, *resource, char_mappings(dancing_script_data()), lines);
  TempFile file("quillet-embed-script");
  std::ofstream(file.path, std::ios::binary) << pdf;

  const auto row = pdffonts_row(run("pdffonts " + file.path.string() + " 2>&1"), "DancingScript");
  ASSERT_GE(row.size(), 9u);
  EXPECT_EQ(row[1], "CID");
  EXPECT_EQ(row[row.size() - 5], "yes");  // embedded
  EXPECT_EQ(row[row.size() - 3], "yes");  // ToUnicode
  EXPECT_EQ(trimmed(run("pdftotext -enc UTF-8 " + file.path.string() + " - 2>&1")), lines[0]);
  // The rendered page is not blank: the glyph CMap reaches the outlines.
  const std::string pgm = run("pdftoppm -r 30 -gray -f 1 -l 1 " + file.path.string() + " 2>/dev/null");
  const size_t pixels = pgm.find("255\n");
  ASSERT_NE(pixels, std::string::npos);
  EXPECT_NE(pgm.find_first_not_of('\xff', pixels + 4), std::string::npos);
}

}  // namespace
}  // namespace quillet::fonts
