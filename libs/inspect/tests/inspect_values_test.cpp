// Dates, colours, destination views, transition names, reply links and the
// XML path reader of the inspection.

#include <gtest/gtest.h>

#include <cmath>

#include "inspect/inspect.hpp"
#include "inspect/objects.hpp"

using namespace quillet;
using namespace quillet::inspect;

TEST(InspectValues, PdfDateDisplay) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"D:20240131235959+01'00'", "2024-01-31 23:59"},
      {"20240131235959Z", "2024-01-31 23:59"},
      {"D:D:202401312359", "2024-01-31 23:59"},
      {"D:202401", "D:202401"},
      {"D:2024-01-31", "D:2024-01-31"},
      {"2024-01-31 23:59", "2024-01-31 23:59"},
      {"d:20240131235959", "d:20240131235959"},
      {"D:20241331256000", "2024-13-31 25:60"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_pdf_date(in), out) << in;
}

TEST(InspectValues, HexColours) {
  EXPECT_EQ(parse_hex_colour("text", "#00FF00"), (std::array<uint8_t, 3>{0, 255, 0}));
  EXPECT_EQ(parse_hex_colour("text", "#0a0B0c"), (std::array<uint8_t, 3>{10, 11, 12}));
  for (std::string_view bad : {"00ff00", "#00ff0", "#00ff000", " #00ff00", "#+1+2+3", ""}) {
    EXPECT_FALSE(parse_hex_colour("text", bad)) << bad;
  }
  EXPECT_EQ(parse_hex_colour("background", "#00ff0").error(),
            "invalid background colour \"#00ff0\"; expected #rrggbb (six hex digits, e.g. #00ff00)");
  EXPECT_EQ(parse_hex_colour("text", "").error(),
            "invalid text colour \"\"; expected #rrggbb (six hex digits, e.g. #00ff00)");
  EXPECT_EQ(parse_hex_colour("text", "a\"b\\\n").error(),
            "invalid text colour \"a\\\"b\\\\\\n\"; expected #rrggbb (six hex digits, e.g. #00ff00)");
}

TEST(InspectValues, DestinationViews) {
  using K = DestView::Kind;
  const std::optional<float> none;
  std::vector<std::optional<float>> xyz{none, 700.0f, 0.0f};
  DestView v = parse_destination_view("XYZ", xyz);
  EXPECT_EQ(v.kind, K::Xyz);
  EXPECT_FALSE(v.left);
  EXPECT_EQ(v.top, 700.0f);
  EXPECT_FALSE(v.zoom);
  std::vector<std::optional<float>> fitr{100.0f, 200.0f, 50.0f, 20.0f};
  v = parse_destination_view("FitR", fitr);
  EXPECT_EQ(v.kind, K::FitR);
  EXPECT_EQ(v.rect, (std::array<float, 4>{50, 20, 100, 200}));
  fitr[3] = INFINITY;
  EXPECT_EQ(parse_destination_view("FitR", fitr).kind, K::Unspecified);
  EXPECT_EQ(parse_destination_view("FitR", std::span(fitr).first(3)).kind, K::Unspecified);
  EXPECT_EQ(parse_destination_view("FitB", {}).kind, K::Fit);
  EXPECT_EQ(parse_destination_view("fit", {}).kind, K::Unspecified);
  EXPECT_EQ(parse_destination_view(std::nullopt, {}).kind, K::Unspecified);
  std::vector<std::optional<float>> one{5.0f};
  EXPECT_EQ(parse_destination_view("FitBH", one).top, 5.0f);
  EXPECT_EQ(parse_destination_view("FitV", one).left, 5.0f);
}

TEST(InspectValues, TransitionStyles) {
  EXPECT_EQ(transition_style("Dissolve"), TransitionStyle::Dissolve);
  EXPECT_EQ(transition_style("Fade"), TransitionStyle::Fade);
  EXPECT_EQ(transition_style("dissolve"), TransitionStyle::R);
  EXPECT_EQ(transition_style("R"), TransitionStyle::R);
  EXPECT_EQ(transition_style("Zoom"), TransitionStyle::R);
}

namespace {

CommentInfo comment(uint64_t index, std::optional<uint64_t> parent, std::string subtype = "Text") {
  CommentInfo c;
  c.page = 0;
  c.index = index;
  c.subtype = std::move(subtype);
  if (parent) c.reply_to = AnnotKey{0, *parent};
  return c;
}

}  // namespace

