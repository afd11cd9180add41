// Measurement scales and their Measure and number format dictionaries.

#include "measure/scale.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "cos/document.hpp"
#include "cos/text.hpp"
#include "textutil/white_space.hpp"

namespace quillet::measure {
namespace {

constexpr std::string_view kLabelMessage = "unit labels must be 1 to 24 printable characters";

// At least U+0020 and outside U+007F to U+009F.
bool printable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }

bool valid_label(std::string_view label) {
  const std::u32string chars = cos::utf8_to_code_points(label);
  if (chars.empty() || chars.size() > kMaxLabelChars) return false;
  if (textutil::trim_white_space(chars).empty()) return false;
  for (const char32_t c : chars) {
    if (!printable(c)) return false;
  }
  return true;
}

bool valid_ratio(std::string_view ratio) {
  if (ratio.size() > kMaxRatioBytes) return false;
  for (const char32_t c : cos::utf8_to_code_points(ratio)) {
    if (!printable(c)) return false;
  }
  return true;
}

bool factor_in_range(double f) { return std::isfinite(f) && f >= kMinFactor && f <= kMaxFactor; }

bool point_in_range(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMaxCoordinate &&
         std::abs(p.y) <= kMaxCoordinate;
}

// An object of the document as it stands (a reference followed once).
cos::ObjectRef resolved(const cos::Document& doc, const cos::Object& object) {
  if (const auto id = object.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const cos::Object>(object);
}

// The decimals of a decimal format's D.
Result<uint8_t> precision_of(const cos::Object* d) {
  constexpr uint8_t kDefault = 2;
  if (!d) return kDefault;
  double value = 0;
  if (const auto i = d->as_integer()) {
    value = static_cast<double>(*i);
  } else if (const auto r = d->as_real()) {
    if (!std::isfinite(*r) || std::trunc(*r) != *r) return kDefault;
    value = *r;
  } else {
    return kDefault;
  }
  double power = 1;
  for (uint8_t decimals = 0; decimals <= kMaxDecimals; ++decimals, power *= 10) {
    if (value == power) return decimals;
  }
  return fail("unsupported measurement precision");
}

}  // namespace

std::string MeasureError::to_text() const {
  if (const std::string* text = message_text()) return *text;
  return annot::error_text(std::get<annot::AnnotError>(value_));
}

// ---- page units ---------------------------------------------------------------------

std::optional<MeasureUnit::Value> MeasureUnit::from_name(std::string_view name) {
  const std::u32string chars = cos::utf8_to_code_points(name);
  const std::u32string_view trimmed = textutil::trim_white_space(chars);
  for (uint8_t u = 0; u < kCount; ++u) {
    const std::string_view n = MeasureUnit::name(static_cast<Value>(u));
    if (trimmed.size() == n.size() && std::equal(n.begin(), n.end(), trimmed.begin())) return static_cast<Value>(u);
  }
  return std::nullopt;
}

std::string_view MeasureUnit::name(Value unit) {
  constexpr std::array<std::string_view, kCount> kNames{"pt", "in", "mm", "cm"};
  return unit < kCount ? kNames[unit] : kNames[0];
}

double MeasureUnit::points_per_unit(Value unit) {
  constexpr std::array<double, kCount> kPoints{1, 72, 72 / 25.4, 72 / 2.54};
  return unit < kCount ? kPoints[unit] : kPoints[0];
}

// ---- validation and the three ways of making a scale --------------------------------------

Result<void> MeasureScale::validate() const {
  for (const double f : {x_factor, y_factor, distance_factor, area_factor}) {
    if (!factor_in_range(f)) return fail("scale factors must be finite and between 1e-12 and 1e12");
  }
  if (decimals > kMaxDecimals) return fail("precision must be between 0 and 6 decimal places");
  if (!valid_label(unit) || !valid_label(area_unit)) return fail(kLabelMessage);
  if (!valid_ratio(ratio)) return fail("invalid scale ratio");
  return {};
}

Result<MeasureScale> MeasureScale::from_factor(double factor, std::string_view label, uint8_t decimals) {
  MeasureScale s;
  s.unit = std::string(label);
  s.area_unit = fmt::format("{}^2", label);
  s.ratio = fmt::format("1 pt = {} {}", positional_number(factor), label);
  s.x_factor = s.y_factor = factor;
  s.distance_factor = s.area_factor = 1.0;
  s.decimals = decimals;
  if (auto ok = s.validate(); !ok) return fail(ok.error());
  return s;
}

Result<MeasureScale> MeasureScale::calibrate(Point p, Point q, double distance, std::string_view label,
                                             uint8_t decimals) {
  if (!point_in_range(p) || !point_in_range(q)) return fail(kGeometryMessage);
  if (!std::isfinite(distance) || !(distance > 0)) return fail("calibration distance must be finite and positive");
  const double length = std::hypot(q.x - p.x, q.y - p.y);
  if (length < kMinCalibrationLength) return fail("calibration needs two distinct points");
  return from_factor(distance / length, label, decimals);
}

Result<MeasureScale> MeasureScale::from_ratio(Point p, Point q, double page_distance, MeasureUnit::Value page_unit,
                                              double real_distance, std::string_view label, uint8_t decimals) {
  for (const double d : {page_distance, real_distance}) {
    if (!std::isfinite(d) || !(d > 0)) return fail("both sides of a scale ratio must be finite and positive");
  }
  auto s = calibrate(p, q, real_distance / (MeasureUnit::points_per_unit(page_unit) * page_distance), label, decimals);
  if (!s) return s;
  s->ratio = fmt::format("{} {} = {} {}", compact_number(page_distance), MeasureUnit::name(page_unit),
                         compact_number(real_distance), label);
  if (auto ok = s->validate(); !ok) return fail(ok.error());
  return s;
}

// ---- reading --------------------------------------------------------------------------

std::string optional_text(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value || !value->as_string()) return {};
  return cos::decode_text_string(value->as_string()->bytes);
}

