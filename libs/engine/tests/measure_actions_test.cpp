// Measurements through the apply path on pages of every rotation, with an
// offset crop box and a user unit: a scale set as a page viewport reads back
// as the same scale, measured distances come out in real units, each action
// is one step that undoes to the earlier bytes, and the peers read the file:
// qpdf checks it and shows the viewport, mutool draws what our renderer
// draws, and Python's csv module reads the export.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "classic_pdf.hpp"
#include "comments_checks.hpp"
#include "engine/session.hpp"
#include "measure/measurements.hpp"
#include "measure/viewports.hpp"
#include "session_fixture.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

using namespace session_fixture;
namespace ts = quillet::testsupport;

struct PageSetup {
  int rotate;
  double user_unit;
};
// Every page has the crop box [30 40 530 740] inside a Letter media box.
constexpr PageSetup kPages[] = {{0, 1}, {90, 1}, {180, 1}, {270, 1}, {90, 2}};
constexpr int kPageCount = 5;
constexpr double kCrop[4] = {30, 40, 530, 740};

std::string measure_pdf() {
  std::map<uint32_t, std::string> objects;
  uint32_t next = 3;
  std::string kids;
  for (const PageSetup& p : kPages) {
    const uint32_t page = next++, content = next++;
    const std::string text = "0 0 1 RG 2 w 100 100 m 400 100 l 400 500 l S 50 50 200 200 re S";
    objects[content] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text);
    objects[page] = fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [30 40 530 740] /Rotate {} /UserUnit {} "
        "/Contents {} 0 R >>",
        p.rotate, p.user_unit, content);
    kids += fmt::format("{} 0 R ", page);
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPageCount);
  return classic_pdf::write(objects, next, fmt::format("/Size {} /Root 1 0 R", next)).bytes;
}

class MeasureActions : public ::testing::Test {
 protected:
  void SetUp() override { id = open_session(engine, shared(measure_pdf())); }
  const DocumentSession& s() { return *engine.find(id); }
  std::string bytes() { return *s().current_bytes(); }

  // Applies the action as one step that undoes to the bytes before it and
  // redoes to the bytes after it, byte for byte.
  void apply_undoable(Action action) {
    const std::string before = bytes();
    auto done = engine.apply_action(id, std::move(action));
    ASSERT_TRUE(done) << done.error().message();
    const std::string after = bytes();
    ASSERT_NE(after, before);
    ASSERT_TRUE(engine.undo(id));
    EXPECT_TRUE(bytes() == before) << "undo";
    ASSERT_TRUE(engine.redo(id));
    EXPECT_TRUE(bytes() == after) << "redo";
  }

  // The scale "1 in = 10 ft" as the interface makes it: from the images of
  // two visible-page points one point apart.
  measure::MeasureScale ten_feet_per_inch(uint64_t page) {
    const auto p = s().page_to_user_space(page, {0, 0});
    const auto q = s().page_to_user_space(page, {1, 0});
    EXPECT_TRUE(p && q);
    auto scale = measure::MeasureScale::from_ratio(*p, *q, 1, measure::MeasureUnit::In, 10, "ft", 2);
    EXPECT_TRUE(scale) << scale.error().to_text();
    return *scale;
  }

  // Sets the scale over the whole crop box and measures 72 visible points
  // across, then a perimeter and an area.
  void scale_and_measure(uint64_t page) {
    const measure::MeasureScale scale = ten_feet_per_inch(page);
    apply_undoable(Action::SetMeasurementScale{page, Rect{30, 40, 530, 740}, "Plan", scale});
    const auto read = s().scale_at_point(page, {280, 390}, 1.0 / 72, "in");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, scale);

    measure::NewMeasurement m;
    m.page = page;
    m.scale = *read;
    m.colour = {0.8, 0, 0};
    m.label = fmt::format("wall, \"north\" {}", page);
    m.author = "=Ann";
    for (const Point view : {Point{100, 150}, Point{172, 150}}) m.vertices.push_back(*s().page_to_user_space(page, view));
    apply_undoable(Action::AddMeasurement{m});

    m.kind = measure::MeasureKind::Area;
    m.vertices.clear();
    for (const Point view : {Point{100, 200}, Point{172, 200}, Point{172, 272}, Point{100, 272}}) {
      m.vertices.push_back(*s().page_to_user_space(page, view));
    }
    m.label = "room\nA";
    apply_undoable(Action::AddMeasurement{m});
  }

  Session engine;
  uint64_t id = 0;
};

