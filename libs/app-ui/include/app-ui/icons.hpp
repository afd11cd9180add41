#pragma once
// The program's icons: 190 Lucide outline drawings compiled in as SVG text,
// stored white with a thinner stroke, rasterised at the size they are painted
// and kept as textures; the painter tints them to the colour it wants. A name
// the set lacks draws "square".

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app-ui/theme.hpp"
#include "window/context.hpp"

struct ImDrawList;

namespace quillet::ui {

// One compiled-in icon: its Lucide name and its SVG text as published.
struct IconSource {
  std::string_view name;
  std::string_view svg;
};

// The 190 icons in name order (generated from the lucide-static package).
std::span<const IconSource> lucide_icons();

// An image as handed to the rasteriser: its URI and its SVG bytes.
struct ImageSource {
  std::string uri;
  std::string_view bytes;
};

class IconSet {
 public:
  // Every "currentColor" becomes `colour`; with a stroke width, every
  // stroke-width="2" takes it. A later pair of the same name wins.
  IconSet(std::span<const IconSource> icons, std::string_view colour, std::optional<std::string_view> stroke_width,
          std::string uri_prefix, std::string default_name);

  // The URI prefix + name + ".svg" and the icon's bytes; the default icon's
  // bytes for a name the set lacks (empty bytes when that is missing too).
  ImageSource image(std::string_view name) const;
  bool contains(std::string_view name) const;
  size_t size() const { return svgs_.size(); }
  const std::string& default_name() const { return default_name_; }

 private:
  std::map<std::string, std::string, std::less<>> svgs_;
  std::string uri_prefix_;
  std::string default_name_;
};

// The set as the program uses it: white, stroke 1.75, "bytes://icons/",
// default "square".
IconSet build_icon_set();
// The process-wide set, built once on first use (thread-safe).
const IconSet& icon_set();

enum class IconError : uint8_t { Unreadable, Empty, TooLarge };
std::string_view icon_error_message(IconError error);

// The largest icon side rasterised, in pixels.
inline constexpr uint32_t kMaxIconPixels = 1024;

// An icon drawn at `pixels` × `pixels`: straight-alpha RGBA, white wherever
// anything is painted, the coverage in alpha, so the tint multiplies exactly.
struct IconRaster {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
std::expected<IconRaster, IconError> rasterize_icon(std::string_view svg, uint32_t pixels);

namespace widgets {

// Paints the icon `name` ("square" when the set lacks it) at size × size
// points centred in `rect`, tinted with `colour`, into `draw_list` (the
// current toolkit window's when null). The texture is made at size × pixels
// per point on first use and kept in the context. Does not fail.
void paint_icon(window::Context& context, ImDrawList* draw_list, const window::Rect& rect, std::string_view name,
                float size, Rgba colour);

// The texture holding `name` at `pixels` × `pixels` (made on first use);
// nothing when it could not be made.
std::optional<window::TextureId> icon_texture(window::Context& context, std::string_view name, uint32_t pixels);

}  // namespace widgets

}  // namespace quillet::ui
