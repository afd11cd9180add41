#pragma once
// Snapping to page drawings: the geometry of every painted path of a page
// (its content and the forms it paints), in user space, as straight
// segments, end points and midpoints within fixed budgets; the snap target
// near a pointer; and two small helpers of the measuring tools.

#include <cstdint>
#include <span>
#include <vector>

#include "measure/scale.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::measure {

// Budgets of one page's collection.
inline constexpr size_t kMaxSnapSegments = 20'000;     // per path, and path plus page
inline constexpr size_t kMaxSnapPoints = 40'000;       // endpoints plus midpoints, likewise
inline constexpr size_t kMaxPendingClosings = 20'000;  // closing segments waiting for a fill
inline constexpr size_t kMaxSavedStates = 256;         // q without Q
inline constexpr uint32_t kMaxFormDepth = 31;          // forms below the page content
inline constexpr uint32_t kMaxContentWalks = 4'096;    // page content and each form painted
inline constexpr uint64_t kMaxDecodedContent = 16'777'216;
// Segments this short are left out.
inline constexpr double kMinSnapSegment = 1e-9;
// Curves are flattened to chords within this distance, halving at most
// kMaxCurveDepth times.
inline constexpr double kCurveFlatness = 0.2;
inline constexpr uint32_t kMaxCurveDepth = 12;
inline constexpr double kMaxSnapTolerance = 10'000;
// Segments near the pointer tried for intersections, and the count past
// which a spot is crowded.
inline constexpr size_t kMaxNearSegments = 256;

struct Segment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct SnapGeometry {
  std::vector<Segment> segments;
  std::vector<Point> endpoints;  // both ends of every line and curve, in drawing order
  std::vector<Point> midpoints;  // every line's middle, every curve's point at 0.5
  uint64_t unreadable = 0;       // content streams that could not be decoded
  bool truncated = false;        // a budget stopped the collection
};

// Which targets to look for; each flag a byte.
struct SnapKinds {
  uint8_t endpoints = 1;
  uint8_t midpoints = 1;
  uint8_t intersections = 1;
  uint8_t path = 1;
};

struct SnapKind {
  enum Value : uint8_t { Endpoint = 0, Midpoint = 1, Intersection = 2, Path = 3 };
  static constexpr uint8_t kNone = 255;
};

struct SnapHit {
  Point point;
  double distance = 0;
  uint8_t kind = SnapKind::kNone;
};

// The page's painted geometry; fails only for a page that does not exist.
Result<SnapGeometry> snap_geometry(const cos::Document& doc, uint64_t page);
// The nearest target within the tolerance: endpoints, then midpoints, then
// intersections of the segments near the pointer, each only when strictly
// nearer; the nearest point of a path only when nothing else was found.
Result<SnapHit> snap_point(const SnapGeometry& geometry, Point pointer, double tolerance, SnapKinds kinds);
// More than kMaxNearSegments segments lie within the tolerance of the point.
bool crowded_at(std::span<const Segment> segments, Point point, double tolerance);
// The point turned about the anchor to the nearest multiple of 45 degrees,
// at the same distance.
Point constrain_45(Point anchor, Point point);

}  // namespace quillet::measure
