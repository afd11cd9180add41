// Measurement annotations: geometry checks, values, creation, reading and the
// listing, with the page and annotation lookups the library shares.

#include "measure/measurements.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "annot/access.hpp"
#include "annot/create.hpp"
#include "cos/document.hpp"
#include "cos/text.hpp"
#include "pages/pages.hpp"

namespace quillet::measure {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool coordinates_in_range(const std::vector<Point>& vertices) {
  if (vertices.size() > kMaxVertices) return false;
  for (const Point& p : vertices) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxCoordinate ||
        std::abs(p.y) > kMaxCoordinate) {
      return false;
    }
  }
  return true;
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Whether the closed edges i and j of the polygon cross or touch.
bool edges_meet(Point a0, Point a1, Point b0, Point b1) {
  const Point r{a1.x - a0.x, a1.y - a0.y};
  const Point s{b1.x - b0.x, b1.y - b0.y};
  const Point q{b0.x - a0.x, b0.y - a0.y};
  const double cross = r.x * s.y - r.y * s.x;
  // Parallel and overlapping edges are not reported.
  if (!std::isfinite(cross) || std::abs(cross) < 1e-12) return false;
  const double t = (q.x * s.y - q.y * s.x) / cross;
  const double u = (q.x * r.y - q.y * r.x) / cross;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// Fixed notation, exactly `decimals` digits, the exact double rounded to
// nearest with ties to even.
std::string fixed_text(double value, uint8_t decimals) {
  std::array<char, 400> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), "%.*f", static_cast<int>(decimals), value);
  if (n < 0) return {};
  return std::string(buffer.data(), std::min<size_t>(static_cast<size_t>(n), buffer.size() - 1));
}

cos::ObjectRef followed(const cos::Document& doc, const cos::Object& object) {
  if (const auto id = object.as_reference()) return doc.get_object(id->num);
  return std::make_shared<const cos::Object>(object);
}

std::optional<MeasureKind> kind_of_intent(const cos::Dictionary& dict) {
  const auto intent = dict.get_name("IT");
  if (!intent) return std::nullopt;
  for (const MeasureKind k : {MeasureKind::Distance, MeasureKind::Perimeter, MeasureKind::Area}) {
    if (*intent == intent_name(k)) return k;
  }
  return std::nullopt;
}

// Four direct numbers.
std::optional<std::array<double, 4>> direct_rect(const cos::Object* value) {
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array || array->size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const auto n = (*array)[i].as_number();
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::string_view intent_name(MeasureKind kind) {
  switch (kind) {
    case MeasureKind::Perimeter:
      return "PolyLineDimension";
    case MeasureKind::Area:
      return "PolygonDimension";
    default:
      return "LineDimension";
  }
}

std::string_view kind_word(MeasureKind kind) {
  switch (kind) {
    case MeasureKind::Perimeter:
      return "perimeter";
    case MeasureKind::Area:
      return "area";
    default:
      return "distance";
  }
}

// ---- geometry and values -------------------------------------------------------------------

Result<void> validate_geometry(MeasureKind kind, const std::vector<Point>& vertices) {
  if (!coordinates_in_range(vertices)) return fail(kGeometryMessage);
  const size_t n = vertices.size();
  if (kind == MeasureKind::Distance && n != 2) return fail("distance needs exactly two points");
  if (kind == MeasureKind::Perimeter && n < 2) return fail("perimeter needs at least two points");
  if (kind == MeasureKind::Area && n < 3) return fail("area needs at least three points");
  // A closing vertex that repeats the first is not an edge of its own.
  size_t m = n;
  if (kind == MeasureKind::Area && n >= 4 && distance(vertices.front(), vertices.back()) <= kMinVertexDistance) m = n - 1;
  for (size_t i = 0; i + 1 < m; ++i) {
    if (distance(vertices[i], vertices[i + 1]) < kMinVertexDistance) {
      return fail("adjacent measurement vertices must be distinct");
    }
  }
  if (kind != MeasureKind::Area) return {};
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = i + 2; j < m; ++j) {
      if (i == 0 && j == m - 1) continue;  // neighbours through the closing vertex
      if (edges_meet(vertices[i], vertices[(i + 1) % m], vertices[j], vertices[(j + 1) % m])) {
        return fail("area boundary must not intersect itself");
      }
    }
  }
  return {};
}

