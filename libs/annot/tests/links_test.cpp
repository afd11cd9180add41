// Link annotations: the area check, the dictionary of a new link, its look and
// target, changes, deletion, removal of all links and the listing.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <string>

#include "annot/links.hpp"
#include "edit_fixture.hpp"

namespace quillet::annot::links {
namespace {

using testing::Fixture;
using testing::pdf;
using testing::pdf_dict;
using testing::written;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string message_of(const AnnotError& e) { return error_text(e); }

LinkStyle style_of(Rgb colour, double width, LinkHighlight h, bool visible, bool dashed, bool underline) {
  return LinkStyle{colour, width, h, visible, dashed, underline};
}

TEST(LinkArea, NormalisesOrRefuses) {
  struct Case {
    Rect rect;
    std::optional<Box> box;
    std::string_view error;
  };
  const Case cases[] = {
      {{300, 400, 100, 200}, Box{100, 200, 300, 400}, ""},
      {{0, 0, 2, 2}, Box{0, 0, 2, 2}, ""},
      {{0, 0, 1.99, 50}, std::nullopt, kBadAreaSize},
      {{0, 0, 50, 1.99}, std::nullopt, kBadAreaSize},
      {{-1e308, -1e308, 1e308, 1e308}, std::nullopt, kBadAreaSize},
      {{0, 0, kInf, 10}, std::nullopt, kNotFiniteArea},
      {{0, kNaN, 10, 10}, std::nullopt, kNotFiniteArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1}));
    const auto got = check_link_area(c.rect);
    if (c.box) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, *c.box);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(message_of(got.error()), c.error);
    }
  }
}

TEST(NewLink, DictionaryKeysInOrderForBothTargets) {
  Fixture f(2);
  const LinkStyle style = style_of({1.5, -0.2, 0.5}, 20, LinkHighlight::Outline, true, true, true);
  auto to_page = add_link(f.doc, 0, Rect{300, 400, 100, 200}, LinkTarget::page(1), style);
  ASSERT_TRUE(to_page);
  EXPECT_EQ(*to_page, 0u);
  auto to_web = add_link(f.doc, 0, Rect{10, 10, 40, 20}, LinkTarget::web_address("  example.com/a b\xC3\xA9%41 "),
                         LinkStyle{});
  ASSERT_TRUE(to_web);
  EXPECT_EQ(*to_web, 1u);

  const cos::Array list = f.annots(0);
  ASSERT_EQ(list.size(), 2u);
  const std::string page_ref = fmt::format("{} 0 R", f.pages[0].num);
  EXPECT_EQ(f.object(*list[0].as_reference()),
            pdf(fmt::format("<< /Type /Annot /Subtype /Link /Rect [100.0 200.0 300.0 400.0] /P {0} /F 4 "
                            "/BS << /W 12.0 /S /D /D [3] >> /C [1.0 0.0 0.5] /H /O /Dest [{1} 0 R /Fit] >>",
                            page_ref, f.pages[1].num)));
  EXPECT_EQ(f.object(*list[1].as_reference()),
            pdf(fmt::format("<< /Type /Annot /Subtype /Link /Rect [10.0 10.0 40.0 20.0] /P {0} /F 4 "
                            "/BS << /W 1.0 /S /S >> /C [0.0 0.0 1.0] /H /I "
                            "/A << /S /URI /URI (example.com/a%20b%C3%A9%41) >> >>",
                            page_ref)));
}

