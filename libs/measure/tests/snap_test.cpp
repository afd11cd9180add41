// Snapping: the geometry collected from content streams and forms within its
// budgets, the snap target near a pointer, crowding and the 45-degree turn.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "measure/snap.hpp"
#include "measure_fixture.hpp"

namespace quillet::measure {
namespace {

using testing::Fixture;
using testing::pdf;
using testing::pdf_dict;

std::string error_of(const auto& result) { return result ? std::string("(ok)") : result.error().to_text(); }

cos::Object stream(std::string_view dict, std::string data) {
  return cos::Object(cos::Stream(pdf_dict(dict), cos::Bytes(std::move(data))));
}

// A one-page document whose content is `content`, with `resources`.
struct ContentPage : Fixture {
  explicit ContentPage(std::string content, std::string_view resources = "<< >>") {
    const cos::ObjectId id = add_object(stream("<< >>", std::move(content)));
    set_entry(0, "Contents", cos::Object(id));
    set_entry(0, "Resources", pdf(resources));
  }
  SnapGeometry geometry() const {
    auto g = snap_geometry(doc, 0);
    EXPECT_TRUE(g) << error_of(g);
    return g ? *g : SnapGeometry{};
  }
};

TEST(SnapGeometry, PathsOfContentStreams) {
  const struct {
    const char* content;
    size_t segments, endpoints, midpoints;
  } cases[] = {
      {"10 10 m 110 10 l S", 1, 2, 1},
      {"10 10 100 50 re f", 4, 8, 4},                 // no extra closing segment
      {"0 0 m 100 0 l 100 100 l f", 3, 6, 3},         // the fill closes the path
      {"0 0 m 100 0 l 100 100 l S", 2, 4, 2},         // a stroke does not
      {"0 0 m 100 0 l 100 100 l s", 3, 6, 3},         // a closing stroke does
      {"0 0 m 100 0 l 100 100 l b*", 3, 6, 3},
      {"0 0 m 100 0 l 100 100 l n", 0, 0, 0},         // not painted
      {"0 0 m 100 0 l 100 100 l h S", 3, 6, 3},
      {"0 0 m 10 0 l 20 0 m 20 10 l f", 4, 8, 4},     // each subpath closed
      {"0 0 m 100 0 l", 0, 0, 0},                     // never painted
      {"100 0 l 5 5 m 5 5 l 5 5.0000000001 l S", 0, 0, 0},  // no current point; too short
      {"0 0 m 10 0 20 0 30 0 c S", 1, 2, 1},          // a straight curve is one chord
      {"0 0 m /x 5 l 1 2 3 re l 10 0 l S", 1, 2, 1},  // unfitting operands are ignored
      {"BT /F1 12 Tf (text) Tj ET 0 0 10 10 re W n", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const SnapGeometry g = ContentPage(c.content).geometry();
    EXPECT_EQ(g.segments.size(), c.segments) << c.content;
    EXPECT_EQ(g.endpoints.size(), c.endpoints) << c.content;
    EXPECT_EQ(g.midpoints.size(), c.midpoints) << c.content;
    EXPECT_FALSE(g.truncated) << c.content;
    EXPECT_EQ(g.unreadable, 0u) << c.content;
  }

  SnapGeometry line = ContentPage("10 10 m 110 10 l S").geometry();
  EXPECT_EQ(line.segments[0], (Segment{10, 10, 110, 10}));
  EXPECT_EQ(line.midpoints[0], (Point{60, 10}));
  SnapGeometry filled = ContentPage("0 0 m 100 0 l 100 100 l f").geometry();
  EXPECT_EQ(filled.segments[2], (Segment{100, 100, 0, 0}));
  EXPECT_EQ(filled.midpoints[2], (Point{50, 50}));
  EXPECT_EQ(ContentPage("2 0 0 2 0 0 cm 5 5 m 10 5 l S").geometry().segments[0], (Segment{10, 10, 20, 10}));
  EXPECT_EQ(ContentPage("q 2 0 0 2 0 0 cm Q 5 5 m 10 5 l S").geometry().segments[0], (Segment{5, 5, 10, 5}));
  // A Q without its q goes back to the walk's starting matrix.
  EXPECT_EQ(ContentPage("2 0 0 2 0 0 cm Q Q 5 5 m 10 5 l S").geometry().segments[0], (Segment{5, 5, 10, 5}));
}

TEST(SnapGeometry, CurvesAreFlattenedWithinTolerance) {
  // A quarter circle of radius 100 about the origin.
  constexpr double k = 55.22847498;
  const SnapGeometry g = ContentPage(fmt::format("100 0 m 100 {k} {k} 100 0 100 c S", fmt::arg("k", k))).geometry();
  ASSERT_GT(g.segments.size(), 4u);
  EXPECT_EQ(g.endpoints, (std::vector<Point>{{100, 0}, {0, 100}}));
  ASSERT_EQ(g.midpoints.size(), 1u);
  EXPECT_NEAR(std::hypot(g.midpoints[0].x, g.midpoints[0].y), 100, 0.05);  // the curve's point at 0.5
  for (const Segment& s : g.segments) {
    // Each chord ends on the curve and its middle lies within 0.2 of it.
    EXPECT_NEAR(std::hypot(s.x1, s.y1), 100, 0.05);
    EXPECT_GT(std::hypot((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2), 100 - 0.25);
  }
  EXPECT_EQ(g.segments.front().x0, 100);
  EXPECT_EQ(g.segments.back().y1, 100);
  // v and y take one control point from the current or the end point.
  EXPECT_EQ(ContentPage("0 0 m 10 0 20 0 v S").geometry().segments.size(), 1u);
  EXPECT_EQ(ContentPage("0 0 m 10 0 20 0 y S").geometry().endpoints, (std::vector<Point>{{0, 0}, {20, 0}}));
  // A curve out of range is left out and the current point stays.
  EXPECT_EQ(ContentPage("0 0 m 0 0 0 0 2e9 0 c 10 0 l S").geometry().segments[0], (Segment{0, 0, 10, 0}));
}

TEST(SnapGeometry, FormsWithMatrixAndCycles) {
  Fixture f;
  const cos::ObjectId shifted =
      f.add_object(stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 100 0] >>", "0 0 m 10 0 l S"));
  // A form that paints itself, through its own resources.
  const uint32_t self = f.doc.next_object_number();
  f.doc.set_object(self, 0,
                   stream(fmt::format("<< /Subtype /Form /Resources << /XObject << /Me {} 0 R >> >> >>", self),
                          "0 50 m 10 50 l S /Me Do"));
  const cos::ObjectId image = f.add_object(stream("<< /Subtype /Image /Width 1 /Height 1 >>", "x"));
  const cos::ObjectId content =
      f.add_object(stream("<< >>", "/Shifted Do 2 0 0 2 0 0 cm /Shifted Do /Self Do /Image Do /Missing Do"));
  f.set_entry(0, "Contents", cos::Object(content));
  f.set_entry(0, "Resources",
              pdf(fmt::format("<< /XObject << /Shifted {} 0 R /Self {} 0 R /Image {} 0 R >> >>", shifted.num, self,
                              image.num)));
  auto g = snap_geometry(f.doc, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->segments,
            (std::vector<Segment>{{100, 0, 110, 0}, {200, 0, 220, 0}, {0, 100, 20, 100}}));
  EXPECT_FALSE(g->truncated);
  EXPECT_EQ(error_of(snap_geometry(f.doc, 1)), "measurement page does not exist");
}

TEST(SnapGeometry, BudgetsAndUnreadableContent) {
  std::string lines;
  for (int i = 0; i < 30'000; ++i) lines += fmt::format("0 {0} m 10 {0} l S ", i);
  // Three points a line: the point budget ends these first.
  const SnapGeometry many = ContentPage(lines).geometry();
  EXPECT_TRUE(many.truncated);
  EXPECT_LE(many.segments.size(), kMaxSnapSegments);
  EXPECT_LE(many.endpoints.size() + many.midpoints.size(), kMaxSnapPoints);
  EXPECT_GT(many.endpoints.size() + many.midpoints.size(), kMaxSnapPoints - 3);
  // Huge arcs flatten into thousands of chords each: the arc whose path
  // would pass the segment budget is dropped unpainted.
  std::string arcs;
  for (int i = 0; i < 12; ++i) arcs += fmt::format("0 {0} m 1000000 {0} 1000000 {1} 0 {1} c S ", i * 3000000, i * 3000000 + 2000000);
  const SnapGeometry chords = ContentPage(arcs).geometry();
  EXPECT_TRUE(chords.truncated);
  EXPECT_LE(chords.segments.size(), kMaxSnapSegments);
  EXPECT_GT(chords.segments.size(), kMaxSnapSegments - (1u << kMaxCurveDepth));
  EXPECT_LT(chords.endpoints.size(), 30u);

  std::string deep;
  for (size_t i = 0; i <= kMaxSavedStates; ++i) deep += "q ";
  EXPECT_TRUE(ContentPage(deep + "0 0 m 10 0 l S").geometry().truncated);
  std::string full;
  for (size_t i = 0; i < kMaxSavedStates; ++i) full += "q ";
  EXPECT_FALSE(ContentPage(full + "0 0 m 10 0 l S").geometry().truncated);

  // Content that fails to decode is counted; the rest of an array is read.
  Fixture f;
  const cos::ObjectId bad = f.add_object(stream("<< /Filter /NoSuchFilter >>", "data"));
  f.set_entry(0, "Contents", cos::Object(bad));
  auto g = snap_geometry(f.doc, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->unreadable, 1u);
  EXPECT_TRUE(g->segments.empty());
  EXPECT_TRUE(g->endpoints.empty());
}

TEST(SnapGeometry, ContentArraysAreJoined) {
  Fixture f;
  const cos::ObjectId first = f.add_object(stream("<< >>", "0 0 m"));
  const cos::ObjectId second = f.add_object(stream("<< >>", "10 0 l S"));
  f.set_entry(0, "Contents", pdf(fmt::format("[{} 0 R 5 {} 0 R]", first.num, second.num)));
  auto g = snap_geometry(f.doc, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->segments, (std::vector<Segment>{{0, 0, 10, 0}}));
}

TEST(SnapPoint, KindsTiesAndTolerance) {
  SnapGeometry g;
  g.endpoints = {{3, 0}};
  g.midpoints = {{0, 3 - 1e-12}};
  auto hit = snap_point(g, {0, 0}, 5, {});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, SnapKind::Endpoint);  // not strictly nearer by more than 1e-9
  g.midpoints = {{0, 2}};
  EXPECT_EQ(snap_point(g, {0, 0}, 5, {})->kind, SnapKind::Midpoint);
  EXPECT_EQ(snap_point(g, {0, 0}, 5, {.endpoints = 0, .midpoints = 0, .intersections = 1, .path = 1})->kind,
            SnapKind::kNone);
  EXPECT_EQ(snap_point(g, {0, 0}, 1, {})->kind, SnapKind::kNone);

  // Two crossing segments near the pointer: their crossing point, nearer
  // than the end points.
  SnapGeometry cross;
  cross.segments = {{-10, -10, 10, 10}, {-10, 10, 10, -10}, {-10, 0.5, 10, 0.5}};
  cross.endpoints = {{-10, -10}, {10, 10}};
  hit = snap_point(cross, {1, 0}, 5, {});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, SnapKind::Intersection);
  EXPECT_NEAR(hit->point.x, 0.5, 1e-12);  // the nearest of three crossings
  EXPECT_NEAR(hit->point.y, 0.5, 1e-12);
  // Collinear overlapping segments give none; path snapping takes the
  // nearest point of the nearest segment only when nothing else was found.
  SnapGeometry overlap;
  overlap.segments = {{0, 0, 10, 0}, {5, 0, 20, 0}, {0, 3, 10, 3}};
  hit = snap_point(overlap, {7, 1}, 5, {});
  EXPECT_EQ(hit->kind, SnapKind::Path);
  EXPECT_EQ(hit->point, (Point{7, 0}));
  EXPECT_EQ(hit->distance, 1);
  // Tolerance 0 finds exact hits only.
  EXPECT_EQ(snap_point(overlap, {7, 0}, 0, {})->kind, SnapKind::Path);
  EXPECT_EQ(snap_point(overlap, {7, 0.001}, 0, {})->kind, SnapKind::kNone);

  const std::string tolerance = "snap tolerance must be between 0 and 10000 user units";
  EXPECT_EQ(error_of(snap_point(g, {0, 0}, -1, {})), tolerance);
  EXPECT_EQ(error_of(snap_point(g, {0, 0}, 10'001, {})), tolerance);
  EXPECT_EQ(error_of(snap_point(g, {0, 0}, NAN, {})), tolerance);
  EXPECT_EQ(error_of(snap_point(g, {0, 0}, 10'000, {})), "(ok)");
  EXPECT_EQ(error_of(snap_point(g, {INFINITY, 0}, 1, {})), std::string(kGeometryMessage));
}

TEST(SnapPoint, CrowdingAndTheFortyFiveDegreeTurn) {
  std::vector<Segment> segments(kMaxNearSegments, Segment{-1, 0, 1, 0});
  EXPECT_FALSE(crowded_at(segments, {0, 0}, 1));
  segments.push_back({-1, 0.5, 1, 0.5});
  EXPECT_TRUE(crowded_at(segments, {0, 0}, 1));
  EXPECT_FALSE(crowded_at(segments, {0, 5}, 1));

  const Point flat = constrain_45({0, 0}, {10, 4});
  EXPECT_NEAR(flat.x, std::hypot(10, 4), 1e-12);
  EXPECT_NEAR(flat.y, 0, 1e-12);
  const Point diagonal = constrain_45({1, 1}, {11, 7});
  EXPECT_NEAR(diagonal.x - 1, std::hypot(10, 6) / std::sqrt(2), 1e-12);
  EXPECT_NEAR(diagonal.y - 1, std::hypot(10, 6) / std::sqrt(2), 1e-12);
  const Point down = constrain_45({0, 0}, {-1, -10});
  EXPECT_NEAR(down.x, 0, 1e-12);
  EXPECT_NEAR(down.y, -std::hypot(1, 10), 1e-12);
}

}  // namespace
}  // namespace quillet::measure
