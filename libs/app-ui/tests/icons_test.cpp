// The icon set: its table, the white thin-stroke edit, the fallback to
// "square", rasterising every icon, and painting with an exact tint.

#include <imgui.h>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "app-ui/icons.hpp"
#include "window/context.hpp"

namespace {

using namespace quillet;
using ui::Rgba;

size_t coverage(const ui::IconRaster& raster) {
  size_t sum = 0;
  for (size_t i = 3; i < raster.rgba.size(); i += 4) sum += raster.rgba[i];
  return sum;
}

TEST(IconTable, HoldsTheNamedLucideIconsAsPublished) {
  const auto icons = ui::lucide_icons();
  ASSERT_EQ(icons.size(), 190u);
  std::set<std::string_view> names;
  for (size_t i = 0; i < icons.size(); ++i) {
    names.insert(icons[i].name);
    if (i > 0) EXPECT_LT(icons[i - 1].name, icons[i].name);
    const std::string_view svg = icons[i].svg;
    EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string_view::npos) << icons[i].name;
    EXPECT_NE(svg.find("stroke=\"currentColor\""), std::string_view::npos) << icons[i].name;
    EXPECT_NE(svg.find("stroke-width=\"2\""), std::string_view::npos) << icons[i].name;
    EXPECT_NE(svg.find("stroke-linejoin=\"round\""), std::string_view::npos) << icons[i].name;
  }
  EXPECT_EQ(names.size(), 190u);
  for (const char* name : {"accessibility", "check-circle-2", "file-plus-2", "house", "pen-tool", "square",
                           "square-dashed-mouse-pointer", "zoom-out"})
    EXPECT_TRUE(names.contains(name)) << name;
}

TEST(IconSet, StoresIconsWhiteWithTheThinnerStroke) {
  const ui::IconSet& set = ui::icon_set();
  EXPECT_EQ(&set, &ui::icon_set());  // one per process
  ASSERT_EQ(set.size(), 190u);
  for (const ui::IconSource& icon : ui::lucide_icons()) {
    const ui::ImageSource image = set.image(icon.name);
    EXPECT_EQ(image.uri, "bytes://icons/" + std::string(icon.name) + ".svg");
    EXPECT_EQ(image.bytes.find("currentColor"), std::string_view::npos) << icon.name;
    EXPECT_EQ(image.bytes.find("stroke-width=\"2\""), std::string_view::npos) << icon.name;
    EXPECT_NE(image.bytes.find("stroke=\"#ffffff\""), std::string_view::npos) << icon.name;
    EXPECT_NE(image.bytes.find("stroke-width=\"1.75\""), std::string_view::npos) << icon.name;
    EXPECT_NE(image.bytes.find("stroke-linecap=\"round\""), std::string_view::npos) << icon.name;
  }
  // The two icons that fill small circles fill them white too.
  for (const char* name : {"palette", "tag"})
    EXPECT_NE(set.image(name).bytes.find("fill=\"#ffffff\""), std::string_view::npos) << name;
}