TEST(NewLink, Refusals) {
  Fixture f(1);
  struct Case {
    uint64_t page;
    Rect rect;
    LinkTarget target;
    std::string message;
  };
  const Case cases[] = {
      {1, {0, 0, 10, 10}, LinkTarget::page(0), "page 2 does not exist"},
      {0, {0, 0, 10, 10}, LinkTarget::page(1), "page 2 does not exist"},
      {0, {0, 0, 1, 10}, LinkTarget::other("named destination"), std::string(kBadAreaSize)},
      {0, {0, 0, 10, 10}, LinkTarget::other("named destination"), std::string(kChooseTarget)},
      {0, {0, 0, 10, 10}, LinkTarget::web_address(" \t\u3000"), std::string(kEmptyAddress)},
  };
  for (const Case& c : cases) {
    auto got = add_link(f.doc, c.page, c.rect, c.target, LinkStyle{});
    ASSERT_FALSE(got) << c.message;
    EXPECT_EQ(message_of(got.error()), c.message);
  }
  EXPECT_TRUE(f.annots(0).empty());
}

TEST(LinkStyleWriting, ClampsAndChoosesTheBorder) {
  struct Case {
    LinkStyle style;
    std::string bs;
    std::string colour;
    std::string h;
  };
  const Case cases[] = {
      {style_of({0, 0, 1}, 0.1, LinkHighlight::None, true, false, false), "<< /W 0.5 /S /S >>", "[0.0 0.0 1.0]", "N"},
      {style_of({0, 0, 1}, 5, LinkHighlight::Push, false, false, true), "<< /W 0.0 /S /U >>", "[0.0 0.0 1.0]", "P"},
      {style_of({2, 0.25, -1}, 3, LinkHighlight::Invert, true, true, false), "<< /W 3.0 /S /D /D [3] >>",
       "[1.0 0.25 0.0]", "I"},
  };
  for (const Case& c : cases) {
    cos::Dictionary dict = pdf_dict("<< /Subtype /Link /Border [0 0 2] /BS << /W 4 /D [1 2] /Extra 1 >> /H /O >>");
    apply_link_style(dict, c.style);
    EXPECT_EQ(dict, pdf_dict(fmt::format("<< /Subtype /Link /BS {} /H /{} /C {} >>", c.bs, c.h, c.colour)))
        << c.bs;
    // The existing H keeps its place; BS is replaced whole; Border goes.
    EXPECT_EQ(dict.entries()[1].first, "BS");
    EXPECT_EQ(dict.entries()[2].first, "H");
  }
}

class ExistingLinks : public ::testing::Test {
 protected:
  Fixture f{2};
  cos::ObjectId dest, uri, note, stream_link;

  void SetUp() override {
    dest = f.add(0, fmt::format("<< /Type /Annot /Subtype /Link /Rect [1 1 50 50] /Dest [{} 0 R /XYZ 0 0 0] "
                                "/Border [0 0 3] >>",
                                f.pages[1].num));
    uri = f.add(0, "<< /Type /Annot /Subtype /Link /Rect [60 1 90 50] /A << /S /URI /URI (http://a.example) >> >>");
    note = f.add(0, "<< /Type /Annot /Subtype /Text /Rect [1 100 20 120] >>");
    stream_link = f.add(0, pdf("<< /Type /Annot /Subtype /Link /Rect [1 200 50 250] /Dest [0 /Fit] >>"));
    // A stream whose dictionary is a link.
    f.doc.set_object(stream_link.num, 0,
                     cos::Object(cos::Stream(pdf_dict("<< /Type /Annot /Subtype /Link /Rect [1 200 50 250] >>"),
                                             cos::Bytes("x"))));
    f.add_direct(0, "<< /Type /Annot /Subtype /Link /Rect [1 300 50 350] >>");
  }
};