TEST_F(MeasureActions, ScalesAndMeasurementsOnEveryPage) {
  for (uint64_t page = 0; page < kPageCount; ++page) {
    SCOPED_TRACE(fmt::format("page {}", page));
    scale_and_measure(page);
  }
  auto doc = cos::Document::open(s().current_bytes(), cos::OpenCredentials::none(), cos::kFullDecodeLimit);
  ASSERT_TRUE(doc);
  const measure::MeasurementList list = measure::list_measurements(*doc);
  EXPECT_TRUE(list.problems.empty());
  ASSERT_EQ(list.measurements.size(), 2u * kPageCount);
  for (const measure::Measurement& m : list.measurements) {
    SCOPED_TRACE(fmt::format("page {} index {}", m.page, m.index));
    // 72 visible points are one inch: 10 ft; a square inch is 100 square feet.
    if (m.value.kind == measure::MeasureKind::Distance) {
      EXPECT_EQ(m.value.text, "10.00 ft");
      EXPECT_NEAR(m.value.value, 10, 1e-9);
    } else {
      EXPECT_EQ(m.value.text, "100.00 ft^2");
      EXPECT_NEAR(m.value.value, 100, 1e-9);
    }
    EXPECT_EQ(m.author, "=Ann");
    EXPECT_EQ(m.scale.ratio, "1 in = 10 ft");
  }

  // qpdf finds nothing wrong and shows each page's viewport as written.
  const std::string saved = bytes();
  const comments_checks::QpdfCheck check = comments_checks::qpdf_check(saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const auto json = comments_checks::qpdf_json(saved);
  ASSERT_TRUE(json);
  for (int p = 0; p < kPageCount; ++p) {
    const nlohmann::json* page = comments_checks::json_object(*json, (*json)["pages"][p]["object"].get<std::string>());
    ASSERT_TRUE(page && page->contains("/VP"));
    const nlohmann::json vp = comments_checks::resolved(*json, (*page)["/VP"], 4);
    ASSERT_EQ(vp.size(), 1u);
    EXPECT_EQ(vp[0]["/Type"], "/Viewport");
    EXPECT_EQ(vp[0]["/Name"], "u:Plan");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(vp[0]["/BBox"][i].get<double>(), kCrop[i], 1e-9);
    const nlohmann::json& measure = vp[0]["/Measure"];
    EXPECT_EQ(measure["/Subtype"], "/RL");
    EXPECT_EQ(measure["/R"], "u:1 in = 10 ft");
    EXPECT_FALSE(measure.contains("/Y"));
    for (const char* key : {"/X", "/D", "/A"}) {
      ASSERT_EQ(measure[key].size(), 1u) << key;
      const nlohmann::json& format = measure[key][0];
      EXPECT_EQ(format["/Type"], "/NumberFormat");
      EXPECT_EQ(format["/U"], std::string(key) == "/A" ? "u:ft^2" : "u:ft");
      EXPECT_EQ(format["/F"], "/D");
      EXPECT_EQ(format["/D"], 100);
    }
    // One visible point is 1/72 in: 10/72 ft per user unit, twice that
    // where a user unit spans two points.
    EXPECT_NEAR(measure["/X"][0]["/C"].get<double>(), 10.0 / 72 * kPages[p].user_unit, 1e-12);
  }

  // mutool draws the measurements as our renderer does.
  auto theirs = comments_checks::mutool_pages(saved, 72, kPageCount);
  auto ours = comments_checks::our_pages(saved, 72, kPageCount);
  ASSERT_TRUE(theirs && ours);
  ASSERT_EQ(ours->size(), theirs->size());
  for (size_t page = 0; page < ours->size(); ++page) {
    const auto c = comments_checks::compare_picture((*ours)[page], (*theirs)[page], {});
    EXPECT_FALSE(c.size_differs) << "page " << page + 1;
    EXPECT_LT(c.outside.differing, (*ours)[page].rgb.size() / 100)
        << "page " << page + 1 << ": " << c.outside.differing << " channel values differ, by up to " << c.outside.worst;
  }

  // Python's csv module reads every row back as eight fields.
  ts::TempDir dir("quillet-measure");
  const auto csv_file = dir / "measurements.csv";
  ts::write_file(csv_file, measure::measurements_csv(list.measurements));
  const ts::RunResult python =
      ts::run({"python3", "-c",
               "import csv,sys\n"
               "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
               "print(len(rows), sorted(set(len(r) for r in rows)), rows[1][5], rows[1][6])\n",
               csv_file.string()});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(python.out, fmt::format("{} [8] wall, \"north\" 0 '=Ann\n", 2 * kPageCount + 1));

  // Undoing every step gives back the file as it was opened, byte for byte.
  while (s().can_undo()) ASSERT_TRUE(engine.undo(id));
  EXPECT_EQ(bytes(), measure_pdf());
}

measure::NewMeasurement measurement(measure::MeasureKind kind, std::vector<Point> vertices,
                                    const measure::MeasureScale& scale, uint64_t page) {
  measure::NewMeasurement m;
  m.kind = kind;
  m.vertices = std::move(vertices);
  m.scale = scale;
  m.page = page;
  return m;
}

TEST_F(MeasureActions, RefusalsLeaveTheDocumentAsItWas) {
  const std::string before = bytes();
  const measure::MeasureScale scale = ten_feet_per_inch(0);
  const struct {
    Action action;
    std::string message;
  } cases[] = {
      {Action::SetMeasurementScale{0, Rect{530, 40, 30, 740}, "Plan", scale},
       "viewport needs a positive rectangle and a name of at most 256 bytes"},
      {Action::SetMeasurementScale{9, Rect{30, 40, 530, 740}, "Plan", scale}, "measurement page does not exist"},
      {Action::SetMeasurementScale{0, Rect{30, 40, 530, 740}, "Plan", measure::MeasureScale{}},
       "unit labels must be 1 to 24 printable characters"},
      {Action::AddMeasurement{measurement(measure::MeasureKind::Area, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, scale, 0)},
       "area boundary must not intersect itself"},
      {Action::AddMeasurement{measurement(measure::MeasureKind::Distance, {{0, 0}, {10, 0}}, scale, 7)},
       "page 8 does not exist"},
  };
  for (const auto& c : cases) {
    auto refused = engine.apply_action(id, c.action);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), EngineError::Kind::Measure);
    // The annotation library words a missing page itself.
    if (!c.message.starts_with("page ")) {
      EXPECT_EQ(refused.error().message(), c.message);
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(s().can_undo());
  }
}

