// Measurement scales: number formats, Measure dictionaries, the three ways of
// making a scale, validation and the number texts.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "measure/scale.hpp"
#include "measure_fixture.hpp"

namespace quillet::measure {
namespace {

using testing::pdf;
using testing::pdf_dict;

std::string error_of(const auto& result) { return result ? std::string("(ok)") : result.error().to_text(); }

// A Measure dictionary whose four formats are the same format, with `extra`
// entries.
std::string measure_text(std::string_view format, std::string_view extra = "") {
  return fmt::format("<< /Type /Measure {} /X [{f}] /D [{f}] /A [{f}] >>", extra, fmt::arg("f", format));
}

TEST(NumberFormat, DecimalsAndRefusals) {
  const cos::Document doc;
  const struct {
    const char* format;
    int decimals;  // -1: an error
    const char* error;
  } cases[] = {
      {"<< /U (ft) /C 1 >>", 2, ""},
      {"<< /U (ft) /C 1 /F /D /D 1 >>", 0, ""},
      {"<< /U (ft) /C 1 /D 1000000 >>", 6, ""},
      {"<< /U (ft) /C 1 /D 100.0 >>", 2, ""},
      {"<< /U (ft) /C 1 /D 1000.0 >>", 3, ""},
      {"<< /U (ft) /C 1 /D 100.5 >>", 2, ""},
      {"<< /U (ft) /C 1 /D 1000000.0 >>", 6, ""},
      {"<< /U (ft) /C 1 /D (10) >>", 2, ""},
      {"<< /U (ft) /C 1 /F /R /D 1000 >>", 0, ""},
      {"<< /U (ft) /C 1 /F (R) /D 10 >>", 1, ""},  // F of another kind: decimal
      {"<< /U (ft) /C 1 /F /T >>", -1, "fractional measurement formats are not supported yet"},
      {"<< /U (ft) /C 1 /F /DD >>", -1, "fractional measurement formats are not supported yet"},
      {"<< /U (ft) /C 1 /D 8 >>", -1, "unsupported measurement precision"},
      {"<< /U (ft) /C 1 /D 0 >>", -1, "unsupported measurement precision"},
      {"<< /U (ft) /C 1 /D -10 >>", -1, "unsupported measurement precision"},
      {"<< /U (ft) /C 1 /D 10000000 >>", -1, "unsupported measurement precision"},
      {"<< /U (ft) /D 8 >>", -1, "unsupported measurement precision"},  // precision is read before C
      {"<< /U (ft) >>", -1, "missing conversion factor"},
      {"<< /U (ft) /C (1) >>", -1, "missing conversion factor"},
  };
  for (const auto& c : cases) {
    const cos::Dictionary measure = pdf_dict(fmt::format("<< /X [{}] >>", c.format));
    auto read = read_number_format(doc, measure, "X");
    if (c.decimals < 0) {
      EXPECT_EQ(error_of(read), c.error) << c.format;
    } else {
      ASSERT_TRUE(read) << c.format << ": " << error_of(read);
      EXPECT_EQ(read->decimals, c.decimals) << c.format;
      EXPECT_EQ(read->unit, "ft");
      EXPECT_EQ(read->factor, 1.0);
    }
  }
}

TEST(NumberFormat, ArrayShapes) {
  cos::Document doc;
  const uint32_t format = doc.add_object(pdf("<< /U (in) /C 0.5 /F /D /D 10 >>"));
  const uint32_t array = doc.add_object(pdf(fmt::format("[{} 0 R]", format)));
  const struct {
    std::string measure;
    const char* error;  // empty: reads
  } cases[] = {
      {fmt::format("<< /X {} 0 R >>", array), ""},
      {"<< /D [] >>", "measurement scale lacks a number format"},
      {"<< /X << /U (in) /C 1 >> >>", "invalid measurement number format"},
      {"<< /X [<< /U (ft) /C 1 >> << /U (in) /C 12 >>] >>", "compound measurement units are not supported yet"},
      {"<< /X [] >>", "compound measurement units are not supported yet"},
      {"<< /X [/ft] >>", "invalid number format dictionary"},
  };
  for (const auto& c : cases) {
    auto read = read_number_format(doc, pdf_dict(c.measure), "X");
    if (*c.error) {
      EXPECT_EQ(error_of(read), c.error) << c.measure;
    } else {
      ASSERT_TRUE(read) << error_of(read);
      EXPECT_EQ(read->unit, "in");
      EXPECT_EQ(read->factor, 0.5);
      EXPECT_EQ(read->decimals, 1);
    }
  }
}

TEST(MeasureDictionary, ReadsTheNarrowKindAndRefusesTheRest) {
  const cos::Document doc;
  const std::string ft = "<< /U (ft) /C 0.5 >>";
  const struct {
    std::string measure;
    const char* error;
  } cases[] = {
      {measure_text(ft), ""},
      {measure_text(ft, "/Subtype /RL"), ""},
      {measure_text(ft, "/Subtype (GEO)"), ""},  // not a name: rectilinear
      {measure_text(ft, "/Subtype /GEO"), "only rectilinear measurement scales are supported"},
      {measure_text(ft, "/Y [<< /U (ft) /C 0.5 >>]"), "Y scale requires CYX for lengths and areas"},
      {"<< /X [<< /U (ft) /C 1 >>] /D [<< /U (ft ) /C 1 >>] /A [<< /U (sq ft) /C 1 >>] >>",
       "different coordinate and distance units are not supported yet"},
      {"<< /X [<< /U (ft) /C 1 >>] /D [<< /U (ft) /C 1 >>] >>", "measurement scale lacks a number format"},
      {measure_text("<< /C 1 >>"), "unit labels must be 1 to 24 printable characters"},
      {measure_text("<< /U (ft) /C 0 >>"), "scale factors must be finite and between 1e-12 and 1e12"},
      {"[1 2]", "invalid measure dictionary"},
  };
  for (const auto& c : cases) {
    auto read = read_measure_dictionary(doc, pdf(c.measure));
    if (*c.error) {
      EXPECT_EQ(error_of(read), c.error) << c.measure;
    } else {
      ASSERT_TRUE(read) << c.measure << ": " << error_of(read);
      EXPECT_EQ(read->x_factor, 0.5);
      EXPECT_EQ(read->y_factor, 0.5);
      EXPECT_EQ(read->unit, "ft");
    }
  }
  // Y times CYX gives the y factor; the ratio text is read; a stream's
  // dictionary serves as well as a dictionary.
  auto scaled = read_measure_dictionary(doc, pdf(measure_text(ft, "/R <FEFF0031> /Y [<< /U (m) /C 0.5 >>] /CYX 2")));
  ASSERT_TRUE(scaled) << error_of(scaled);
  EXPECT_EQ(scaled->y_factor, 1.0);
  EXPECT_EQ(scaled->ratio, "1");
  cos::Document with_stream;
  const uint32_t stream = with_stream.add_object(cos::Object(cos::Stream(pdf_dict(measure_text(ft)), cos::Bytes("x"))));
  EXPECT_TRUE(read_measure_dictionary(with_stream, cos::Object::reference(stream, 0)));
}

TEST(MeasureDictionary, WritesWhatReadsBack) {
  const cos::Document doc;
  MeasureScale s{"ft", "ft^2", "1 in = 10 ft", 10.0 / 72, 10.0 / 72, 1, 1, 2};
  auto written = measure_dictionary(s);
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->contains("Y"));
  EXPECT_FALSE(written->contains("CYX"));
  EXPECT_EQ(*written->get("X"),
            pdf("[<< /Type /NumberFormat /U (ft) /C 0.1388888888888889 /F /D /D 100 /FD true /SS () >>]"));
  auto back = read_measure_dictionary(doc, cos::Object(*written));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, s);

