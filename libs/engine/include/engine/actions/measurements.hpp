#pragma once
// The payloads of the measurement actions: measured distances, perimeters
// and areas, and the scale of a page viewport. The request and the scale are
// the measurement library's own.

#include <cstdint>
#include <string>

#include "engine/actions/common.hpp"
#include "measure/measurements.hpp"
#include "measure/scale.hpp"

namespace quillet::engine {

// Action inherits this holder, so each payload is named Action::AddMeasurement etc.
struct MeasurementPayloads {
  struct AddMeasurement {
    measure::NewMeasurement request;
  };
  struct SetMeasurementScale {
    uint64_t page = 0;
    Rect viewport;  // two opposite corners in user space, x0 < x1 and y0 < y1
    std::string name;
    measure::MeasureScale scale;
  };
};

}  // namespace quillet::engine