TEST_F(MeasureActions, PageQueries) {
  // The visible page's corners are the crop box's corners, on every page.
  for (uint64_t page = 0; page < kPageCount; ++page) {
    const PageSetup& setup = kPages[page];
    const double w = (setup.rotate % 180 ? 700 : 500) * setup.user_unit;
    const double h = (setup.rotate % 180 ? 500 : 700) * setup.user_unit;
    for (const Point corner : {Point{0, 0}, Point{w, 0}, Point{0, h}, Point{w, h}}) {
      const auto user = s().page_to_user_space(page, corner);
      ASSERT_TRUE(user) << user.error();
      EXPECT_TRUE(std::abs(user->x - kCrop[0]) < 1e-9 || std::abs(user->x - kCrop[2]) < 1e-9) << user->x;
      EXPECT_TRUE(std::abs(user->y - kCrop[1]) < 1e-9 || std::abs(user->y - kCrop[3]) < 1e-9) << user->y;
      const auto back = s().user_to_page_space(page, *user);
      ASSERT_TRUE(back);
      EXPECT_NEAR(back->x, corner.x, 1e-9);
      EXPECT_NEAR(back->y, corner.y, 1e-9);
    }
  }
  EXPECT_EQ(s().page_to_user_space(0, {NAN, 0}).error(), measure::kGeometryMessage);
  EXPECT_EQ(s().user_to_page_space(kPageCount, {0, 0}).error(), "measurement page does not exist");
  // The drawing in user space: two lines and a rectangle.
  const auto snap = s().snap_paths(1);
  ASSERT_TRUE(snap) << snap.error();
  EXPECT_EQ(snap->segments.size(), 6u);
  EXPECT_EQ(snap->segments[0], (measure::Segment{100, 100, 400, 100}));
  EXPECT_EQ(s().snap_paths(kPageCount).error(), "measurement page does not exist");
  // With no viewport the default scale, times the page's user unit.
  EXPECT_EQ(s().scale_at_point(4, {100, 100}, 1.0 / 72, "in")->x_factor, 2.0 / 72);

  state_of(engine, id).editable.reset();
  EXPECT_EQ(s().page_to_user_space(0, {0, 0}).error(), kDocumentUnreadable);
  EXPECT_EQ(s().user_to_page_space(0, {0, 0}).error(), kDocumentUnreadable);
  EXPECT_EQ(s().scale_at_point(0, {0, 0}, 1, "in").error(), kDocumentUnreadable);
  EXPECT_EQ(s().snap_paths(0).error(), kDocumentUnreadable);
}

}  // namespace
}  // namespace quillet::engine
