// The corpus's geospatial viewport: inside its box the scale is refused as
// not rectilinear, outside it the default scale applies, and the page's
// visible corners map to the crop box pdfinfo reports.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/session.hpp"
#include "measure/scale.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::engine {
namespace {

namespace fs = std::filesystem;
namespace ts = quillet::testsupport;

constexpr const char* kGeospatialFile = "pdfjs/bug1146106.pdf";

// The CropBox line of `pdfinfo -box` for the first page.
std::optional<std::array<double, 4>> pdfinfo_crop_box(const fs::path& file) {
  ts::RunOptions options;
  options.timeout_seconds = 60;
  const ts::RunResult r = ts::run({"pdfinfo", "-box", "-f", "1", "-l", "1", file.string()}, options);
  if (r.exit_code != 0) return std::nullopt;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("CropBox:") == std::string::npos) continue;
    std::istringstream numbers(line.substr(line.find(':') + 1));
    std::array<double, 4> box{};
    if (numbers >> box[0] >> box[1] >> box[2] >> box[3]) return box;
  }
  return std::nullopt;
}

TEST(CorpusMeasure, GeospatialViewport) {
  const fs::path file = ts::corpus_dir() / kGeospatialFile;
  if (!fs::exists(file)) GTEST_SKIP() << kGeospatialFile << " is not in this corpus folder";
  if (!ts::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  Session engine;
  auto id = engine.open("geo.pdf", std::nullopt, std::make_shared<const cos::Bytes>(ts::read_bytes(file)), std::nullopt);
  ASSERT_TRUE(id) << id.error().message();
  const DocumentSession& s = *engine.find(*id);

  // Its one viewport covers the page (its BBox written top to bottom).
  const auto inside = s.scale_at_point(0, {300, 200}, 1.0 / 72, "in");
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error(), measure::kNotRectilinearMessage);
  const auto outside = s.scale_at_point(0, {800, 600}, 1.0 / 72, "in");
  ASSERT_TRUE(outside) << outside.error();
  EXPECT_EQ(outside->ratio, "1 pt = 0.013888888888888888 in");

  const auto box = pdfinfo_crop_box(file);
  ASSERT_TRUE(box);
  const double w = (*box)[2] - (*box)[0], h = (*box)[3] - (*box)[1];
  for (const Point corner : {Point{0, 0}, Point{w, h}}) {
    const auto user = s.page_to_user_space(0, corner);
    ASSERT_TRUE(user) << user.error();
    EXPECT_NEAR(user->x, corner.x == 0 ? (*box)[0] : (*box)[2], 0.01);  // pdfinfo prints two decimals
    EXPECT_NEAR(user->y, corner.y == 0 ? (*box)[3] : (*box)[1], 0.01);
    const auto back = s.user_to_page_space(0, *user);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, corner.x, 1e-9);
    EXPECT_NEAR(back->y, corner.y, 1e-9);
  }
}

}  // namespace
}  // namespace quillet::engine
