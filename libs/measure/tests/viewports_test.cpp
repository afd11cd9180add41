// Page measurement viewports: the lookup, adding, and the mapping between
// the visible page and user space.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "measure/viewports.hpp"
#include "measure_fixture.hpp"

namespace quillet::measure {
namespace {

using testing::Fixture;
using testing::pdf;

std::string error_of(const auto& result) { return result ? std::string("(ok)") : result.error().to_text(); }

// A viewport whose scale has the x factor `factor`.
std::string viewport(std::string_view bbox, double factor) {
  const std::string f = fmt::format("<< /U (m) /C {} >>", factor);
  return fmt::format("<< /Type /Viewport /BBox {} /Measure << /X [{f}] /D [{f}] /A [{f}] >> >>", bbox,
                     fmt::arg("f", f));
}

double factor_at(const Fixture& f, Point p) {
  auto s = scale_at(f.doc, 0, p, 1.0 / 72, "in");
  EXPECT_TRUE(s) << error_of(s);
  return s ? s->x_factor : -1;
}

constexpr double kDefault = 1.0 / 72;

TEST(Viewports, LaterEntriesWinAndEdgesBelong) {
  Fixture f;
  f.set_entry(0, "VP",
              pdf(fmt::format("[{} {} {} {} {} {}]", viewport("[0 0 100 100]", 1), viewport("[50 50 150 150]", 2),
                              viewport("[300 300 200 200]", 3), viewport("[0 0 100]", 4),
                              viewport("[0 0 100 /x]", 5), "<< /Type /Viewport /BBox [400 400 500 500] >>")));
  EXPECT_EQ(factor_at(f, {75, 75}), 2);    // both contain it: the later one
  EXPECT_EQ(factor_at(f, {10, 10}), 1);    // later entries with broken boxes are skipped
  EXPECT_EQ(factor_at(f, {150, 50}), 2);   // an edge belongs to the box
  EXPECT_EQ(factor_at(f, {200, 300}), 3);  // a reversed box covers the same rectangle
  EXPECT_EQ(factor_at(f, {160, 160}), kDefault);
  EXPECT_EQ(error_of(scale_at(f.doc, 0, {450, 450}, 1, "in")), "viewport has no measurement scale");
  EXPECT_EQ(error_of(scale_at(f.doc, 0, {NAN, 0}, 1, "in")), std::string(kGeometryMessage));
  EXPECT_EQ(error_of(scale_at(f.doc, 1, {0, 0}, 1, "in")), "measurement page does not exist");

  // A later covering viewport without Measure fails even over an earlier one.
  f.set_entry(0, "VP", pdf(fmt::format("[{} << /BBox [0 0 10 10] >>]", viewport("[0 0 100 100]", 1))));
  EXPECT_EQ(error_of(scale_at(f.doc, 0, {5, 5}, 1, "in")), "viewport has no measurement scale");
}

TEST(Viewports, DefaultScaleAndMalformedLists) {
  Fixture f({"<< /MediaBox [0 0 612 792] /UserUnit 2 >>"});
  auto s = scale_at(f.doc, 0, {1, 1}, 1.0 / 72, "in");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->x_factor, 2.0 / 72);
  EXPECT_EQ(s->y_factor, 2.0 / 72);
  EXPECT_EQ(s->decimals, 2);
  EXPECT_EQ(s->area_unit, "in^2");
  EXPECT_EQ(s->ratio, "1 pt = 0.027777777777777776 in");

