// Measurement annotations: geometry checks, values, creation, reading, the
// listing and the CSV export.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "cos/text.hpp"
#include "measure/measurements.hpp"
#include "measure_fixture.hpp"

namespace quillet::measure {
namespace {

using testing::Fixture;
using testing::pdf;
using testing::pdf_dict;

std::string error_of(const auto& result) { return result ? std::string("(ok)") : result.error().to_text(); }

const MeasureScale kInches{"in", "in^2", "1 pt = 1/72 in", 1.0 / 72, 1.0 / 72, 1, 1, 2};
const annot::EditStamp kStamp{"measure-1", "D:20260101000000Z"};

TEST(MeasureGeometry, Checks) {
  const std::string geometry(kGeometryMessage);
  const struct {
    MeasureKind kind;
    std::vector<Point> vertices;
    std::string error;
  } cases[] = {
      {MeasureKind::Distance, {{0, 0}, {1e-7, 0}}, "adjacent measurement vertices must be distinct"},
      {MeasureKind::Distance, {{0, 0}, {1, 0}, {2, 0}}, "distance needs exactly two points"},
      {MeasureKind::Perimeter, {{0, 0}}, "perimeter needs at least two points"},
      {MeasureKind::Area, {{0, 0}, {1, 0}}, "area needs at least three points"},
      {MeasureKind::Distance, {{0, 0}, {NAN, 0}}, geometry},
      {MeasureKind::Distance, {{0, 0}, {0, -1.5e9}}, geometry},
      {MeasureKind::Perimeter, std::vector<Point>(2049, Point{0, 0}), geometry},
      // A bow-tie crosses itself as an area, not as a perimeter.
      {MeasureKind::Area, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, "area boundary must not intersect itself"},
      {MeasureKind::Perimeter, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, "(ok)"},
      // A closing duplicate is checked as the triangle it closes.
      {MeasureKind::Area, {{0, 0}, {10, 0}, {0, 10}, {5e-7, 0}}, "(ok)"},
      {MeasureKind::Area, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "(ok)"},
      // Three collinear points pass (creation refuses them for their area).
      {MeasureKind::Area, {{0, 0}, {5, 0}, {10, 0}}, "(ok)"},
      {MeasureKind::Area, {{0, 0}, {5, 0}, {5, 0}}, "adjacent measurement vertices must be distinct"},
      // Edges touching at a vertex that is not their shared one.
      {MeasureKind::Area, {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, "area boundary must not intersect itself"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(validate_geometry(c.kind, c.vertices)), c.error)
        << static_cast<int>(c.kind) << " with " << c.vertices.size() << " vertices";
  }
}

TEST(MeasureValues, FromVerticesAndScale) {
  auto d = measure_value(MeasureKind::Distance, {{0, 0}, {72, 0}}, kInches);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->value, 1.0);
  EXPECT_EQ(d->text, "1.00 in");
  EXPECT_EQ(d->unit, "in");
  EXPECT_EQ(d->delta, (Point{1, 0}));
  EXPECT_EQ(d->angle, 0);
  MeasureScale whole = kInches;
  whole.decimals = 0;
  EXPECT_EQ(measure_value(MeasureKind::Distance, {{0, 0}, {72, 0}}, whole)->text, "1 in");

  // A square of 72 pt: the perimeter leaves out the closing edge, the area
  // counts it; the polygon's length field ignores it too.
  const std::vector<Point> square{{0, 0}, {72, 0}, {72, 72}, {0, 72}};
  EXPECT_EQ(measure_value(MeasureKind::Perimeter, square, kInches)->value, 3.0);
  auto area = measure_value(MeasureKind::Area, square, kInches);
  EXPECT_EQ(area->value, 1.0);
  EXPECT_EQ(area->length, 3.0);
  EXPECT_EQ(area->text, "1.00 in^2");
  EXPECT_EQ(area->unit, "in^2");
  EXPECT_EQ(area->angle, 90);

  // Separate x and y factors, distance and area factors; ties round to even.
  MeasureScale skew{"m", "ha", "", 2, 3, 10, 0.5, 1};
  auto v = measure_value(MeasureKind::Area, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, skew);
  EXPECT_EQ(v->value, 3.0);  // 1 × 2 × 3 × 0.5; the closing duplicate adds nothing
  EXPECT_EQ(v->length, (2 + 3 + 2 + 3) * 10.0);
  EXPECT_EQ(measure_value(MeasureKind::Distance, {{0, 0}, {0.125, 0}}, MeasureScale{"m", "m", "", 1, 1, 1, 1, 2})->text,
            "0.12 m");
  EXPECT_EQ(measure_value(MeasureKind::Distance, {{0, 0}, {0.375, 0}}, MeasureScale{"m", "m", "", 1, 1, 1, 1, 2})->text,
            "0.38 m");

  MeasureScale invalid = kInches;
  invalid.decimals = 9;
  EXPECT_EQ(error_of(measure_value(MeasureKind::Distance, {{0, 0}, {1, 0}}, invalid)),
            "precision must be between 0 and 6 decimal places");
}

NewMeasurement request(MeasureKind kind, std::vector<Point> vertices) {
  NewMeasurement m;
  m.kind = kind;
  m.vertices = std::move(vertices);
  m.scale = kInches;
  m.colour = {1, 0, 0};
  m.label = "Wall";
  m.author = "Ann";
  return m;
}

TEST(MeasurementAnnotations, CreatedAndReadBack) {
  Fixture f;
  auto index = add_measurement(f.doc, request(MeasureKind::Distance, {{100, 100}, {172, 100}}), kStamp);
  ASSERT_TRUE(index) << error_of(index);
  EXPECT_EQ(*index, 0u);
  auto found = annotation_for_edit(f.doc, 0, 0);
  ASSERT_TRUE(found);
  const cos::Dictionary& d = found->dict;
  EXPECT_TRUE(d.get("Subtype")->is_name("Line"));
  EXPECT_TRUE(d.get("IT")->is_name("LineDimension"));
  EXPECT_EQ(optional_text(d, "Subj"), "distance");
  EXPECT_EQ(optional_text(d, "Contents"), "1.00 in");
  EXPECT_EQ(optional_text(d, "QLMeasureValue"), "1.00 in");
  EXPECT_EQ(optional_text(d, "QLMeasureLabel"), "Wall");
  EXPECT_EQ(*d.get("LE"), pdf("[/OpenArrow /OpenArrow]"));
  EXPECT_EQ(d.get("Cap")->as_bool(), true);
  EXPECT_TRUE(d.get("CP")->is_name("Top"));
  EXPECT_TRUE(d.contains("AP"));
  // "1.00 in" is 7 bytes: the floor of 40 applies, 20 each side of x = 136.
  const cos::Array& rect = *d.get("Rect")->as_array();
  EXPECT_LE(*rect[0].as_number(), 116);
  EXPECT_GE(*rect[2].as_number(), 156);

  auto read = read_measurement(f.doc, d, MeasureKind::Distance, 0, 0);
  ASSERT_TRUE(read) << error_of(read);
  EXPECT_EQ(read->scale, kInches);
  EXPECT_EQ(read->value.text, "1.00 in");
  EXPECT_EQ(read->name, "measure-1");
  EXPECT_EQ(read->author, "Ann");
  EXPECT_EQ(read->label, "Wall");

  // The polygon keeps its closing duplicate and measures the triangle.
  auto area = add_measurement(f.doc, request(MeasureKind::Area, {{0, 0}, {72, 0}, {0, 72}, {0, 0}}), kStamp);
  ASSERT_TRUE(area) << error_of(area);
  auto polygon = annotation_for_edit(f.doc, 0, *area);
  EXPECT_TRUE(polygon->dict.get("Subtype")->is_name("Polygon"));
  EXPECT_EQ(polygon->dict.get("Vertices")->as_array()->size(), 8u);
  EXPECT_EQ(optional_text(polygon->dict, "QLMeasureValue"), "0.50 in^2");
  EXPECT_FALSE(polygon->dict.contains("LE"));
}

TEST(MeasurementAnnotations, WideValuesWidenTheRect) {
  Fixture f;
  NewMeasurement m = request(MeasureKind::Perimeter, {{100, 100}, {101, 100}});
  m.scale = MeasureScale{"kilometre", "km^2", "", 1000, 1000, 1, 1, 0};
  ASSERT_TRUE(add_measurement(f.doc, m, kStamp));  // "1000 kilometre": 14 bytes, 42 each side
  const cos::Array rect = *annotation_for_edit(f.doc, 0, 0)->dict.get("Rect")->as_array();
  EXPECT_LE(*rect[0].as_number(), 100.5 - 42);
  EXPECT_GE(*rect[2].as_number(), 100.5 + 42);
}

TEST(MeasurementAnnotations, CreationRefusals) {
  Fixture f;
  const struct {
    NewMeasurement request;
    std::string error;
  } cases[] = {
      {request(MeasureKind::Area, {{0, 0}, {5, 0}, {10, 0}}), "measurement must have a positive length or area"},
      {[] {
         auto m = request(MeasureKind::Distance, {{0, 0}, {1, 0}});
         m.label = std::string(513, 'l');
         return m;
       }(),
       "measurement label and author must be at most 512 bytes"},
      {[] {
         auto m = request(MeasureKind::Distance, {{0, 0}, {1, 0}});
         m.page = 5;
         return m;
       }(),
       "page 6 does not exist"},
      {request(MeasureKind::Area, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}), "area boundary must not intersect itself"},
  };
  for (const auto& c : cases) {
    const std::string got = error_of(add_measurement(f.doc, c.request, kStamp));
    // The annotation library words a missing page itself.
    if (c.error.starts_with("page ")) {
      EXPECT_FALSE(got == "(ok)");
    } else {
      EXPECT_EQ(got, c.error);
    }
  }
  auto exact = request(MeasureKind::Distance, {{0, 0}, {1, 0}});
  exact.label = std::string(512, 'l');
  exact.author = std::string(512, 'a');
  EXPECT_TRUE(add_measurement(f.doc, exact, kStamp));
}

TEST(MeasurementAnnotations, ReadingRefusals) {
  const cos::Document doc;
  const std::string measure =
      "/Measure << /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (sq in) /C 1 >>] >>";
  std::string many = "[";
  for (int i = 0; i < 4098; ++i) many += "1 ";
  const struct {
    std::string dict;
    std::string error;
  } cases[] = {
      {"<< /L [0 0 1 0] >>", "measurement has no scale"},
      {"<< " + measure + " >>", "measurement has no vertices"},
      {"<< " + measure + " /L (0 0 1 0) >>", "invalid measurement vertices"},
      {"<< " + measure + " /L [0 0 1] >>", "invalid measurement vertex count"},
      {"<< " + measure + " /L " + many + "] >>", "invalid measurement vertex count"},
      {"<< " + measure + " /L [0 0 /x 0] >>", "invalid vertex"},
      {"<< " + measure + " /L [0 0 0 0] >>", "adjacent measurement vertices must be distinct"},
      {"<< " + measure + " /L [0 0 3 4] /NM (n) /T <FEFF0041> >>", "(ok)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(read_measurement(doc, pdf_dict(c.dict), MeasureKind::Distance, 0, 0)), c.error) << c.dict;
  }
}

TEST(MeasurementList, ListsOncePerObjectAndReportsProblems) {
  Fixture f({"<< /MediaBox [0 0 612 792] >>", "<< /MediaBox [0 0 612 792] >>"});
  ASSERT_TRUE(add_measurement(f.doc, request(MeasureKind::Distance, {{0, 0}, {72, 0}}), kStamp));
  const cos::Object first_entry = (*f.page_dict(0).get("Annots")->as_array())[0];
  const cos::ObjectId no_scale = f.add_object("<< /Type /Annot /Subtype /Line /IT /LineDimension /L [0 0 1 1] >>");
  const cos::ObjectId string_intent = f.add_object("<< /Type /Annot /Subtype /Line /IT (LineDimension) /L [0 0 1 1] >>");
  // The second page lists the first page's measurement again, a problem
  // measurement, one with a string intent, and a direct one.
  cos::Array second{first_entry, cos::Object(no_scale), cos::Object(string_intent),
                    pdf("<< /IT /PolyLineDimension /Vertices [0 0 72 0 72 72] /Measure << /X [<< /U (in) /C "
                        "0.013888888888888888 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (in2) /C 1 >>] >> >>")};
  f.set_entry(1, "Annots", cos::Object(std::move(second)));

  const MeasurementList list = list_measurements(f.doc);
  EXPECT_FALSE(list.truncated);
  ASSERT_EQ(list.measurements.size(), 2u);
  EXPECT_EQ(list.measurements[0].page, 0u);
  EXPECT_EQ(list.measurements[1].page, 1u);
  EXPECT_EQ(list.measurements[1].index, 3u);
  EXPECT_EQ(list.measurements[1].value.kind, MeasureKind::Perimeter);
  EXPECT_DOUBLE_EQ(list.measurements[1].value.value, 2.0);
  ASSERT_EQ(list.problems.size(), 1u);
  EXPECT_EQ(list.problems[0].message, "measurement has no scale");
  EXPECT_EQ(list.problems[0].page, 1u);
  EXPECT_EQ(list.problems[0].index, 1u);
}

TEST(MeasurementLookup, AnnotationForEdit) {
  Fixture f({"<< /MediaBox [0 0 612 792] >>", "<< /MediaBox [0 0 612 792] /Annots [<< /Subtype /Line >> 1000 0 R 2 0 R] >>"});
  EXPECT_EQ(error_of(annotation_for_edit(f.doc, 2, 0)), "measurement page does not exist");
  EXPECT_EQ(error_of(annotation_for_edit(f.doc, 0, 0)), "page has no annotations");
  EXPECT_EQ(error_of(annotation_for_edit(f.doc, 1, 3)), "measurement annotation does not exist");
  EXPECT_EQ(error_of(annotation_for_edit(f.doc, 1, 0)), "inline measurement annotations cannot be edited yet");
  EXPECT_EQ(error_of(annotation_for_edit(f.doc, 1, 1)), "invalid annotation dictionary");
  EXPECT_EQ(error_of(annotation_for_edit(f.doc, 1, 2)), "(ok)");  // the catalog is a dictionary
  // A stream keeps its data when its dictionary is replaced; anything else is refused.
  const cos::ObjectId stream = f.add_object(cos::Object(cos::Stream(cos::Dictionary(), cos::Bytes("data"))));
  ASSERT_TRUE(replace_dictionary(f.doc, stream, pdf_dict("<< /A 1 >>")));
  EXPECT_EQ(f.doc.get_object(stream.num)->as_stream()->data.bytes(), "data");
  const cos::ObjectId number = f.add_object("5");
  EXPECT_EQ(error_of(replace_dictionary(f.doc, number, {})),
            cos::Error::not_dictionary(number).message());
}

Measurement listed(MeasureKind kind, double value, std::string unit, std::string label = "", std::string author = "",
                   std::string ratio = "") {
  Measurement m;
  m.value.kind = kind;
  m.value.value = value;
  m.value.unit = std::move(unit);
  m.label = std::move(label);
  m.author = std::move(author);
  m.scale.ratio = std::move(ratio);
  return m;
}

TEST(MeasurementCsv, Bytes) {
  EXPECT_EQ(measurements_csv({}), "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");
  Measurement first = listed(MeasureKind::Distance, 12.5, "mm");
  first.index = 2;
  EXPECT_EQ(measurements_csv({first}),
            "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n1,3,distance,12.5,\"mm\",\"\",\"\",\"\"\r\n");
  Measurement big = listed(MeasureKind::Area, 1e21, "m^2", "a\r\nb", "Ann \"A\"", "1 in = 1,000 ft");
  big.page = UINT64_MAX;
  big.index = 4;
  EXPECT_EQ(measurements_csv({big}).substr(kCsvHeader.size()),
            "18446744073709551615,5,area,1000000000000000000000,\"m^2\",\"a\r\nb\",\"Ann \"\"A\"\"\",\"1 in = 1,000 "
            "ft\"\r\n");
  for (const auto& [value, text] : {std::pair{100.0, "100"}, {0.1, "0.1"}, {1e-7, "0.0000001"}}) {
    EXPECT_NE(measurements_csv({listed(MeasureKind::Perimeter, value, "m")}).find(fmt::format(",perimeter,{},", text)),
              std::string::npos);
  }
}

TEST(MeasurementCsv, FormulaGuard) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"=SUM(A1)", "\"'=SUM(A1)\""},  {"  -5", "\"'  -5\""},     {"+1", "\"'+1\""},
      {"@x", "\"'@x\""},              {"a=b", "\"a=b\""},         {"\tabc", "\"'\tabc\""},
      {"\rabc", "\"'\rabc\""},        {"   ", "\"   \""},        {"\t", "\"'\t\""},
      {"\xE3\x80\x80=1", "\"'\xE3\x80\x80=1\""},                  {"", "\"\""},
      {"\n=1", "\"'\n=1\""},          {"x\"y", "\"x\"\"y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_text_field(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace quillet::measure