Result<MeasureValue> measure_value(MeasureKind kind, const std::vector<Point>& vertices, const MeasureScale& scale) {
  if (!coordinates_in_range(vertices)) return fail(kGeometryMessage);
  if (auto ok = scale.validate(); !ok) return fail(ok.error());
  const double X = scale.x_factor, Y = scale.y_factor;
  const size_t n = vertices.size();
  double length = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    length += std::hypot((vertices[i + 1].x - vertices[i].x) * X, (vertices[i + 1].y - vertices[i].y) * Y);
  }
  double area = 0;
  if (n > 2) {
    const Point o = vertices.front();
    double s = -0.0;
    for (size_t i = 0; i < n; ++i) {
      const Point& a = vertices[i];
      const Point& b = vertices[(i + 1) % n];
      s += ((a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y)) / 2;
    }
    area = Y * (std::abs(s) * X) * scale.area_factor;
  }
  MeasureValue out;
  out.kind = kind;
  out.length = length * scale.distance_factor;
  out.area = area;
  out.value = kind == MeasureKind::Area ? area : out.length;
  if (!std::isfinite(out.value)) return fail("measurement overflows its scale");
  if (n > 0) out.delta = Point{(vertices.back().x - vertices.front().x) * X, (vertices.back().y - vertices.front().y) * Y};
  out.angle = std::atan2(out.delta.y, out.delta.x) * kDegreesPerRadian;
  out.unit = kind == MeasureKind::Area ? scale.area_unit : scale.unit;
  out.text = fmt::format("{} {}", fixed_text(out.value, scale.decimals), out.unit);
  return out;
}

// ---- creating ------------------------------------------------------------------------------

Result<uint64_t> add_measurement(cos::Document& doc, const NewMeasurement& request, const annot::EditStamp& meta) {
  if (auto ok = validate_geometry(request.kind, request.vertices); !ok) return fail(ok.error());
  auto value = measure_value(request.kind, request.vertices, request.scale);
  if (!value) return fail(value.error());
  if (!(value->value > 0)) return fail("measurement must have a positive length or area");
  if (request.label.size() > kMaxTextBytes || request.author.size() > kMaxTextBytes) {
    return fail("measurement label and author must be at most 512 bytes");
  }

  annot::NewAnnot annot;
  annot.page = request.page;
  annot.colour = request.colour;
  annot.fill_colour = request.interior_colour;
  annot.opacity = request.opacity;
  annot.border_width = request.line_width;
  annot.contents = value->text;
  annot.author = request.author;
  switch (request.kind) {
    case MeasureKind::Distance:
      annot.kind.tag = annot::AnnotTag::Line;
      annot.kind.sub_index = annot::LineEnding::None;
      annot.kind.line_end = annot::LineEnding::OpenArrow;
      annot.kind.points = {request.vertices.front(), request.vertices.back()};
      break;
    case MeasureKind::Perimeter:
      annot.kind.tag = annot::AnnotTag::PolyLine;
      annot.kind.points = request.vertices;
      break;
    case MeasureKind::Area:
      annot.kind.tag = annot::AnnotTag::Polygon;
      annot.kind.points = request.vertices;  // a closing duplicate stays
      break;
  }
  auto index = annot::add_annotation(doc, annot, meta);
  if (!index) return fail(MeasureError::annot(index.error()));
  auto found = annotation_for_edit(doc, request.page, *index);
  if (!found) return fail(found.error());

  cos::Dictionary& dict = found->dict;
  dict.insert("IT", cos::Object::name(intent_name(request.kind)));
  auto measure = measure_dictionary(request.scale);
  if (!measure) return fail(measure.error());
  dict.insert("Measure", cos::Object(std::move(*measure)));
  dict.insert("Subj", cos::Object(cos::encode_text_string(kind_word(request.kind))));
  dict.insert("QLMeasureLabel", cos::Object(cos::encode_text_string(request.label)));
  dict.insert("QLMeasureValue", cos::Object(cos::encode_text_string(value->text)));
  if (request.kind == MeasureKind::Distance) {
    dict.insert("LE", cos::Object(cos::Array{cos::Object::name("OpenArrow"), cos::Object::name("OpenArrow")}));
    dict.insert("Cap", cos::Object::boolean(true));
    dict.insert("CP", cos::Object::name("Top"));
  }
  // Room for the value drawn above the shape.
  if (const auto rect = direct_rect(dict.get("Rect"))) {
    const auto [x0, y0, x1, y1] = *rect;
    const double cx = (x0 + x1) / 2;
    const double h = std::max(6.0 * static_cast<double>(value->text.size()), 40.0) / 2;
    dict.insert("Rect", annot::real_array(std::array<double, 4>{std::min(x0, cx - h), y0, std::max(x1, cx + h), y1 + 16}));
  }
  if (auto stored = replace_dictionary(doc, found->id, std::move(dict)); !stored) return fail(stored.error());
  if (auto drawn = annot::redraw_appearance(doc, found->id); !drawn) return fail(MeasureError::annot(drawn.error()));
  return *index;
}

// ---- reading and listing -------------------------------------------------------------------

std::vector<double> vertex_numbers(const cos::Document& doc, const cos::Array& elements) {
  std::vector<double> out;
  out.reserve(elements.size());
  for (const cos::Object& element : elements) {
    const cos::ObjectRef value = followed(doc, element);
    const std::optional<double> n = value ? value->as_number() : std::nullopt;
    if (!n) break;
    out.push_back(*n);
  }
  return out;
}

