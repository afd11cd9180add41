// The frame of every appearance: the common keys, the dispatch by subtype
// and the finish that makes the Form XObject.

#include <cmath>
#include <cstdint>

#include "annot/appearance.hpp"
#include "appearance_internal.hpp"

namespace quillet::annot {

namespace {

int rotation_of(const cos::Dictionary& dict, std::string_view key) {
  const cos::Object* v = dict.get(key);
  if (!v) return 0;
  int64_t angle;
  if (auto i = v->as_integer()) {
    angle = *i;
  } else if (auto r = v->as_real(); r && std::isfinite(*r) && std::trunc(*r) == *r) {
    if (*r >= 9223372036854775807.0) {
      angle = INT64_MAX;
    } else if (*r <= -9223372036854775808.0) {
      angle = INT64_MIN;
    } else {
      angle = static_cast<int64_t>(*r);
    }
  } else {
    return 0;
  }
  int64_t reduced = angle % 360;
  if (reduced < 0) reduced += 360;
  return static_cast<int>(reduced - reduced % 90);
}

}  // namespace

int stamp_rotation(const cos::Dictionary& dict) { return rotation_of(dict, "QLStampRotate"); }
int picture_rotation(const cos::Dictionary& dict) { return rotation_of(dict, "QLPictureRotate"); }
int text_rotation(const cos::Dictionary& dict) { return rotation_of(dict, "QLTextRotate"); }

namespace appearance {

ColourEntry number_array_checked(const cos::Dictionary& dict, std::string_view key) {
  ColourEntry out;
  const cos::Object* v = dict.get(key);
  if (!v) return out;
  const cos::Array* a = v->as_array();
  std::vector<double> n;
  if (a) {
    for (const cos::Object& e : *a) {
      auto x = e.as_number();
      if (!x) {
        a = nullptr;
        break;
      }
      n.push_back(*x);
    }
  }
  if (!a) {
    out.state = ColourEntry::State::Invalid;
    return out;
  }
  switch (n.size()) {
    case 0:
      return out;
    case 1:
      out.rgb = {n[0], n[0], n[0]};
      break;
    case 3:
      out.rgb = {n[0], n[1], n[2]};
      break;
    case 4:
      out.rgb = {(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
      break;
    default:
      out.state = ColourEntry::State::Invalid;
      return out;
  }
  out.state = ColourEntry::State::Present;
  return out;
}

std::optional<cos::Stream> build_appearance(const cos::Dictionary& dict) {
  // The kinds' drawings arrive one by one; until then nothing is drawn.
  (void)dict;
  return std::nullopt;
}

}  // namespace appearance
}  // namespace quillet::annot
