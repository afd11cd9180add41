#pragma once
// What the appearance sources share among themselves: the drawing state the
// frame sets up for each kind, the kinds' drawings, and small text helpers.

#include <optional>
#include <string>
#include <string_view>

#include "annot/appearance.hpp"
#include "annot/number.hpp"
#include "cos/object.hpp"
#include "textutil/white_space.hpp"

namespace quillet::annot::appearance::detail {

using textutil::is_white_space;

// Text drawn with a standard font: WinAnsi bytes as a literal string.
std::string pdf_text(std::string_view utf8);

// An Integer or a Real written directly, as a float.
inline std::optional<double> number_of(const cos::Object* value) {
  if (!value) return std::nullopt;
  return value->as_number();
}

// The dictionary of a direct dictionary or stream entry.
inline const cos::Dictionary* direct_dict(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* v = dict.get(key);
  return v ? v->dict_or_stream_dict() : nullptr;
}

// The drawing state of the frame, written by each kind.
struct Frame {
  Frame(const cos::Dictionary& d, std::string s) : dict(d), subtype(std::move(s)) {}
  const cos::Dictionary& dict;
  std::string subtype;
  Box rect{};  // normalised
  ColourEntry colour;
  double opacity = 1;
  double width = 1;
  bool cloudy = false;
  cos::Dictionary resources;
  std::string content;
  std::string caption;
};

// The finish shared by the kinds that don't make their own stream.
std::optional<cos::Stream> finish(Frame& frame);

// The drawings of each kind; none means no appearance.
std::optional<cos::Stream> draw_markup(Frame& frame);
std::optional<cos::Stream> draw_redact(Frame& frame);
std::optional<cos::Stream> draw_square_circle(Frame& frame);
std::optional<cos::Stream> draw_poly(Frame& frame);
std::optional<cos::Stream> draw_line(Frame& frame);
std::optional<cos::Stream> draw_free_text(Frame& frame);
std::optional<cos::Stream> draw_note(Frame& frame);
std::optional<cos::Stream> draw_attachment(Frame& frame);
std::optional<cos::Stream> draw_caret(Frame& frame);
std::optional<cos::Stream> draw_ink(Frame& frame);
std::optional<cos::Stream> draw_stamp(Frame& frame);

}  // namespace quillet::annot::appearance::detail
