#include "app-ui/icons.hpp"

#include <cairo.h>
#include <imgui.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace quillet::ui {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The textures of one context, by icon name and side in pixels.
struct IconTextures {
  std::map<std::pair<std::string, uint32_t>, std::optional<window::TextureId>, std::less<>> by_key;
};

constexpr std::string_view kTextureSlot = "app-ui.icons";

IconTextures& textures_of(window::Context& context) {
  std::shared_ptr<void>& slot = context.slot(kTextureSlot);
  if (!slot) slot = std::make_shared<IconTextures>();
  return *static_cast<IconTextures*>(slot.get());
}

}  // namespace

IconSet::IconSet(std::span<const IconSource> icons, std::string_view colour,
                 std::optional<std::string_view> stroke_width, std::string uri_prefix, std::string default_name)
    : uri_prefix_(std::move(uri_prefix)), default_name_(std::move(default_name)) {
  const std::string width_attribute =
      stroke_width ? "stroke-width=\"" + std::string(*stroke_width) + "\"" : std::string();
  for (const IconSource& icon : icons) {
    std::string svg(icon.svg);
    replace_all(svg, "currentColor", colour);
    if (stroke_width) replace_all(svg, "stroke-width=\"2\"", width_attribute);
    svgs_.insert_or_assign(std::string(icon.name), std::move(svg));
  }
}

ImageSource IconSet::image(std::string_view name) const {
  ImageSource source;
  source.uri = uri_prefix_ + std::string(name) + ".svg";
  if (auto it = svgs_.find(name); it != svgs_.end()) {
    source.bytes = it->second;
  } else if (auto fallback = svgs_.find(default_name_); fallback != svgs_.end()) {
    source.bytes = fallback->second;
  }
  return source;
}

bool IconSet::contains(std::string_view name) const { return svgs_.find(name) != svgs_.end(); }

IconSet build_icon_set() { return IconSet(lucide_icons(), "#ffffff", "1.75", "bytes://icons/", "square"); }

const IconSet& icon_set() {
  static const IconSet set = build_icon_set();
  return set;
}

std::string_view icon_error_message(IconError error) {
  switch (error) {
    case IconError::Unreadable:
      return "the icon is not a readable SVG image";
    case IconError::Empty:
      return "the icon size is zero";
    case IconError::TooLarge:
      return "the icon size is too large";
  }
  return "the icon is not a readable SVG image";
}

std::expected<IconRaster, IconError> rasterize_icon(std::string_view svg, uint32_t pixels) {
  if (pixels == 0) return std::unexpected(IconError::Empty);
  if (pixels > kMaxIconPixels) return std::unexpected(IconError::TooLarge);
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    if (error) g_error_free(error);
    return std::unexpected(IconError::Unreadable);
  }
  const int side = static_cast<int>(pixels);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != FALSE;
  if (error) g_error_free(error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    cairo_surface_destroy(surface);
    return std::unexpected(IconError::Unreadable);
  }
  cairo_surface_flush(surface);
  IconRaster raster;
  raster.width = raster.height = pixels;
  raster.rgba.resize(size_t{pixels} * pixels * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Cairo's pixels are premultiplied native-endian ARGB. The icons are drawn
  // white, so the alpha alone carries the picture: every texel is white with
  // that coverage, and the painter's tint multiplies it exactly (also where
  // the sampler blends a texel with its transparent neighbours).
  for (uint32_t y = 0; y < pixels; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    uint8_t* out = raster.rgba.data() + size_t{y} * pixels * 4;
    for (uint32_t x = 0; x < pixels; ++x) {
      out[x * 4 + 0] = out[x * 4 + 1] = out[x * 4 + 2] = 255;
      out[x * 4 + 3] = static_cast<uint8_t>(row[x] >> 24);
    }
  }
  cairo_surface_destroy(surface);
  return raster;
}

namespace widgets {

std::optional<window::TextureId> icon_texture(window::Context& context, std::string_view name, uint32_t pixels) {
  const IconSet& set = icon_set();
  const std::string key_name = set.contains(name) ? std::string(name) : set.default_name();
  IconTextures& cache = textures_of(context);
  const auto key = std::pair{key_name, pixels};
  if (auto it = cache.by_key.find(key); it != cache.by_key.end()) {
    if (!it->second || context.textures().size(*it->second)) return it->second;
  }
  std::optional<window::TextureId> made;
  if (auto raster = rasterize_icon(set.image(key_name).bytes, pixels))
    made = context.textures().create(raster->width, raster->height, raster->rgba);
  cache.by_key.insert_or_assign(key, made);
  return made;
}

void paint_icon(window::Context& context, ImDrawList* draw_list, const window::Rect& rect, std::string_view name,
                float size, Rgba colour) {
  if (!(size > 0) || !std::isfinite(size)) return;
  const float ppp = context.pixels_per_point();
  const float scale = ppp > 0 && std::isfinite(ppp) ? ppp : 1.0f;
  const auto pixels =
      static_cast<uint32_t>(std::clamp<long>(std::lround(size * scale), 1, static_cast<long>(kMaxIconPixels)));
  const auto texture = icon_texture(context, name, pixels);
  if (!texture) return;
  if (draw_list == nullptr) {
    if (ImGui::GetCurrentContext() == nullptr) return;
    draw_list = ImGui::GetWindowDrawList();
  }
  // Centred, and placed on whole pixels so the texture is drawn 1:1.
  const float side = static_cast<float>(pixels) / scale;
  const float left = std::round((rect.x0 + (rect.width() - side) / 2) * scale) / scale;
  const float top = std::round((rect.y0 + (rect.height() - side) / 2) * scale) / scale;
  draw_list->AddImage(reinterpret_cast<ImTextureID>(context.textures().handle(*texture)), ImVec2(left, top),
                      ImVec2(left + side, top + side), ImVec2(0, 0), ImVec2(1, 1), straight(colour));
}

}  // namespace widgets

}  // namespace quillet::ui