  // Whole units write R without D; unequal factors write Y and CYX; a
  // non-ASCII label goes through as a text string.
  MeasureScale whole{"m\xC2\xB2x", "m", "", 2, 3, 4, 5, 0};
  written = measure_dictionary(whole);
  ASSERT_TRUE(written);
  const cos::Dictionary x = *(*written->get("X")->as_array())[0].as_dict();
  EXPECT_TRUE(x.get("F")->is_name("R"));
  EXPECT_FALSE(x.contains("D"));
  EXPECT_TRUE(written->contains("Y"));
  EXPECT_EQ(written->get("CYX")->as_real(), 1.0);
  back = read_measure_dictionary(doc, cos::Object(*written));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, whole);

  whole.decimals = 7;
  EXPECT_EQ(error_of(measure_dictionary(whole)), "precision must be between 0 and 6 decimal places");
}

TEST(MeasureScale, ValidationLimits) {
  const MeasureScale ok{"ft", "ft^2", "", 1, 1, 1, 1, 2};
  const std::string factors = "scale factors must be finite and between 1e-12 and 1e12";
  const std::string labels = "unit labels must be 1 to 24 printable characters";
  auto with = [&](auto change) {
    MeasureScale s = ok;
    change(s);
    return error_of(s.validate());
  };
  EXPECT_EQ(with([](MeasureScale& s) { s.x_factor = 1e-12, s.area_factor = 1e12; }), "(ok)");
  EXPECT_EQ(with([](MeasureScale& s) { s.y_factor = 1.01e12; }), factors);
  EXPECT_EQ(with([](MeasureScale& s) { s.distance_factor = 0.99e-12; }), factors);
  EXPECT_EQ(with([](MeasureScale& s) { s.area_factor = NAN; }), factors);
  EXPECT_EQ(with([](MeasureScale& s) { s.decimals = 6; }), "(ok)");
  EXPECT_EQ(with([](MeasureScale& s) { s.unit = std::string(24, 'x'); }), "(ok)");
  EXPECT_EQ(with([](MeasureScale& s) { s.unit = std::string(25, 'x'); }), labels);
  EXPECT_EQ(with([](MeasureScale& s) { s.unit = "\xC3\xA9" + std::string(23, 'x'); }), "(ok)");  // characters, not bytes
  EXPECT_EQ(with([](MeasureScale& s) { s.unit = "   "; }), labels);
  EXPECT_EQ(with([](MeasureScale& s) { s.area_unit = ""; }), labels);
  EXPECT_EQ(with([](MeasureScale& s) { s.area_unit = "ft\x7F"; }), labels);
  EXPECT_EQ(with([](MeasureScale& s) { s.unit = "ft\xC2\x85"; }), labels);  // U+0085
  EXPECT_EQ(with([](MeasureScale& s) { s.ratio = std::string(256, 'r'); }), "(ok)");
  EXPECT_EQ(with([](MeasureScale& s) { s.ratio = std::string(257, 'r'); }), "invalid scale ratio");
  EXPECT_EQ(with([](MeasureScale& s) { s.ratio = "1\n2"; }), "invalid scale ratio");
  // Factors are checked before labels.
  EXPECT_EQ(with([](MeasureScale& s) { s.unit = "", s.x_factor = 0; }), factors);
}