TEST_F(ExistingLinks, ChangeKeepsWhatIsNotGiven) {
  const cos::Dictionary before = f.dict(uri);
  ASSERT_TRUE(change_link(f.doc, 0, 1, std::nullopt, std::nullopt,
                          style_of({1, 0, 0}, 2, LinkHighlight::None, true, false, false)));
  cos::Dictionary after = f.dict(uri);
  EXPECT_EQ(*after.get("Rect"), *before.get("Rect"));
  EXPECT_EQ(*after.get("A"), *before.get("A"));
  EXPECT_EQ(*after.get("C"), pdf("[1.0 0.0 0.0]"));

  // An Other target keeps the stored one; a page replaces the action; a new
  // rectangle is normalised.
  ASSERT_TRUE(change_link(f.doc, 0, 1, Rect{90, 50, 60, 1}, LinkTarget::other("Launch"), std::nullopt));
  EXPECT_EQ(*f.dict(uri).get("A"), *before.get("A"));
  EXPECT_EQ(*f.dict(uri).get("Rect"), pdf("[60.0 1.0 90.0 50.0]"));
  ASSERT_TRUE(change_link(f.doc, 0, 1, std::nullopt, LinkTarget::page(0), std::nullopt));
  EXPECT_EQ(f.dict(uri).get("A"), nullptr);
  EXPECT_EQ(*f.dict(uri).get("Dest"), pdf(fmt::format("[{} 0 R /Fit]", f.pages[0].num)));

  // A web address replaces the Dest, and a written style drops Border.
  ASSERT_TRUE(change_link(f.doc, 0, 0, std::nullopt, LinkTarget::web_address("www.example.org"), LinkStyle{}));
  after = f.dict(dest);
  EXPECT_EQ(after.get("Dest"), nullptr);
  EXPECT_EQ(after.get("Border"), nullptr);
  EXPECT_EQ(*after.get("A"), pdf("<< /S /URI /URI (www.example.org) >>"));

  // A stream link becomes a plain dictionary.
  ASSERT_TRUE(change_link(f.doc, 0, 3, std::nullopt, LinkTarget::page(1), std::nullopt));
  EXPECT_TRUE(f.object(stream_link).is_dict());
}

TEST_F(ExistingLinks, ChangeAndDeleteRefusals) {
  const auto before = written(f.doc);
  struct Case {
    uint64_t page, index;
    std::optional<Rect> rect;
    std::optional<LinkTarget> target;
    std::string message;
  };
  const Case cases[] = {
      {5, 0, std::nullopt, std::nullopt, "page 6 does not exist"},
      {0, 9, std::nullopt, std::nullopt, "there is no comment 10 on page 1"},
      {0, 4, std::nullopt, std::nullopt, std::string(kInlineLink)},
      {0, 2, std::nullopt, std::nullopt, std::string(kNotALink)},
      // The rectangle is checked before the target.
      {0, 0, Rect{0, 0, kNaN, 1}, LinkTarget::web_address(""), std::string(kNotFiniteArea)},
      {0, 0, std::nullopt, LinkTarget::web_address(" "), std::string(kEmptyAddress)},
      {0, 0, std::nullopt, LinkTarget::page(2), "page 3 does not exist"},
  };
  for (const Case& c : cases) {
    auto changed = change_link(f.doc, c.page, c.index, c.rect, c.target, std::nullopt);
    ASSERT_FALSE(changed) << c.message;
    EXPECT_EQ(message_of(changed.error()), c.message);
    if (!c.rect && !c.target) {
      auto deleted = delete_link(f.doc, c.page, c.index);
      ASSERT_FALSE(deleted) << c.message;
      EXPECT_EQ(message_of(deleted.error()), c.message);
    }
  }
  EXPECT_EQ(written(f.doc), before);
}

TEST_F(ExistingLinks, DeleteKeepsTheOthersInOrder) {
  const cos::Array list = f.annots(0);
  ASSERT_TRUE(delete_link(f.doc, 0, 0));
  const cos::Array after = f.annots(0);
  ASSERT_EQ(after.size(), list.size() - 1);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), list.begin() + 1));
  // The link object stays, unreferenced.
  EXPECT_TRUE(f.object(dest).is_dict());
}

