#pragma once
// The payloads of the measurement actions: measured distances, perimeters
// and areas, and the scale of a page viewport.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/common.hpp"

namespace quillet::engine {

enum class MeasureKind : uint8_t { Distance = 0, Perimeter = 1, Area = 2 };

// The scale of a page viewport.
struct MeasureScale {
  std::string ratio;      // "1 in = 10 ft"
  std::string unit;       // length unit label
  std::string area_unit;  // area unit label
  double x_factor = 1, y_factor = 1, distance_factor = 1, area_factor = 1;
  uint32_t precision = 2;
};

struct NewMeasurement {
  MeasureKind kind = MeasureKind::Distance;
  std::vector<Point> vertices;
  uint64_t page = 0;
  Rgb colour{0, 0, 0};
  std::optional<Rgb> interior_colour;
  double opacity = 1;
  double line_width = 1;
  MeasureScale scale;
  std::string label;
  std::string author;
};

// Action inherits this holder, so each payload is named Action::AddMeasurement etc.
struct MeasurementPayloads {
  struct AddMeasurement {
    NewMeasurement request;
  };
  struct SetMeasurementScale {
    uint64_t page = 0;
    Rect viewport;
    std::string name;
    MeasureScale scale;
  };
};

}  // namespace quillet::engine