Result<NumberFormat> read_number_format(const cos::Document& doc, const cos::Dictionary& measure,
                                        std::string_view key) {
  const cos::Object* entry = measure.get(key);
  if (!entry) return fail("measurement scale lacks a number format");
  const cos::ObjectRef array_object = resolved(doc, *entry);
  const cos::Array* array = array_object ? array_object->as_array() : nullptr;
  if (!array) return fail("invalid measurement number format");
  if (array->size() != 1) return fail("compound measurement units are not supported yet");
  const cos::ObjectRef element = resolved(doc, array->front());
  const cos::Dictionary* format = element ? element->dict_or_stream_dict() : nullptr;
  if (!format) return fail("invalid number format dictionary");

  NumberFormat out;
  const std::optional<cos::ByteView> kind = format->get_name("F");
  if (kind && *kind == "R") {
    out.decimals = 0;
  } else if (kind && *kind != "D") {
    return fail("fractional measurement formats are not supported yet");
  } else {
    auto decimals = precision_of(format->get("D"));
    if (!decimals) return fail(decimals.error());
    out.decimals = *decimals;
  }
  out.unit = optional_text(*format, "U");
  const cos::Object* c = format->get("C");
  const std::optional<double> factor = c ? c->as_number() : std::nullopt;
  if (!factor) return fail("missing conversion factor");
  out.factor = *factor;
  return out;
}