Result<Measurement> read_measurement(const cos::Document& doc, const cos::Dictionary& annotation, MeasureKind kind,
                                     uint64_t page, uint64_t index) {
  const cos::Object* measure = annotation.get("Measure");
  if (!measure) return fail("measurement has no scale");
  auto scale = read_measure_dictionary(doc, *measure);
  if (!scale) return fail(scale.error());
  const cos::Object* geometry = annotation.get(kind == MeasureKind::Distance ? "L" : "Vertices");
  if (!geometry) return fail("measurement has no vertices");
  const cos::ObjectRef held = followed(doc, *geometry);
  const cos::Array* array = held ? held->as_array() : nullptr;
  if (!array) return fail("invalid measurement vertices");
  if (array->size() > kMaxVertexNumbers || array->size() % 2 != 0) return fail("invalid measurement vertex count");
  const std::vector<double> numbers = vertex_numbers(doc, *array);
  if (numbers.size() != array->size()) return fail("invalid vertex");

  Measurement out;
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) out.vertices.push_back(Point{numbers[i], numbers[i + 1]});
  if (auto ok = validate_geometry(kind, out.vertices); !ok) return fail(ok.error());
  auto value = measure_value(kind, out.vertices, *scale);
  if (!value) return fail(value.error());
  out.scale = std::move(*scale);
  out.value = std::move(*value);
  out.name = optional_text(annotation, "NM");
  out.author = optional_text(annotation, "T");
  out.label = optional_text(annotation, "QLMeasureLabel");
  out.page = page;
  out.index = index;
  return out;
}

MeasurementList list_measurements(const cos::Document& doc) {
  MeasurementList out;
  std::set<cos::ObjectId> seen;
  uint64_t visited = 0;
  uint64_t size = 0;
  const std::vector<pages::PageRef> pages = pages::page_list(doc);
  for (uint64_t p = 0; p < pages.size(); ++p) {
    const cos::Object* annots = pages[p].dict.get("Annots");
    if (!annots) continue;
    const cos::ObjectRef held = followed(doc, *annots);
    const cos::Array* entries = held ? held->as_array() : nullptr;
    if (!entries) continue;
    for (uint64_t i = 0; i < entries->size(); ++i) {
      visited = saturating_add(visited, 1);
      if (visited > kMaxListedEntries) {
        out.truncated = true;
        return out;
      }
      const cos::Object& entry = (*entries)[i];
      cos::ObjectRef object;
      if (const auto id = entry.as_reference()) {
        if (!seen.insert(*id).second) continue;
        object = doc.get_object(id->num);
      } else {
        object = std::make_shared<const cos::Object>(entry);
      }
      const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr;
      if (!dict) continue;
      const std::optional<MeasureKind> kind = kind_of_intent(*dict);
      if (!kind) continue;
      auto read = read_measurement(doc, *dict, *kind, p, i);
      if (!read) {
        out.problems.push_back(MeasurementProblem{read.error().to_text(), p, i});
        continue;
      }
      uint64_t cost = saturating_add(16 * read->vertices.size(), read->name.size());
      for (const std::string* text : {&read->author, &read->label, &read->scale.unit, &read->scale.area_unit,
                                      &read->scale.ratio}) {
        cost = saturating_add(cost, text->size());
      }
      size = saturating_add(size, cost);
      if (size > kMaxListBytes) {
        out.truncated = true;
        return out;
      }
      out.measurements.push_back(std::move(*read));
    }
  }
  return out;
}

// ---- shared document operations --------------------------------------------------------------

Result<PageAt> page_at(const cos::Document& doc, uint64_t page) {
  std::vector<pages::PageRef> list = pages::page_list(doc);
  if (page >= list.size()) return fail(kNoPageMessage);
  return PageAt{std::move(list[page].dict), list[page].id};
}

Result<AnnotationForEdit> annotation_for_edit(const cos::Document& doc, uint64_t page, uint64_t index) {
  auto found = page_at(doc, page);
  if (!found) return fail(found.error());
  const cos::Object* annots = found->dict.get("Annots");
  if (!annots) return fail("page has no annotations");
  const cos::ObjectRef held = followed(doc, *annots);
  const cos::Array* entries = held ? held->as_array() : nullptr;
  if (!entries || index >= entries->size()) return fail("measurement annotation does not exist");
  const auto id = (*entries)[index].as_reference();
  if (!id) return fail("inline measurement annotations cannot be edited yet");
  const cos::ObjectRef object = doc.get_object(id->num);
  const cos::Dictionary* dict = object ? object->dict_or_stream_dict() : nullptr;
  if (!dict) return fail("invalid annotation dictionary");
  return AnnotationForEdit{*id, *dict};
}

Result<void> replace_dictionary(cos::Document& doc, cos::ObjectId id, cos::Dictionary dict) {
  const cos::ObjectRef held = doc.get_object(id.num);
  if (!held || !held->dict_or_stream_dict()) return fail(MeasureError::from_cos(cos::Error::not_dictionary(id)));
  cos::Object object = *held;
  if (cos::Stream* stream = object.as_stream()) {
    stream->dict = std::move(dict);
  } else {
    object = cos::Object(std::move(dict));
  }
  doc.set_object(id.num, id.gen, std::move(object));
  return {};
}

}  // namespace quillet::measure
