#pragma once
// Measurement scales: how lengths and areas in a page's user space become
// real-world quantities, their PDF Measure and number format dictionaries,
// the ways a scale is made from what the user enters, the page units, and the
// error of the whole measurement library.
//
// Only rectilinear Measure dictionaries with one decimal or whole-unit number
// format per array and the same unit for coordinates and distances are read;
// everything else is refused with its message, nothing is guessed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "annot/annot.hpp"
#include "cos/object.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::measure {

using Point = annot::Point;

// ---- errors ---------------------------------------------------------------------

// The error of every measurement operation: a message of its own, or an
// annotation error met on the way; either is shown by its text.
class MeasureError {
 public:
  static MeasureError message(std::string text) { return MeasureError(std::move(text)); }
  static MeasureError annot(annot::AnnotError error) { return MeasureError(std::move(error)); }
  // An object-model error, kept as a message holding its display text.
  static MeasureError from_cos(const cos::Error& error) { return MeasureError(error.message()); }

  // The message, or none for an annotation error.
  const std::string* message_text() const { return std::get_if<std::string>(&value_); }
  const annot::AnnotError* annot_error() const { return std::get_if<annot::AnnotError>(&value_); }
  // The text shown to the user.
  std::string to_text() const;

  friend bool operator==(const MeasureError&, const MeasureError&) = default;

 private:
  explicit MeasureError(std::string text) : value_(std::move(text)) {}
  explicit MeasureError(annot::AnnotError error) : value_(std::move(error)) {}
  std::variant<std::string, annot::AnnotError> value_;
};

template <class T>
using Result = std::expected<T, MeasureError>;

inline std::unexpected<MeasureError> fail(std::string_view text) {
  return std::unexpected<MeasureError>(MeasureError::message(std::string(text)));
}
inline std::unexpected<MeasureError> fail(MeasureError e) { return std::unexpected<MeasureError>(std::move(e)); }

// ---- limits and messages shared by the whole library ----------------------------------

// Coordinates measured, calibrated, mapped or snapped are finite and at most
// this in magnitude.
inline constexpr double kMaxCoordinate = 1e9;
inline constexpr double kMinFactor = 1e-12;
inline constexpr double kMaxFactor = 1e12;
inline constexpr uint8_t kMaxDecimals = 6;
inline constexpr size_t kMaxLabelChars = 24;
inline constexpr size_t kMaxRatioBytes = 256;
// Calibration points closer than this are the same point.
inline constexpr double kMinCalibrationLength = 1e-6;

inline constexpr std::string_view kGeometryMessage =
    "measurement geometry must be finite, within 1e9 user units, and have at most 2048 vertices";
inline constexpr std::string_view kNotRectilinearMessage = "only rectilinear measurement scales are supported";

// ---- page units -------------------------------------------------------------------

struct MeasureUnit {
  enum Value : uint8_t { Pt = 0, In = 1, Mm = 2, Cm = 3 };
  static constexpr uint8_t kCount = 4;

  // "pt", "in", "mm" or "cm" exactly, after trimming white space.
  static std::optional<Value> from_name(std::string_view name);
  static std::string_view name(Value unit);
  static double points_per_unit(Value unit);
};

// ---- number formats and scales --------------------------------------------------------

struct NumberFormat {
  std::string unit;  // U
  double factor = 0;  // C
  uint8_t decimals = 2;
};

struct MeasureScale {
  std::string unit;       // label of lengths and distances ("ft")
  std::string area_unit;  // label of areas ("ft^2")
  std::string ratio;      // as people read it ("1 in = 10 ft"); may be empty
  double x_factor = 1;    // user-space x extents into `unit`
  double y_factor = 1;    // user-space y extents into `unit`
  double distance_factor = 1;
  double area_factor = 1;
  uint8_t decimals = 2;

  friend bool operator==(const MeasureScale&, const MeasureScale&) = default;

  // The first broken invariant: factors, decimals, labels, ratio text.
  Result<void> validate() const;

  // `factor` units of `label` per user unit; ratio "1 pt = {factor} {label}".
  static Result<MeasureScale> from_factor(double factor, std::string_view label, uint8_t decimals);
  // The user-space points p and q lie `distance` units of `label` apart.
  static Result<MeasureScale> calibrate(Point p, Point q, double distance, std::string_view label, uint8_t decimals);
  // `page_distance` page units stand for `real_distance` units of `label`;
  // p and q are the user-space images of two visible-page points one point
  // apart.
  static Result<MeasureScale> from_ratio(Point p, Point q, double page_distance, MeasureUnit::Value page_unit,
                                         double real_distance, std::string_view label, uint8_t decimals);
};

// The number format under `key` (X, Y, D or A) of a Measure dictionary.
Result<NumberFormat> read_number_format(const cos::Document& doc, const cos::Dictionary& measure,
                                        std::string_view key);
// The scale of a Measure dictionary (a reference, a dictionary or a stream).
Result<MeasureScale> read_measure_dictionary(const cos::Document& doc, const cos::Object& object);
// The text of a direct string entry; empty when missing or of another kind.
std::string optional_text(const cos::Dictionary& dict, std::string_view key);

// A one-element array holding a direct number format dictionary.
cos::Object number_format_array(uint8_t decimals, std::string_view unit, double factor);
// A direct Measure dictionary of the scale, validated first.
Result<cos::Dictionary> measure_dictionary(const MeasureScale& scale);

// Six decimals with trailing zeros removed, or the shortest exponent form
// when that shows nothing but "0" or is longer than 24 bytes.
std::string compact_number(double value);
// The shortest digits that read back to the value, never in exponent form.
std::string positional_number(double value);

}  // namespace quillet::measure
