#include "annot/readers.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cos/document.hpp"

namespace quillet::annot {
namespace {

using cos::Object;

cos::Dictionary dict_of(std::vector<cos::Dictionary::Entry> entries) { return cos::Dictionary(std::move(entries)); }

cos::Object numbers(std::initializer_list<double> values) {
  cos::Array a;
  for (double v : values) a.push_back(std::isfinite(v) && v == std::trunc(v) ? Object::integer(static_cast<int64_t>(v)) : Object::real(v));
  return Object(std::move(a));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CoreReaders, NumberArraysAndPointLists) {
  cos::Document doc;
  const cos::ObjectId indirect{doc.add_object(numbers({1, 2})), 0};
  const cos::ObjectId three{doc.add_object(Object::integer(3)), 0};
  const cos::Dictionary dict =
      dict_of({{"Rect", numbers({0, 0, 612, 792})},
               {"Bad", Object(cos::Array{Object::integer(0), Object::integer(0), Object::integer(612), Object::name("A")})},
               {"Ref", Object(indirect)},
               {"Empty", Object(cos::Array{})},
               {"Mixed", Object(cos::Array{Object::integer(1), Object::name("A"), Object(three)})},
               {"Pts", Object(cos::Array{Object::integer(10), Object::integer(20), Object::name("X"),
                                         Object::integer(30), Object::integer(40)})},
               {"Odd", numbers({1, 2, 3})},
               {"Inf", numbers({1, 2, 3, std::numeric_limits<double>::infinity()})}});
  EXPECT_EQ(rect_numbers(dict), (Numbers{0, 0, 612, 792}));
  EXPECT_EQ(number_array(dict, "Bad"), std::nullopt);
  EXPECT_EQ(number_array(dict, "Ref"), std::nullopt);
  EXPECT_EQ(number_array(dict, "Empty"), Numbers{});
  EXPECT_EQ(number_array(dict, "Missing"), std::nullopt);

  EXPECT_EQ(float_list(doc, dict, "Mixed"), (std::vector<float>{1, 0, 3}));
  EXPECT_EQ(float_list(doc, dict, "Ref"), (std::vector<float>{1, 2}));
  EXPECT_TRUE(float_list(doc, dict, "Missing").empty());

  EXPECT_EQ(point_list(dict, "Pts"), (std::vector<Point>{{10, 20}, {30, 40}}));
  EXPECT_EQ(point_list(dict, "Odd"), std::nullopt);
  EXPECT_EQ(point_list(dict, "Inf"), std::nullopt);

  const cos::Object items = numbers({1});
  EXPECT_EQ(array_items(items), *items.as_array());
  EXPECT_EQ(array_items(Object::integer(1)), std::nullopt);
  const std::vector<Object> objects{Object::integer(1), Object::name("x"), Object::real(2.5)};
  EXPECT_EQ(numbers_in(objects), (Numbers{1, 2.5}));
}

TEST(CoreReaders, BorderWidth) {
  cos::Document doc;
  const cos::ObjectId bs{doc.add_dictionary(dict_of({{"W", Object::integer(5)}})), 0};
  const struct {
    cos::Dictionary dict;
    double width;
  } cases[] = {
      {dict_of({{"BS", Object(dict_of({{"W", Object::integer(-2)}}))}}), 0},
      {dict_of({{"BS", Object(dict_of({{"W", Object::real(2.5)}}))}}), 2.5},
      {dict_of({{"BS", Object(dict_of({{"W", Object::real(kNaN)}}))}}), 0},
      {dict_of({{"BS", Object(dict_of({{"W", Object::name("x")}}))}}), 1},
      {dict_of({{"BS", Object(bs)}}), 1},
      {dict_of({{"Border", numbers({0, 0, 3})}}), 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(bs_width(cases[i].dict), cases[i].width) << i;
}

TEST(CoreReaders, ShapeChecks) {
  const Numbers twelve(12, 1.0), sixteen(16, 1.0);
  EXPECT_EQ(keep_quad_points(sixteen), sixteen);
  EXPECT_EQ(keep_quad_points(twelve), std::nullopt);
  EXPECT_EQ(keep_quad_points(Numbers{}), std::nullopt);
  EXPECT_EQ(keep_finite_rect(Numbers{1, 2, 3, kNaN}), std::nullopt);
  EXPECT_EQ(keep_finite_rect(Numbers{1, 2, 3, 4}), (Numbers{1, 2, 3, 4}));
  EXPECT_EQ(keep_point_path(Numbers{1, 2, 3, 4, 5}), std::nullopt);
  EXPECT_EQ(keep_point_path(Numbers{1, 2, 3, 4, 5, 6}), (Numbers{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(keep_positive_pair(Numbers{10, kNaN}), std::nullopt);
  EXPECT_EQ(keep_positive_pair(Numbers{10, 0}), std::nullopt);
  EXPECT_EQ(keep_positive_pair(Numbers{10, 5}), (Numbers{10, 5}));
  EXPECT_EQ(keep_line_coords(Numbers(6, 0.0)), Numbers(6, 0.0));
  EXPECT_EQ(keep_line_coords(Numbers(5, 0.0)), std::nullopt);
  EXPECT_EQ(keep_rect_insets(Numbers{0, 0, -1, 0}), std::nullopt);
  EXPECT_EQ(keep_rect_insets(Numbers{0, 0, 1, 0}), (Numbers{0, 0, 1, 0}));
  EXPECT_EQ(keep_rect_insets(std::nullopt), std::nullopt);
}

TEST(CoreReaders, BoundsIgnoreNaN) {
  const std::vector<Point> points{{0, 0}, {kNaN, 5}, {10, kNaN}};
  EXPECT_EQ(bounds_of_points(points), (Box{0, 0, 10, 5}));
  EXPECT_EQ(bounds_of_points({}), std::nullopt);
  EXPECT_EQ(bounds_of_points({}, Box{1, 2, 3, 4}), (Box{1, 2, 3, 4}));
  const std::vector<Stroke> strokes{{}, {{5, 5}}, {{-1, 7}, {2, 2}}};
  EXPECT_EQ(bounds_of_strokes(strokes), (Box{-1, 2, 5, 7}));
  EXPECT_EQ(bounds_of_two_points(Point{3, 3}, std::nullopt, Box{0, 0, 1, 1}), (Box{0, 0, 3, 3}));
  EXPECT_EQ(bounds_of_two_points(std::nullopt, std::nullopt), std::nullopt);
  const std::vector<std::pair<Point, Point>> pairs{{{1, 1}, {2, 9}}};
  EXPECT_EQ(bounds_of_point_pairs(std::nullopt, pairs, Box{-5, 0, 0, 0}), (Box{-5, 0, 2, 9}));
  const auto all_nan = bounds_of_points(std::vector<Point>{{kNaN, 1}});
  ASSERT_TRUE(all_nan);
  EXPECT_TRUE(std::isnan((*all_nan)[0]));
  EXPECT_EQ((*all_nan)[1], 1);
}

TEST(CoreReaders, FlatteningRequestGeometry) {
  const std::vector<Stroke> strokes{{}, {{1, 2}}, {{1, 2}, {3, 4}}, {{0, 0}, {1, 1}, {2, 2}}};
  const cos::Array ink = collect_ink_list(strokes);
  ASSERT_EQ(ink.size(), 3u);
  EXPECT_EQ(ink[0], Object(cos::Array{Object::real(1), Object::real(2)}));
  const cos::Array outline = collect_outline_arrays(strokes);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].as_array()->size(), 6u);
  EXPECT_EQ(flatten_points(strokes[2]), (Numbers{1, 2, 3, 4}));
  const std::vector<Quad> quads{Quad{1, 2, 3, 4, 5, 6, 7, 8}, Quad{}};
  EXPECT_EQ(flatten_quads(quads).size(), 16u);
  EXPECT_EQ(flatten_quads(quads)[7], 8);
}

TEST(CoreReaders, NoteIconAndLineEndingNames) {
  EXPECT_EQ(note_icon(dict_of({{"Name", Object::name("Help")}})), NoteIcon::Help);
  EXPECT_EQ(note_icon(dict_of({{"Name", Object::name("comment")}})), NoteIcon::Note);
  EXPECT_EQ(note_icon(dict_of({{"Name", Object::string("Help")}})), NoteIcon::Note);
  EXPECT_EQ(note_icon(cos::Dictionary{}), NoteIcon::Note);
  for (uint8_t i = 0; i < NoteIcon::kCount; ++i)
    EXPECT_EQ(note_icon(dict_of({{"Name", Object::name(note_icon_name(i))}})), i);

  EXPECT_EQ(LineEnding::from_name("OpenArrow"), LineEnding::OpenArrow);
  for (const char* bad : {"openarrow", "Arrow", ""}) EXPECT_EQ(LineEnding::from_name(bad), LineEnding::kUnknown);
  for (uint8_t i = 0; i < LineEnding::kCount; ++i) EXPECT_EQ(LineEnding::from_name(LineEnding::name(i)), i);
  EXPECT_FALSE(appearance::has_unknown_line_ending(std::vector<std::string>{}));
  EXPECT_FALSE(appearance::has_unknown_line_ending(std::vector<std::string>{"None", "Slash"}));
  EXPECT_TRUE(appearance::has_unknown_line_ending(std::vector<std::string>{"None", "Arrow"}));
  EXPECT_TRUE(appearance::has_unknown_line_ending(std::vector<std::string>{"None\xff"}));
}

TEST(CoreReaders, FixedAppearancePieces) {
  EXPECT_EQ(appearance::curve_op(1, 2.5, -0.0001, 4, 5, 6.12345), "1 2.5 0 4 5 6.123 c\n");
  const cos::Dictionary font = appearance::type1_font_dict("Helvetica-Bold");
  EXPECT_EQ(font, dict_of({{"Type", Object::name("Font")},
                           {"Subtype", Object::name("Type1")},
                           {"BaseFont", Object::name("Helvetica-Bold")},
                           {"Encoding", Object::name("WinAnsiEncoding")}}));
  const auto matrix = [](int angle) {
    const cos::Stream s = appearance::set_rotation_matrix(cos::Stream{}, angle, Box{0, 10, 100, 50});
    const cos::Object* m = s.dict.get("Matrix");
    return m ? *m : Object();
  };
  const auto reals = [](std::initializer_list<double> v) {
    cos::Array a;
    for (double d : v) a.push_back(Object::real(d));
    return Object(std::move(a));
  };
  EXPECT_TRUE(matrix(0).is_null());
  EXPECT_EQ(matrix(90), reals({0, 1, -1, 0, 100, 10}));
  EXPECT_EQ(matrix(180), reals({-1, 0, 0, -1, 100, 50}));
  EXPECT_EQ(matrix(270), reals({0, -1, 1, 0, 0, 50}));
  EXPECT_EQ(matrix(45), reals({1, 0, 0, 1, 0, 10}));
}

TEST(CoreReaders, DestinationPage) {
  cos::Document doc;
  const std::vector<cos::ObjectId> pages{{4, 0}, {5, 0}, {6, 0}};
  const cos::ObjectId dest{doc.add_object(Object(cos::Array{Object::reference(5, 0), Object::name("Fit")})), 0};
  EXPECT_EQ(links::dest_page_index(doc, pages, Object(dest)), 1u);
  EXPECT_EQ(links::dest_page_index(doc, pages, Object(cos::Array{Object::integer(5), Object::name("XYZ")})), 5u);
  EXPECT_EQ(links::dest_page_index(doc, pages, Object(cos::Array{Object::integer(-1)})), std::nullopt);
  EXPECT_EQ(links::dest_page_index(doc, pages, Object(cos::Array{Object::reference(5, 1)})), std::nullopt);
  EXPECT_EQ(links::dest_page_index(doc, pages, Object(cos::Array{})), std::nullopt);
  EXPECT_EQ(links::dest_page_index(doc, pages, Object::name("Named")), std::nullopt);
}

TEST(CoreStamps, TableNamesAndSizes) {
  EXPECT_EQ(StandardStamp::from_name("QLDynApproved"), StandardStamp::DynApproved);
  EXPECT_EQ(StandardStamp::from_name("Approved"), StandardStamp::Approved);
  EXPECT_EQ(StandardStamp::label(17), StandardStamp::label(0));
  EXPECT_EQ(StandardStamp::label(0), "APPROVED");
  for (const char* bad : {"Experimental", "approved", "Approved ", "Completed", ""})
    EXPECT_EQ(StandardStamp::from_name(bad), StandardStamp::kNone) << bad;
  for (uint8_t i = 0; i < StandardStamp::kCount; ++i) {
    EXPECT_EQ(StandardStamp::from_name(StandardStamp::name(i)), i);
    EXPECT_EQ(StandardStamp::default_size(i).height, i >= 17 ? 42 : 30);
  }
  const struct {
    uint8_t stamp;
    double width;
  } widths[] = {{0, 123.58}, {4, 80}, {11, 80}, {9, 261.9955}, {15, 136.5779}, {21, 102.67}, {16, 119.64}};
  for (const auto& w : widths) EXPECT_NEAR(StandardStamp::default_size(w.stamp).width, w.width, 0.005) << +w.stamp;
  EXPECT_EQ(StandardStamp::colour(15), (std::array<double, 3>{0.85, 0.35, 0.05}));
  EXPECT_TRUE(StandardStamp::is_sign_here(12));
  EXPECT_FALSE(StandardStamp::is_sign_here(17));
  EXPECT_TRUE(StandardStamp::is_dynamic(21));
  EXPECT_FALSE(StandardStamp::is_dynamic(22));
}

}  // namespace
}  // namespace quillet::annot