  f.set_entry(0, "VP", pdf("[]"));
  EXPECT_EQ(factor_at(f, {1, 1}), 2.0 / 72);
  f.set_entry(0, "VP", cos::Object::integer(5));
  EXPECT_EQ(error_of(scale_at(f.doc, 0, {1, 1}, 1, "in")), "invalid page viewports");
  EXPECT_EQ(error_of(add_viewport(f.doc, 0, {0, 0, 1, 1}, "a", *s)), "invalid page viewports");
}

TEST(Viewports, GeospatialViewportIsRefusedInsideOnly) {
  Fixture f;
  f.set_entry(0, "VP",
              pdf("[<< /Type /Viewport /BBox [10 10 200 200] /Measure << /Type /Measure /Subtype /GEO /GPTS [0 0 1 "
                  "1] >> >>]"));
  EXPECT_EQ(error_of(scale_at(f.doc, 0, {50, 50}, 1, "in")), std::string(kNotRectilinearMessage));
  EXPECT_EQ(factor_at(f, {300, 300}), kDefault);
}

TEST(Viewports, LookupAndAddingAreBounded) {
  const MeasureScale scale{"m", "m^2", "", 1, 1, 1, 1, 2};
  for (const size_t count : {1023u, 1024u, 1030u}) {
    Fixture f;
    std::string list = "[";
    // The first entries cover the point; with more than 1024 entries the
    // lookup never reaches them.
    for (size_t i = 0; i < count; ++i) list += viewport(i < 6 ? "[0 0 10 10]" : "[500 500 600 600]", 3) + " ";
    f.set_entry(0, "VP", pdf(list + "]"));
    EXPECT_EQ(factor_at(f, {5, 5}), count > 1024 ? kDefault : 3) << count;
    EXPECT_EQ(error_of(add_viewport(f.doc, 0, {0, 0, 1, 1}, "a", scale)),
              count < 1024 ? "(ok)" : "page has too many measurement viewports")
        << count;
  }
}

TEST(Viewports, AddingChecksItsInputAndAppends) {
  Fixture f;
  const MeasureScale scale{"ft", "ft^2", "1 in = 10 ft", 10.0 / 72, 10.0 / 72, 1, 1, 2};
  const std::string shape = "viewport needs a positive rectangle and a name of at most 256 bytes";
  EXPECT_EQ(error_of(add_viewport(f.doc, 0, {5, 0, 5, 10}, "a", scale)), shape);
  EXPECT_EQ(error_of(add_viewport(f.doc, 0, {0, 10, 5, 0}, "a", scale)), shape);
  EXPECT_EQ(error_of(add_viewport(f.doc, 0, {0, 0, 5, 10}, std::string(257, 'n'), scale)), shape);
  EXPECT_EQ(error_of(add_viewport(f.doc, 0, {0, 0, 2e9, 10}, "a", scale)), std::string(kGeometryMessage));
  EXPECT_EQ(error_of(add_viewport(f.doc, 3, {0, 0, 5, 10}, "a", scale)), "measurement page does not exist");
  MeasureScale bad = scale;
  bad.unit = "";
  EXPECT_EQ(error_of(add_viewport(f.doc, 0, {0, 0, 5, 10}, "a", bad)),
            "unit labels must be 1 to 24 printable characters");
  EXPECT_FALSE(f.page_dict(0).contains("VP"));  // nothing stored by a refusal

  ASSERT_TRUE(add_viewport(f.doc, 0, {0, 0, 100, 100}, std::string(256, 'n'), scale));
  ASSERT_TRUE(add_viewport(f.doc, 0, {0, 0, 100, 100}, "Detail \xE2\x80\x94 1", scale));
  const cos::Array vp = *f.page_dict(0).get("VP")->as_array();
  ASSERT_EQ(vp.size(), 2u);
  const cos::Dictionary& added = *vp[1].as_dict();
  EXPECT_EQ(added.entries()[0].first, "Type");
  EXPECT_EQ(*added.get("BBox"), pdf("[0.0 0.0 100.0 100.0]"));
  EXPECT_EQ(optional_text(added, "Name"), "Detail \xE2\x80\x94 1");
  auto back = scale_at(f.doc, 0, {50, 50}, 1, "in");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, scale);
}

