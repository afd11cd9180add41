#include <png.h>

#include <cstring>

#include "window/app.hpp"

namespace quillet::window {

std::expected<IconImage, std::string> decode_png(const uint8_t* data, size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    return std::unexpected(std::string(image.message));
  }
  image.format = PNG_FORMAT_RGBA;
  IconImage out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return std::unexpected(std::move(message));
  }
  return out;
}

}  // namespace quillet::window