TEST(IconSet, UnknownNamesGetTheDefaultIconUnderTheirOwnUri) {
  const ui::IconSet& set = ui::icon_set();
  const ui::ImageSource unknown = set.image("no-such-icon");
  EXPECT_EQ(unknown.uri, "bytes://icons/no-such-icon.svg");
  EXPECT_EQ(unknown.bytes, set.image("square").bytes);
  EXPECT_FALSE(set.contains("no-such-icon"));

  // Without the default icon: empty bytes. A later pair of a name wins;
  // without a stroke width the stroke stays.
  const ui::IconSource pairs[] = {{"a", R"(<svg stroke="currentColor" stroke-width="2"/>)"},
                                  {"a", R"(<svg stroke="currentColor" stroke-width="2" id="2"/>)"}};
  const ui::IconSet small(pairs, "#123456", std::nullopt, "x://", "missing");
  EXPECT_EQ(small.size(), 1u);
  EXPECT_EQ(small.image("a").bytes, R"(<svg stroke="#123456" stroke-width="2" id="2"/>)");
  EXPECT_EQ(small.image("b").uri, "x://b.svg");
  EXPECT_TRUE(small.image("b").bytes.empty());
}

TEST(IconRaster, EveryIconRasterisesAtItsPaintedSize) {
  const ui::IconSet& set = ui::icon_set();
  for (const ui::IconSource& icon : ui::lucide_icons()) {
    for (uint32_t pixels : {16u, 32u}) {
      auto raster = ui::rasterize_icon(set.image(icon.name).bytes, pixels);
      ASSERT_TRUE(raster) << icon.name << " " << ui::icon_error_message(raster.error());
      EXPECT_EQ(raster->width, pixels);
      EXPECT_EQ(raster->height, pixels);
      ASSERT_EQ(raster->rgba.size(), size_t{pixels} * pixels * 4);
      // Something is drawn, and nothing covers the whole square.
      const size_t covered = coverage(*raster);
      EXPECT_GT(covered, 255u * pixels / 2) << icon.name;
      EXPECT_LT(covered, 255u * pixels * pixels * 3 / 4) << icon.name;
    }
  }
}

TEST(IconRaster, SquareIsAnOutlineOfEighteenUnitsAtThree) {
  // rect x=3 y=3 width=18 height=18 rx=2, stroke 1.75: at 48 pixels one unit
  // is two pixels, so the stroke runs from 4.25 to 7.75 pixels from each edge.
  auto raster = ui::rasterize_icon(ui::icon_set().image("square").bytes, 48);
  ASSERT_TRUE(raster);
  auto alpha = [&](uint32_t x, uint32_t y) { return raster->rgba[(size_t{y} * 48 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(24, 6), 255);   // top edge, inside the stroke
  EXPECT_EQ(alpha(6, 24), 255);   // left edge
  EXPECT_EQ(alpha(41, 24), 255);  // right edge
  EXPECT_EQ(alpha(24, 24), 0);    // the middle is empty
  EXPECT_EQ(alpha(24, 2), 0);     // outside
  EXPECT_EQ(alpha(24, 10), 0);
  // Every texel is white; the picture is in the alpha alone.
  for (size_t i = 0; i < raster->rgba.size(); i += 4) {
    ASSERT_EQ(raster->rgba[i], 255);
    ASSERT_EQ(raster->rgba[i + 1], 255);
    ASSERT_EQ(raster->rgba[i + 2], 255);
  }
}

TEST(IconRaster, RefusesBadInput) {
  EXPECT_EQ(ui::rasterize_icon("not an image", 24).error(), ui::IconError::Unreadable);
  EXPECT_EQ(ui::rasterize_icon("", 24).error(), ui::IconError::Unreadable);
  EXPECT_EQ(ui::rasterize_icon(ui::icon_set().image("x").bytes, 0).error(), ui::IconError::Empty);
  EXPECT_EQ(ui::rasterize_icon(ui::icon_set().image("x").bytes, ui::kMaxIconPixels + 1).error(),
            ui::IconError::TooLarge);
  EXPECT_TRUE(ui::rasterize_icon(ui::icon_set().image("x").bytes, ui::kMaxIconPixels));
}

// Keeps what the painter would upload.
class RecordingBackend final : public window::TextureBackend {
 public:
  struct Upload {
    uint32_t width, height;
    std::vector<uint8_t> rgba;
  };
  explicit RecordingBackend(std::vector<Upload>* uploads) : uploads_(uploads) {}
  uintptr_t create(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) override {
    uploads_->push_back(Upload{width, height, {rgba.begin(), rgba.end()}});
    return uploads_->size();
  }
  void update(uintptr_t, uint32_t, uint32_t, std::span<const uint8_t>) override {}
  void destroy(uintptr_t) override {}

 private:
  std::vector<Upload>* uploads_;
};

class PaintIcon : public ::testing::Test {
 protected:
  PaintIcon() : context(std::make_unique<RecordingBackend>(&uploads)) {
    context.viewport_mut().native_pixels_per_point = 2.0f;
    imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImGui::Begin("icons");
  }
  ~PaintIcon() override {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(imgui);
  }

  // The colour and corners of the last quad drawn.
  struct Quad {
    ImU32 colour;
    ImVec2 min, max;
    ImTextureID texture;
  };
  Quad last_quad() {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImDrawVert* v = list->VtxBuffer.Data + list->VtxBuffer.Size - 4;
    // The image's own draw command is the last one with vertices of another texture.
    ImTextureID texture = nullptr;
    for (const ImDrawCmd& cmd : list->CmdBuffer)
      if (cmd.ElemCount > 0) texture = cmd.TextureId;
    return Quad{v[0].col, v[0].pos, v[2].pos, texture};
  }

  std::vector<RecordingBackend::Upload> uploads;
  window::Context context;
  ImGuiContext* imgui = nullptr;
};

TEST_F(PaintIcon, TintIsExactAndTheTextureIsMadeOnceAtThePixelSize) {
  const Rgba red{220, 30, 40, 255};
  ui::widgets::paint_icon(context, nullptr, window::Rect{10, 10, 40, 30}, "zoom-in", 16, red);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].width, 32u);  // 16 points at 2 pixels per point
  const Quad quad = last_quad();
  EXPECT_EQ(quad.colour, IM_COL32(220, 30, 40, 255));
  EXPECT_EQ(quad.texture, reinterpret_cast<ImTextureID>(uintptr_t{1}));
  // Centred, on whole pixels.
  EXPECT_FLOAT_EQ(quad.min.x, 17.0f);
  EXPECT_FLOAT_EQ(quad.min.y, 12.0f);
  EXPECT_FLOAT_EQ(quad.max.x, 33.0f);
  EXPECT_FLOAT_EQ(quad.max.y, 28.0f);
  // What the painter computes, texel × vertex colour, is the tint wherever
  // the icon covers its pixel fully.
  size_t full = 0;
  const auto& texels = uploads[0].rgba;
  for (size_t i = 0; i < texels.size(); i += 4) {
    const uint8_t painted[3] = {static_cast<uint8_t>(texels[i] * 220 / 255), static_cast<uint8_t>(texels[i + 1] * 30 / 255),
                                static_cast<uint8_t>(texels[i + 2] * 40 / 255)};
    ASSERT_EQ(painted[0], 220);
    ASSERT_EQ(painted[1], 30);
    ASSERT_EQ(painted[2], 40);
    full += texels[i + 3] == 255;
  }
  EXPECT_GT(full, 0u);

  // Painted again, and in another colour: the same texture.
  ui::widgets::paint_icon(context, nullptr, window::Rect{0, 0, 16, 16}, "zoom-in", 16, Rgba{0, 0, 0, 255});
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_EQ(last_quad().colour, IM_COL32(0, 0, 0, 255));
  // A translucent premultiplied tint reaches the toolkit with straight alpha.
  ui::widgets::paint_icon(context, nullptr, window::Rect{0, 0, 16, 16}, "zoom-in", 16, Rgba{100, 110, 125, 128});
  EXPECT_EQ(last_quad().colour, IM_COL32(199, 219, 249, 128));
}

TEST_F(PaintIcon, UnknownNameDrawsSquare) {
  ui::widgets::paint_icon(context, nullptr, window::Rect{0, 0, 24, 24}, "no-such-icon", 24, Rgba{});
  ASSERT_EQ(uploads.size(), 1u);
  auto square = ui::rasterize_icon(ui::icon_set().image("square").bytes, 48);
  ASSERT_TRUE(square);
  EXPECT_EQ(uploads[0].rgba, square->rgba);
  // "square" itself then comes from the same texture.
  ui::widgets::paint_icon(context, nullptr, window::Rect{0, 0, 24, 24}, "square", 24, Rgba{});
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_EQ(ui::widgets::icon_texture(context, "no-such-icon", 48), ui::widgets::icon_texture(context, "square", 48));
}

}  // namespace