TEST(Viewports, ReferencedListsAreWrittenThroughUnlessShared) {
  Fixture f({"<< /MediaBox [0 0 612 792] >>", "<< /MediaBox [0 0 612 792] >>", "<< /MediaBox [0 0 612 792] >>"});
  const MeasureScale scale{"m", "m^2", "", 1, 1, 1, 1, 2};
  const cos::ObjectId own = f.add_object("[]");
  const cos::ObjectId shared = f.add_object(pdf(fmt::format("[{}]", viewport("[0 0 10 10]", 4))));
  f.set_entry(0, "VP", cos::Object(own));
  f.set_entry(1, "VP", cos::Object(shared));
  f.set_entry(2, "VP", cos::Object(shared));

  ASSERT_TRUE(add_viewport(f.doc, 0, {0, 0, 10, 10}, "a", scale));
  EXPECT_EQ(f.page_dict(0).get("VP")->as_reference(), own);
  EXPECT_EQ(f.doc.get_object(own.num)->as_array()->size(), 1u);

  // The second page gets a list of its own; the third keeps the shared one.
  ASSERT_TRUE(add_viewport(f.doc, 1, {20, 20, 30, 30}, "b", scale));
  const cos::Object second = *f.page_dict(1).get("VP");
  ASSERT_TRUE(second.is_array());
  EXPECT_EQ(second.as_array()->size(), 2u);
  EXPECT_EQ(f.page_dict(2).get("VP")->as_reference(), shared);
  EXPECT_EQ(f.doc.get_object(shared.num)->as_array()->size(), 1u);
  EXPECT_EQ(scale_at(f.doc, 2, {25, 25}, 1, "m")->x_factor, 1.0);  // the default: nothing added there
}

// Pages of every rotation, with an offset crop box and a user unit.
TEST(ViewportMapping, RoundTripsAndCorners) {
  Fixture plain;
  EXPECT_EQ(*view_point_to_pdf(plain.doc, 0, {0, 0}), (Point{0, 792}));
  EXPECT_EQ(*pdf_point_to_view(plain.doc, 0, {0, 792}), (Point{0, 0}));

  for (const int rotate : {0, 90, 180, 270}) {
    for (const double unit : {1.0, 2.0}) {
      Fixture f({fmt::format("<< /MediaBox [0 0 612 792] /CropBox [30 40 530 740] /Rotate {} /UserUnit {} >>",
                             rotate, unit)});
      const double w = (rotate % 180 ? 700 : 500) * unit, h = (rotate % 180 ? 500 : 700) * unit;
      // The visible page's corners are the crop box's corners.
      for (const Point corner : {Point{0, 0}, Point{w, 0}, Point{0, h}, Point{w, h}}) {
        auto user = view_point_to_pdf(f.doc, 0, corner);
        ASSERT_TRUE(user) << error_of(user);
        EXPECT_TRUE(std::abs(user->x - 30) < 1e-9 || std::abs(user->x - 530) < 1e-9) << rotate << " " << user->x;
        EXPECT_TRUE(std::abs(user->y - 40) < 1e-9 || std::abs(user->y - 740) < 1e-9) << rotate << " " << user->y;
      }
      for (const Point p : {Point{0, 0}, Point{17.25, 400.5}, Point{-3, 1e6}}) {
        auto back = pdf_point_to_view(f.doc, 0, *view_point_to_pdf(f.doc, 0, p));
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, p.x, 1e-9 * std::max(1.0, std::abs(p.x)));
        EXPECT_NEAR(back->y, p.y, 1e-9 * std::max(1.0, std::abs(p.y)));
      }
    }
  }
  EXPECT_EQ(error_of(view_point_to_pdf(plain.doc, 0, {INFINITY, 0})), std::string(kGeometryMessage));
  EXPECT_EQ(error_of(view_point_to_pdf(plain.doc, 0, {1e9, 0})), "(ok)");
  // In range as given, out of range once mapped.
  EXPECT_EQ(error_of(view_point_to_pdf(plain.doc, 0, {0, -1e9})), std::string(kGeometryMessage));
  EXPECT_EQ(error_of(pdf_point_to_view(plain.doc, 4, {0, 0})), "measurement page does not exist");
}

}  // namespace
}  // namespace quillet::measure