Result<MeasureScale> read_measure_dictionary(const cos::Document& doc, const cos::Object& object) {
  const cos::ObjectRef held = resolved(doc, object);
  const cos::Dictionary* dict = held ? held->dict_or_stream_dict() : nullptr;
  if (!dict) return fail("invalid measure dictionary");
  if (const auto subtype = dict->get_name("Subtype"); subtype && *subtype != "RL") return fail(kNotRectilinearMessage);

  MeasureScale s;
  auto x = read_number_format(doc, *dict, "X");
  if (!x) return fail(x.error());
  s.x_factor = x->factor;
  s.unit = x->unit;
  s.y_factor = s.x_factor;
  if (dict->contains("Y")) {
    auto y = read_number_format(doc, *dict, "Y");
    if (!y) return fail(y.error());
    const cos::Object* cyx = dict->get("CYX");
    const std::optional<double> ratio = cyx ? cyx->as_number() : std::nullopt;
    if (!ratio) return fail("Y scale requires CYX for lengths and areas");
    s.y_factor = y->factor * *ratio;
  }
  auto d = read_number_format(doc, *dict, "D");
  if (!d) return fail(d.error());
  if (d->unit != x->unit) return fail("different coordinate and distance units are not supported yet");
  s.distance_factor = d->factor;
  s.decimals = d->decimals;
  auto a = read_number_format(doc, *dict, "A");
  if (!a) return fail(a.error());
  s.area_factor = a->factor;
  s.area_unit = a->unit;
  s.ratio = optional_text(*dict, "R");
  if (auto ok = s.validate(); !ok) return fail(ok.error());
  return s;
}

// ---- writing --------------------------------------------------------------------------

cos::Object number_format_array(uint8_t decimals, std::string_view unit, double factor) {
  cos::Dictionary format;
  format.insert("Type", cos::Object::name("NumberFormat"));
  format.insert("U", cos::Object(cos::encode_text_string(unit)));
  format.insert("C", cos::Object::real(factor));
  format.insert("F", cos::Object::name(decimals > 0 ? "D" : "R"));
  if (decimals > 0) {
    int64_t power = 1;
    for (uint8_t i = 0; i < decimals; ++i) power *= 10;
    format.insert("D", cos::Object::integer(power));
  }
  format.insert("FD", cos::Object::boolean(true));
  format.insert("SS", cos::Object::string(""));
  return cos::Object(cos::Array{cos::Object(std::move(format))});
}

Result<cos::Dictionary> measure_dictionary(const MeasureScale& scale) {
  if (auto ok = scale.validate(); !ok) return fail(ok.error());
  cos::Dictionary dict;
  dict.insert("Type", cos::Object::name("Measure"));
  dict.insert("Subtype", cos::Object::name("RL"));
  dict.insert("R", cos::Object(cos::encode_text_string(scale.ratio)));
  dict.insert("X", number_format_array(scale.decimals, scale.unit, scale.x_factor));
  if (scale.y_factor != scale.x_factor) {
    dict.insert("Y", number_format_array(scale.decimals, scale.unit, scale.y_factor));
    dict.insert("CYX", cos::Object::real(1.0));
  }
  dict.insert("D", number_format_array(scale.decimals, scale.unit, scale.distance_factor));
  dict.insert("A", number_format_array(scale.decimals, scale.area_unit, scale.area_factor));
  return dict;
}

// ---- number texts ------------------------------------------------------------------------

std::string positional_number(double value) {
  // The largest finite double has 309 digits before the point.
  std::array<char, 400> buffer{};
  const auto done = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), done.ptr);
}

std::string compact_number(double value) {
  std::string text = fmt::format("{:.6f}", value);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text != "0" && text != "-0" && text.size() <= 24) return text;
  // Shortest scientific digits, with the exponent bare: no plus sign, no
  // leading zeros.
  std::array<char, 64> buffer{};
  const auto done = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string sci(buffer.data(), done.ptr);
  const size_t e = sci.find('e');
  if (e == std::string::npos) return sci;  // inf, nan
  std::string exponent = sci.substr(e + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.erase(0, 1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.erase(0, 1);
  return sci.substr(0, e) + "e" + (negative ? "-" : "") + exponent;
}

}  // namespace quillet::measure
