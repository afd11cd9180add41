#pragma once
// The plain types many action payloads share: page lists, geometry, colours
// and files handed in whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annot/annot.hpp"
#include "cos/object.hpp"

namespace quillet::engine {

// Page indices count from 0.
using PageList = std::vector<uint64_t>;
// The child positions from the outline root down to a bookmark.
using BookmarkPath = std::vector<uint64_t>;
// A whole file (a PDF or an image file), shared and never changed.
using SourceFile = cos::SharedBytes;

// The plain geometry of the annotation library, shared by every payload.
using Point = annot::Point;
// Two opposite corners, in PDF user space unless said otherwise.
using Rect = annot::Rect;
// Eight numbers in QuadPoints order.
using Quad = annot::Quad;
// Red, green, blue, 0 to 1.
using Rgb = annot::Rgb;

// A picture given as a file: an image file, or a PDF of which one page is used.
struct PictureSource {
  std::string name;
  SourceFile bytes;
  uint64_t page = 0;  // the page used when the file is a PDF
};

// The matrix [cos t, -sin t, sin t, cos t, e, f] turning by the angle (degrees,
// taken modulo 360) about the box's centre; none when the angle is not finite.
std::optional<std::array<double, 6>> rotation_about_box(const Rect& box, double angle);

}  // namespace quillet::engine
