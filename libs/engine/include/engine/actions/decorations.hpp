#pragma once
// The payloads of the page decoration actions: headers and footers,
// watermarks and backgrounds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/actions/common.hpp"
#include "engine/actions/content.hpp"

namespace quillet::engine {

struct HeaderFooterSettings {
  // Left, centre and right of the header, then of the footer.
  std::array<std::string, 6> texts;
  TextSettings text;
  double top_margin = 36, bottom_margin = 36, left_margin = 72, right_margin = 72;
  uint64_t first_number = 1;
};

struct WatermarkSettings {
  std::string text;
  TextSettings text_settings;
  std::optional<PictureSource> picture;
  double scale = 1;
  double rotation = 0;
  double opacity = 1;
  uint8_t vertical_align = 1;
  uint8_t horizontal_align = 1;
  double x_offset = 0, y_offset = 0;
  bool behind_page = false;
};

struct BackgroundSettings {
  std::optional<Rgb> colour;
  std::optional<PictureSource> picture;
  double scale = 1;
  double rotation = 0;
  double opacity = 1;
};

// Action inherits this holder, so each payload is named Action::SetWatermark etc.
struct DecorationPayloads {
  struct SetHeaderFooter {
    PageList pages;
    HeaderFooterSettings settings;
    uint8_t replace = 0;
  };
  struct SetWatermark {
    PageList pages;
    WatermarkSettings settings;
    uint8_t replace = 0;
  };
  struct SetBackground {
    PageList pages;
    BackgroundSettings settings;
    uint8_t replace = 0;
  };
  struct RemoveDecoration {
    uint8_t kind = 0;  // 0 header and footer, 1 watermark, other background
  };
};

}  // namespace quillet::engine
