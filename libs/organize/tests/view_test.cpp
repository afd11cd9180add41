// The initial view: reading the catalog's entries and writing them back.

#include <gtest/gtest.h>

#include "info_fixture.hpp"
#include "organize/initial_view.hpp"

namespace quillet::organize {
namespace {

using namespace testing;

cos::Object page_ref(const cos::Document& doc, uint64_t index) {
  return cos::Object(collect_pages(doc)->at(index).id);
}

cos::Array destination(cos::Object page, std::vector<cos::Object> rest) {
  cos::Array a{std::move(page)};
  for (auto& o : rest) a.push_back(std::move(o));
  return a;
}

TEST(InitialViewRead, CatalogEntries) {
  cos::Document doc = flat_document(3);
  const uint32_t yes = doc.add_object(cos::Object::boolean(true));
  put_in_catalog(doc, "PageMode", cos::Object::name("FullScreen"));
  put_in_catalog(doc, "PageLayout", cos::Object::name("TwoPageRight"));
  put_in_catalog(doc, "Lang", text("en-GB"));
  put_in_catalog(doc, "ViewerPreferences",
                 cos::Object(dict({{"DisplayDocTitle", cos::Object::reference(yes, 0)},
                                   {"HideToolbar", cos::Object::integer(1)},
                                   {"Direction", cos::Object::name("R2L")},
                                   {"NonFullScreenPageMode", cos::Object::name("UseThumbs")}})));
  InitialView view = initial_view(doc);
  EXPECT_TRUE(view.full_screen);
  EXPECT_EQ(view.page_mode, PageMode::None);
  EXPECT_EQ(view.non_full_screen_page_mode, PageMode::UseThumbs);
  EXPECT_EQ(view.page_layout, PageLayout::TwoPageRight);
  EXPECT_EQ(view.lang, "en-GB");
  EXPECT_TRUE(view.display_doc_title);
  EXPECT_FALSE(view.hide_toolbar);  // 1 is not a boolean
  EXPECT_TRUE(view.right_to_left);
  EXPECT_TRUE(display_doc_title(doc));
  put_in_catalog(doc, "ViewerPreferences", cos::Object(dict({{"DisplayDocTitle", cos::Object::integer(1)}})));
  EXPECT_FALSE(display_doc_title(doc));
}

TEST(InitialViewRead, OpenActionDestinations) {
  cos::Document doc = flat_document(3);
  struct Case {
    cos::Object action;
    uint64_t page;
    OpenView view;
  };
  const Case cases[] = {
      {cos::Object(destination(page_ref(doc, 2), {cos::Object::name("Fit")})), 2, {OpenView::Kind::FitPage}},
      {cos::Object(destination(page_ref(doc, 1), {cos::Object::name("FitR")})), 1, {}},
      {cos::Object(destination(page_ref(doc, 0), {cos::Object::name("FitBH")})), 0, {OpenView::Kind::FitVisible}},
      {cos::Object(destination(page_ref(doc, 1), {cos::Object::name("XYZ"), cos::Object(), cos::Object(),
                                                  cos::Object::real(1.0000001)})),
       1,
       {OpenView::Kind::ActualSize}},
      {cos::Object(destination(page_ref(doc, 1), {cos::Object::name("XYZ"), cos::Object(), cos::Object(),
                                                  cos::Object::real(2.5)})),
       1,
       {OpenView::Kind::Zoom, 250}},
      {cos::Object(destination(page_ref(doc, 1), {cos::Object::name("XYZ"), cos::Object(), cos::Object(),
                                                  cos::Object::integer(0)})),
       1,
       {}},
      {cos::Object(destination(page_ref(doc, 1), {cos::Object::name("XYZ"), cos::Object(), cos::Object(),
                                                  cos::Object()})),
       1,
       {}},
      {cos::Object(destination(cos::Object::integer(5), {cos::Object::name("FitH"), cos::Object()})),
       5,
       {OpenView::Kind::FitWidth}},
      {cos::Object(dict({{"S", cos::Object::name("GoTo")},
                         {"D", cos::Object(destination(page_ref(doc, 2), {cos::Object::name("FitV")}))}})),
       2,
       {OpenView::Kind::FitHeight}},
      {cos::Object(dict({{"S", cos::Object::name("JavaScript")}, {"JS", text("app.alert(1)")}})), 0, {}},
  };
  for (const Case& c : cases) {
    put_in_catalog(doc, "OpenAction", c.action);
    InitialView view = initial_view(doc);
    EXPECT_EQ(view.open_page, c.page);
    EXPECT_EQ(view.open_view, c.view);
  }
  // A named destination, through the Dests name tree.
  const uint32_t tree = doc.add_dictionary(
      dict({{"Names", cos::Object(cos::Array{cos::Object::string("chap"),
                                             cos::Object(destination(page_ref(doc, 2), {cos::Object::name("Fit")}))})}}));
  put_in_catalog(doc, "Names", cos::Object(dict({{"Dests", cos::Object::reference(tree, 0)}})));
  put_in_catalog(doc, "OpenAction", cos::Object::string("chap"));
  EXPECT_EQ(initial_view(doc).open_page, 2u);
  // An integer page beyond the document reads as it is, but cannot be written back.
  put_in_catalog(doc, "OpenAction", cos::Object(destination(cos::Object::integer(5), {cos::Object::name("Fit")})));
  EXPECT_EQ(set_initial_view(doc, initial_view(doc)).error(), Error::page_out_of_range(5));
}

TEST(InitialViewWrite, ZoomsAndDestinations) {
  cos::Document doc = flat_document(2);
  InitialView view;
  view.open_view = {OpenView::Kind::Zoom, 12000};
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_EQ(initial_view(doc).open_view, (OpenView{OpenView::Kind::Zoom, 6400}));
  view.open_view = {OpenView::Kind::Zoom, 0.5};
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_EQ(initial_view(doc).open_view, (OpenView{OpenView::Kind::Zoom, 1}));
  view.open_view = {OpenView::Kind::Zoom, 100};
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_EQ(initial_view(doc).open_view, (OpenView{OpenView::Kind::ActualSize}));
  view.open_page = 1;
  view.open_view = {OpenView::Kind::FitVisible};
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_EQ(*catalog_dict(doc).get("OpenAction"),
            cos::Object(destination(page_ref(doc, 1), {cos::Object::name("FitB")})));
  view.open_page = 0;
  view.open_view = {};
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_FALSE(catalog_dict(doc).contains("OpenAction"));
}

TEST(InitialViewWrite, ScriptActionStaysWhenTheViewIsUnchanged) {
  cos::Document doc = flat_document(2);
  const cos::Object script(dict({{"S", cos::Object::name("JavaScript")}, {"JS", text("x")}}));
  put_in_catalog(doc, "OpenAction", script);
  InitialView view = initial_view(doc);
  view.page_layout = PageLayout::OneColumn;
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_EQ(*catalog_dict(doc).get("OpenAction"), script);
  view.open_page = 1;
  view.open_view = {};
  ASSERT_TRUE(set_initial_view(doc, view));
  EXPECT_TRUE(catalog_dict(doc).get("OpenAction")->is_array());
}

TEST(InitialViewWrite, ModesPreferencesAndLanguage) {
  cos::Document doc = flat_document(1);
  put_in_catalog(doc, "ViewerPreferences",
                 cos::Object(dict({{"FitWindow", cos::Object::boolean(true)},
                                   {"PrintScaling", cos::Object::name("None")}})));
  put_in_catalog(doc, "Lang", text("fr"));
  InitialView view;
  view.full_screen = true;
  view.page_mode = PageMode::UseThumbs;
  view.hide_menubar = true;
  view.lang = "   ";
  ASSERT_TRUE(set_initial_view(doc, view));
  cos::Dictionary catalog = catalog_dict(doc);
  EXPECT_EQ(catalog.get_name("PageMode"), "FullScreen");
  EXPECT_FALSE(catalog.contains("Lang"));
  EXPECT_EQ(*catalog.get("ViewerPreferences"),
            cos::Object(dict({{"PrintScaling", cos::Object::name("None")}, {"HideMenubar", cos::Object::boolean(true)}})));
  // Only the six flags, all cleared: the dictionary goes.
  cos::Document flags = flat_document(1);
  put_in_catalog(flags, "ViewerPreferences", cos::Object(dict({{"CenterWindow", cos::Object::boolean(true)}})));
  ASSERT_TRUE(set_initial_view(flags, InitialView{}));
  EXPECT_FALSE(catalog_dict(flags).contains("ViewerPreferences"));
  EXPECT_FALSE(catalog_dict(flags).contains("PageMode"));
}

TEST(InitialViewWrite, FailuresChangeNothing) {
  cos::Document doc = flat_document(1);
  InitialView view;
  view.open_page = 1;
  EXPECT_EQ(set_initial_view(doc, view).error().message(), "page 2 does not exist");
  cos::Document broken = flat_document(1);
  broken.trailer.remove("Root");
  EXPECT_EQ(initial_view(broken), InitialView{});
  EXPECT_EQ(set_initial_view(broken, InitialView{}).error(), Error::no_page_tree());
}

}  // namespace
}  // namespace quillet::organize