TEST(InspectValues, ReplyLinksAreChecked) {
  // 0 head; 1 replies to a popup; 2 to itself; 3 and 4 to each other; 5 to
  // something missing; 6 to 0.
  std::vector<CommentInfo> list{comment(0, {}), comment(1, 7),  comment(2, 2), comment(3, 4),
                                comment(4, 3),  comment(5, 99), comment(6, 0), comment(7, {}, "Popup")};
  check_reply_links(list);
  for (size_t i = 1; i <= 5; ++i) EXPECT_FALSE(list[i].reply_to) << i;
  EXPECT_EQ(list[6].reply_to, (AnnotKey{0, 0}));
}

TEST(InspectValues, ReplyChainsLongerThan64LinksAreCut) {
  for (size_t length : {64u, 65u, 70u}) {
    std::vector<CommentInfo> list{comment(0, {})};
    for (size_t i = 1; i <= length; ++i) list.push_back(comment(i, i - 1));
    check_reply_links(list);
    for (size_t i = 1; i <= length; ++i) EXPECT_EQ(list[i].reply_to.has_value(), i <= 64) << length << " " << i;
  }
}

TEST(InspectValues, ThreadRoots) {
  std::vector<CommentInfo> list{comment(0, {}), comment(1, 0), comment(2, 1)};
  auto roots = reply_thread_roots(list);
  EXPECT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[(AnnotKey{0, 1})], (AnnotKey{0, 0}));
  EXPECT_EQ(roots[(AnnotKey{0, 2})], (AnnotKey{0, 0}));
  // An unchecked loop stops after 64 steps.
  std::vector<CommentInfo> loop{comment(0, 1), comment(1, 0)};
  roots = reply_thread_roots(loop);
  EXPECT_EQ(roots[(AnnotKey{0, 0})], (AnnotKey{0, 1}));
  EXPECT_EQ(roots[(AnnotKey{0, 1})], (AnnotKey{0, 0}));
  EXPECT_TRUE(reply_thread_roots({}).empty());
}

TEST(InspectValues, XmlPathText) {
  using inspect::xml_path_text;
  const std::string_view path[] = {"config", "acrobat", "acrobat7", "dynamicRender"};
  const std::string_view xdp_path[] = {"xdp", "config", "acrobat", "acrobat7", "dynamicRender"};
  EXPECT_EQ(xml_path_text("<config><acrobat><acrobat7><dynamicRender> forbidden </dynamicRender></acrobat7>"
                          "</acrobat></config>",
                          path),
            "forbidden");
  const std::string xdp =
      "<?xml version=\"1.0\"?><xdp:xdp xmlns:xdp=\"x\"><template><config>no</config></template>"
      "<config a='1'><!-- c --><acrobat><acrobat7><dynamicRender>required</dynamicRender></acrobat7></acrobat>"
      "</config></xdp:xdp>";
  EXPECT_EQ(xml_path_text(xdp, xdp_path), "required");
  EXPECT_FALSE(xml_path_text(xdp, path));  // config is not a top-level element there
  EXPECT_FALSE(xml_path_text("<config><acrobat><acrobat7><dynamicRender/></acrobat7></acrobat></config>", path));
  EXPECT_FALSE(xml_path_text(
      "<config><acrobat><acrobat7><dynamicRender><!-- x -->forbidden</dynamicRender></acrobat7></acrobat></config>",
      path));
  EXPECT_FALSE(xml_path_text("<config><acrobat></config>", path));
  EXPECT_EQ(xml_path_text("<a><![CDATA[<b>]]><b>x</b></a>", std::vector<std::string_view>{"a", "b"}), "x");
}

TEST(InspectValues, LoadErrorMessages) {
  EXPECT_EQ(LoadError::not_readable("the document has no pages").message(),
            "the file is not a readable PDF: the document has no pages");
  EXPECT_EQ(LoadError::password_required().message(), "the document is protected by a password");
  EXPECT_EQ(LoadError::wrong_password().message(), "the password is incorrect");
  EXPECT_EQ(
      LoadError::unsupported_encryption("encryption not supported: the file has no document identifier").message(),
      "encryption not supported: the file has no document identifier");
}

TEST(InspectValues, TextOfValue) {
  using inspect::text_of_value;
  EXPECT_EQ(text_of_value(cos::Object::string(std::string("\0 \0", 3))), "");
  EXPECT_EQ(text_of_value(cos::Object::string(std::string(" Name\0", 6))), "Name");
  EXPECT_EQ(text_of_value(cos::Object::name("a\xff")), "a\xEF\xBF\xBD");
  EXPECT_EQ(text_of_value(cos::Object::string(std::string("\xFE\xFF\x00\x41", 4))), "A");
  EXPECT_FALSE(text_of_value(cos::Object::integer(3)));
}