TEST_F(ExistingLinks, RemoveAllDropsOnlyLinks) {
  // A link shared with page 2, a reference to a missing object and a note there.
  f.set_annots(1, cos::Array{cos::Object::reference(uri.num, 0), cos::Object::reference(9999, 0)});
  f.add(1, "<< /Subtype /Square /Rect [0 0 5 5] >>");

  const auto before = written(f.doc);
  auto none = remove_all_links(f.doc, std::vector<uint64_t>{7, 8});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(written(f.doc), before);

  auto first_page = remove_all_links(f.doc, std::vector<uint64_t>{0});
  ASSERT_TRUE(first_page);
  EXPECT_EQ(*first_page, 4u);  // three references and the inline link
  ASSERT_EQ(f.annots(0).size(), 1u);
  EXPECT_EQ(f.annots(0)[0], cos::Object::reference(note.num, 0));
  EXPECT_EQ(f.annots(1).size(), 3u);

  auto rest = remove_all_links(f.doc, std::nullopt);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, 1u);
  ASSERT_EQ(f.annots(1).size(), 2u);
  EXPECT_EQ(f.annots(1)[0], cos::Object::reference(9999, 0));

  auto again = remove_all_links(f.doc, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
}

TEST(LinkListing, TargetsAsStored) {
  Fixture f(3);
  const std::string p2 = fmt::format("{} 0 R", f.pages[1].num);
  struct Case {
    std::string entries;
    LinkTarget target;
  };
  const Case cases[] = {
      {fmt::format("/Dest [{} /XYZ 0 0 0]", p2), LinkTarget::page(1)},
      {"/Dest [2 /Fit]", LinkTarget::page(2)},
      {"/Dest (chapter1)", LinkTarget::other("named destination")},
      {"/Dest [99 0 R /Fit]", LinkTarget::other("named destination")},
      {"/A << /S /URI /URI (http://x.example/%20\xFF) >>", LinkTarget::web_address("http://x.example/%20\xEF\xBF\xBD")},
      {"/A << /S /URI >>", LinkTarget::web_address("")},
      {fmt::format("/A << /S /GoTo /D [{} /Fit] >>", p2), LinkTarget::page(1)},
      {"/A << /S /GoTo /D /Named >>", LinkTarget::other("named destination")},
      {"/A << /S /GoTo >>", LinkTarget::other("named destination")},
      {"/A << /S /Launch /F (x.exe) >>", LinkTarget::other("Launch")},
      {"/A << /S (URI) >>", LinkTarget::other("no action")},
      {"/A [1 2]", LinkTarget::other("no action")},
      {"", LinkTarget::other("no action")},
  };
  for (const Case& c : cases) f.add(0, fmt::format("<< /Subtype /Link /Rect [0 0 10 10] {} >>", c.entries));
  const std::vector<LinkInfo> links = list_links(f.doc);
  ASSERT_EQ(links.size(), std::size(cases));
  for (size_t i = 0; i < links.size(); ++i) EXPECT_EQ(links[i].target, cases[i].target) << cases[i].entries;
}

TEST(LinkListing, StylesAsStored) {
  Fixture f(1);
  struct Case {
    std::string entries;
    LinkStyle style;
  };
  const Case cases[] = {
      {"", LinkStyle{}},
      {"/Border [0 0 0] /H /I", style_of({0, 0, 1}, 1, LinkHighlight::Invert, false, false, false)},
      {"/Border [0 0 2.5 [3]] /C [1 0 0 0] /H /X", style_of({0, 0, 1}, 2.5, LinkHighlight::Invert, true, false, false)},
      {"/BS << /W 3 /S /D >> /Border [0 0 9] /C [0.5 2 0] /H /O",
       style_of({0.5, 2, 0}, 3, LinkHighlight::Outline, true, true, false)},
      {"/BS << /S /U >> /H /N", style_of({0, 0, 1}, 1, LinkHighlight::None, true, false, true)},
      {"/BS << /W -1 /S /DD >> /H /P", style_of({0, 0, 1}, 1, LinkHighlight::Push, false, false, false)},
      {"/BS 90 0 R /H /PP", style_of({0, 0, 1}, 4, LinkHighlight::Invert, true, false, false)},
  };
  f.doc.set_object(90, 0, pdf("<< /W 4 >>"));
  for (const Case& c : cases) f.add(0, fmt::format("<< /Subtype /Link /Rect [0 0 10 10] {} >>", c.entries));
  const std::vector<LinkInfo> links = list_links(f.doc);
  ASSERT_EQ(links.size(), std::size(cases));
  for (size_t i = 0; i < links.size(); ++i) EXPECT_EQ(links[i].style, cases[i].style) << cases[i].entries;
}