TEST(MeasureScale, FromFactorCalibrationAndRatio) {
  auto s = MeasureScale::from_factor(1.0 / 72, "in", 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->area_unit, "in^2");
  EXPECT_EQ(s->ratio, "1 pt = 0.013888888888888888 in");
  EXPECT_EQ(s->distance_factor, 1.0);
  EXPECT_EQ(s->area_factor, 1.0);
  EXPECT_EQ(MeasureScale::from_factor(1e-7, "m", 2)->ratio, "1 pt = 0.0000001 m");
  EXPECT_EQ(MeasureScale::from_factor(100, "m", 2)->ratio, "1 pt = 100 m");

  auto c = MeasureScale::calibrate({0, 0}, {0, 5}, 10, "m", 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->x_factor, 2.0);
  EXPECT_EQ(c->y_factor, 2.0);
  EXPECT_EQ(error_of(MeasureScale::calibrate({0, 0}, {5e-7, 0}, 10, "m", 1)), "calibration needs two distinct points");
  EXPECT_EQ(error_of(MeasureScale::calibrate({0, 0}, {1, 0}, 0, "m", 1)),
            "calibration distance must be finite and positive");
  EXPECT_EQ(error_of(MeasureScale::calibrate({0, 0}, {1, 0}, 5e-324, "m", 1)),
            "scale factors must be finite and between 1e-12 and 1e12");  // a subnormal passes its own check
  EXPECT_EQ(error_of(MeasureScale::calibrate({0, 2e9}, {1, 0}, 1, "m", 1)), std::string(kGeometryMessage));

  auto r = MeasureScale::from_ratio({0, 0}, {1, 0}, 1, MeasureUnit::In, 10, "ft", 2);
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->x_factor, 10.0 / 72);
  EXPECT_EQ(r->x_factor, r->y_factor);
  EXPECT_EQ(r->ratio, "1 in = 10 ft");
  EXPECT_EQ(MeasureScale::from_ratio({0, 0}, {1, 0}, 2.5, MeasureUnit::Cm, 1, "m", 2)->ratio, "2.5 cm = 1 m");
  for (const double bad : {0.0, -1.0, double(INFINITY), double(NAN)}) {
    EXPECT_EQ(error_of(MeasureScale::from_ratio({0, 0}, {1, 0}, bad, MeasureUnit::Mm, 1, "m", 2)),
              "both sides of a scale ratio must be finite and positive");
    EXPECT_EQ(error_of(MeasureScale::from_ratio({0, 0}, {1, 0}, 1, MeasureUnit::Mm, bad, "m", 2)),
              "both sides of a scale ratio must be finite and positive");
  }
}

TEST(MeasureUnit, Names) {
  EXPECT_EQ(MeasureUnit::from_name(" mm\t"), MeasureUnit::Mm);
  EXPECT_EQ(MeasureUnit::from_name("pt"), MeasureUnit::Pt);
  EXPECT_EQ(MeasureUnit::from_name("MM"), std::nullopt);
  EXPECT_EQ(MeasureUnit::from_name("inch"), std::nullopt);
  EXPECT_EQ(MeasureUnit::points_per_unit(MeasureUnit::Mm), 2.834645669291339);
  EXPECT_EQ(MeasureUnit::points_per_unit(MeasureUnit::Cm), 28.346456692913385);
}

TEST(NumberText, CompactAndPositional) {
  const struct {
    double value;
    const char* compact;
  } cases[] = {
      {1, "1"},           {0.5, "0.5"},       {1.0 / 3, "0.333333"},
      {1e-7, "1e-7"},     {0, "0e0"},         {1e20, "100000000000000000000"},
      {1e25, "1e25"},     {1.5e30, "1.5e30"}, {12.5, "12.5"},
      {100, "100"},       {-2.25, "-2.25"},   {1.23e-9, "1.23e-9"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_number(c.value), c.compact) << c.value;
  EXPECT_EQ(positional_number(1e21), "1000000000000000000000");
  EXPECT_EQ(positional_number(0.1), "0.1");
  EXPECT_EQ(positional_number(1e-7), "0.0000001");
  EXPECT_EQ(positional_number(100), "100");
  EXPECT_EQ(positional_number(-0.25), "-0.25");
}

}  // namespace
}  // namespace quillet::measure
