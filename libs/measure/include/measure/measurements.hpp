#pragma once
// Measurement annotations: distances, perimeters and areas stored as Line,
// PolyLine and Polygon annotations that carry their scale, with the checks of
// their geometry, their values, their creation and their listing; and the
// small document operations the measurement library shares.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"
#include "measure/scale.hpp"

namespace quillet::measure {

enum class MeasureKind : uint8_t { Distance = 0, Perimeter = 1, Area = 2 };

inline constexpr size_t kMaxVertices = 2048;
// Numbers of a vertex array read at most.
inline constexpr size_t kMaxVertexNumbers = 4096;
// Consecutive vertices nearer than this are the same point.
inline constexpr double kMinVertexDistance = 1e-6;
inline constexpr size_t kMaxTextBytes = 512;
// The listing stops after this many Annots entries, or once its size
// estimate passes kMaxListBytes.
inline constexpr uint64_t kMaxListedEntries = 100'000;
inline constexpr uint64_t kMaxListBytes = 33'554'432;

inline constexpr std::string_view kNoPageMessage = "measurement page does not exist";

// "LineDimension", "PolyLineDimension", "PolygonDimension".
std::string_view intent_name(MeasureKind kind);
// "distance", "perimeter", "area".
std::string_view kind_word(MeasureKind kind);

// The request for a new measurement annotation.
struct NewMeasurement {
  std::optional<annot::Rgb> interior_colour;
  annot::Rgb colour{0, 0, 0};
  double opacity = 1;
  double line_width = 1;
  std::vector<Point> vertices;  // user space of the page
  MeasureScale scale;
  std::string label;
  std::string author;
  uint64_t page = 0;
  MeasureKind kind = MeasureKind::Distance;
};

struct MeasureValue {
  std::string unit;  // area label for an area, unit label otherwise
  std::string text;  // "12.50 ft"
  double value = 0;  // area for an area, length otherwise
  Point delta;       // last minus first vertex, scaled by the x and y factors
  double angle = 0;  // degrees
  double length = 0;
  double area = 0;
  MeasureKind kind = MeasureKind::Distance;
};

// One measurement annotation as listed.
struct Measurement {
  std::string name;    // NM
  std::string author;  // T
  std::string label;   // QLMeasureLabel
  std::vector<Point> vertices;
  MeasureScale scale;
  MeasureValue value;
  uint64_t page = 0;   // 0-based
  uint64_t index = 0;  // 0-based position in the page's Annots
};

// A measurement annotation that could not be read.
struct MeasurementProblem {
  std::string message;
  uint64_t page = 0;
  uint64_t index = 0;
};

struct MeasurementList {
  std::vector<Measurement> measurements;
  std::vector<MeasurementProblem> problems;
  bool truncated = false;
};

Result<void> validate_geometry(MeasureKind kind, const std::vector<Point>& vertices);
Result<MeasureValue> measure_value(MeasureKind kind, const std::vector<Point>& vertices, const MeasureScale& scale);

// Adds the measurement annotation; its position in the page's Annots. On
// failure the document may hold partial writes: the caller drops it.
Result<uint64_t> add_measurement(cos::Document& doc, const NewMeasurement& request, const annot::EditStamp& meta);
Result<Measurement> read_measurement(const cos::Document& doc, const cos::Dictionary& annotation, MeasureKind kind,
                                     uint64_t page, uint64_t index);
MeasurementList list_measurements(const cos::Document& doc);

// ---- document operations the library shares ----------------------------------------------

struct PageAt {
  cos::Dictionary dict;  // with inherited Resources, MediaBox, CropBox and Rotate
  cos::ObjectId id;
};
Result<PageAt> page_at(const cos::Document& doc, uint64_t page);

struct AnnotationForEdit {
  cos::ObjectId id;
  cos::Dictionary dict;
};
Result<AnnotationForEdit> annotation_for_edit(const cos::Document& doc, uint64_t page, uint64_t index);
// Stores the dictionary under the object's id, a stream keeping its data.
Result<void> replace_dictionary(cos::Document& doc, cos::ObjectId id, cos::Dictionary dict);
// The numbers of a vertex array, references followed, up to the first
// element that is not a number.
std::vector<double> vertex_numbers(const cos::Document& doc, const cos::Array& elements);

// ---- CSV export ---------------------------------------------------------------------------

inline constexpr std::string_view kCsvHeader = "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n";

// The measurements as CSV text: the header, then one line per measurement.
std::string measurements_csv(const std::vector<Measurement>& measurements);
// The text in double quotes, quotes doubled, with an apostrophe in front of
// what a spreadsheet would take for a formula.
std::string csv_text_field(std::string_view text);

}  // namespace quillet::measure