TEST(LinkListing, AddressesRectanglesAndSharing) {
  Fixture f(2);
  const cos::ObjectId shared = f.add(0, "<< /Subtype /Link /Rect [30 40 10 20] /Dest [0 /Fit] >>");
  f.add(0, "<< /Subtype /Text /Rect [0 0 10 10] >>");
  f.add(0, "<< /Subtype /Link /Rect [0 0 10] /Dest [0 /Fit] >>");
  f.add_direct(0, "<< /Subtype /Link /Rect [0 0 10 10] >>");
  f.add_direct(0, "<< /Subtype /Link /Rect [0 0 10 10] >>");
  // Listed again on the same page and on the next one.
  cos::Array first = f.annots(0);
  first.push_back(cos::Object::reference(shared.num, 0));
  f.set_annots(0, first);
  f.set_annots(1, cos::Array{cos::Object::reference(shared.num, 0)});
  // An address past what the listing copies, then a short one.
  cos::Dictionary huge = pdf_dict("<< /Subtype /Link /Rect [0 0 10 10] >>");
  cos::Dictionary action;
  action.insert("S", cos::Object::name("URI"));
  action.insert("URI", cos::Object::string(std::string(kListingAddressBudget + 1, 'a')));
  huge.insert("A", cos::Object(std::move(action)));
  f.add(1, cos::Object(std::move(huge)));
  f.add(1, "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (mailto:a@b.cd) >> >>");

  const std::vector<LinkInfo> links = list_links(f.doc);
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0].page, 0u);
  EXPECT_EQ(links[0].index, 0u);
  EXPECT_EQ(links[0].id, shared);
  EXPECT_EQ(links[0].rect, (Box{10, 20, 30, 40}));
  // Inline links are listed each time, without an id.
  EXPECT_EQ(links[1].index, 3u);
  EXPECT_EQ(links[1].id, std::nullopt);
  EXPECT_EQ(links[2].index, 4u);
  EXPECT_EQ(links[3].page, 1u);
  EXPECT_EQ(links[3].target, LinkTarget::other("web address too long"));
  EXPECT_EQ(links[4].target, LinkTarget::web_address("mailto:a@b.cd"));
}

TEST(LinkListing, NoPageTreeGivesNothing) {
  cos::Document doc;
  doc.trailer.remove("Root");
  EXPECT_TRUE(list_links(doc).empty());
  auto removed = remove_all_links(doc, std::nullopt);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), AnnotError::no_page_tree());
}

TEST(LinkNumbers, ReadNumbersFollowsReferences) {
  Fixture f(1);
  f.doc.set_object(50, 0, pdf("[1 2.5 /x 51 0 R (s)]"));
  f.doc.set_object(51, 0, cos::Object::integer(7));
  const cos::Object ref = cos::Object::reference(50, 0);
  EXPECT_EQ(read_numbers(f.doc, &ref), (std::vector<double>{1, 2.5, 7}));
  const cos::Object not_array = cos::Object::integer(3);
  EXPECT_TRUE(read_numbers(f.doc, &not_array).empty());
  EXPECT_TRUE(read_numbers(f.doc, nullptr).empty());
}

}  // namespace
}  // namespace quillet::annot::links
