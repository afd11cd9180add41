// Right-to-left text in the window: an Arabic document name in the tab
// strip, screenshot under Xvfb over the automation channel, against what
// HarfBuzz's own hb-view draws with the same face at the same size.

#include <algorithm>
#include <set>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/interface_fonts.hpp"
#include "app-ui/shaped_text.hpp"
#include "testsupport/e2e.hpp"

namespace quillet::testsupport::e2e {
const char* quillet_binary() { return QUILLET_BINARY; }
}  // namespace quillet::testsupport::e2e

namespace {

using namespace quillet::testsupport;
using namespace quillet::testsupport::e2e;
namespace fs = std::filesystem;
namespace theme = quillet::ui::theme;

// A one-page document with a correct cross-reference table.
std::string one_page_pdf() {
  const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", std::size(objects) + 1);
  for (size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", std::size(objects) + 1, xref);
  return out;
}

// Ink as a 0/1 mask, half coverage or more.
struct Ink {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> on;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < static_cast<int>(width) && y < static_cast<int>(height) &&
           on[static_cast<size_t>(y) * width + static_cast<size_t>(x)] != 0;
  }
  size_t count() const { return static_cast<size_t>(std::count(on.begin(), on.end(), 1)); }
};

// The text of a window picture: coverage is the distance from the most
// common colour (the button's fill) over the largest distance found.
Ink ink_of_window(const Picture& p) {
  std::map<std::array<uint8_t, 3>, size_t> colours;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) ++colours[{p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]}];
  const auto fill = std::max_element(colours.begin(), colours.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  std::vector<int> distance(p.rgba.size() / 4);
  int most = 1;
  for (size_t i = 0; i < distance.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p.rgba[i * 4 + c]) - int(fill[c])));
    distance[i] = d;
    most = std::max(most, d);
  }
  Ink ink{p.width, p.height, {}};
  for (int d : distance) ink.on.push_back(d * 2 >= most ? 1 : 0);
  return ink;
}

// hb-view's black on white.
Ink ink_of_reference(const Picture& p) {
  Ink ink{p.width, p.height, {}};
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) ink.on.push_back(p.rgba[i] <= 127 ? 1 : 0);
  return ink;
}

// The intersection over the union of the two masks, the second moved by
// (dx, dy).
double iou(const Ink& a, const Ink& b, int dx, int dy) {
  size_t both = 0, either = 0;
  const int w = static_cast<int>(std::max(a.width, b.width)) + 8, h = static_cast<int>(std::max(a.height, b.height)) + 8;
  for (int y = -4; y < h; ++y) {
    for (int x = -4; x < w; ++x) {
      const bool p = a.at(x, y), q = b.at(x - dx, y - dy);
      both += p && q;
      either += p || q;
    }
  }
  return either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
}

// The best overlap with the ink boxes' left and top edges matched to
// within two pixels.
double best_iou(const Ink& a, const Ink& b) {
  auto box_origin = [](const Ink& ink) {
    int x0 = static_cast<int>(ink.width), y0 = static_cast<int>(ink.height);
    for (int y = 0; y < static_cast<int>(ink.height); ++y) {
      for (int x = 0; x < static_cast<int>(ink.width); ++x) {
        if (ink.at(x, y)) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
        }
      }
    }
    return std::pair{x0, y0};
  };
  const auto [ax, ay] = box_origin(a);
  const auto [bx, by] = box_origin(b);
  double best = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) best = std::max(best, iou(a, b, ax - bx + dx, ay - by + dy));
  }
  return best;
}

using ShapedText = E2eTest;

TEST_F(ShapedText, ArabicTabTitleMatchesHbView) {
  if (!have_tool("hb-view")) GTEST_SKIP() << "hb-view is not installed";
  const std::string title = "مرحبا بالعالم";
  // The face that draws the title: the first of the proportional family
  // that has its letters, as the window installs them (the system's faces
  // through fontconfig).
  const theme::FontDefinitions definitions = theme::install_fonts(quillet::ui::FallbackVariant::Default);
  const auto line = quillet::ui::text::shape_line(definitions, theme::kProportional, title, theme::kDefaultFontSize);
  if (!line) GTEST_SKIP() << "no installed face draws Arabic";
  std::set<std::string> faces;
  for (const auto& g : line->glyphs) faces.insert(g.face);
  ASSERT_EQ(faces.size(), 1u);
  const theme::FontFace& face = definitions.faces.at(*faces.begin());
  const fs::path font = session().dir() / "face.ttf";
  ASSERT_TRUE(write_file(font, face.bytes));

  const fs::path document = session().dir() / title;
  ASSERT_TRUE(write_file(document, one_page_pdf()));
  ASSERT_TRUE(session().launch());
  session().call("ui.open", {{"path", document.string()}});
  std::optional<Json> tab;
  ASSERT_TRUE(session().wait_until([&](const Json&) {
    const Json found = session().call("ui.inspect", {{"query", title}, {"role", "Tab"}})["widgets"];
    if (found.empty()) return false;
    tab = found[0];
    return true;
  }));
  // A few frames more, so that the glyph cache texture is up to date.
  std::this_thread::sleep_for(300ms);
  const Json r = (*tab)["rect"];
  const auto shot = session().screenshot({r[0], r[1], r[2], r[3]});
  ASSERT_TRUE(shot);
  EXPECT_EQ(session().quit(), 0);

  auto hb_view = [&](const std::vector<std::string>& extra) -> std::optional<Picture> {
    const fs::path out = session().dir() / "hb-view.png";
    std::vector<std::string> args = {"hb-view",
                                     "--font-file=" + font.string(),
                                     fmt::format("--face-index={}", face.index),
                                     fmt::format("--font-size={}", theme::kDefaultFontSize),
                                     "--margin=4",
                                     "--output-format=png",
                                     "--output-file=" + out.string(),
                                     "--text=" + title};
    args.insert(args.end(), extra.begin(), extra.end());
    (void)tool_output(args);
    return decode_png(read_bytes(out));
  };
  const auto reference = hb_view({});
  ASSERT_TRUE(reference);
  const Ink drawn = ink_of_window(*shot), expected = ink_of_reference(*reference);
  ASSERT_GT(expected.count(), 40u);
  ASSERT_GT(drawn.count(), 40u);
  EXPECT_GE(best_iou(drawn, expected), 0.9);

  // The measure tells shaped from unshaped text: the same letters in their
  // isolated forms, left to right, are far from the reference.
  const auto unshaped =
      hb_view({"--direction=ltr", "--features=-init,-medi,-fina,-isol,-rlig,-liga,-calt,-ccmp,-mark,-mkmk,-kern"});
  ASSERT_TRUE(unshaped);
  EXPECT_LT(best_iou(ink_of_reference(*unshaped), expected), 0.75);
}

}  // namespace
