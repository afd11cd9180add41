// Page transitions: Trans dictionaries and display times.

#include "organize/transitions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "cos/document.hpp"
#include "organize/pages.hpp"
#include "textutil/quote.hpp"

namespace quillet::organize {

namespace {

using cos::Dictionary;
using cos::Object;

constexpr std::array<std::string_view, 12> kStyles = {"Split", "Blinds", "Box",  "Wipe",  "Dissolve", "Glitter",
                                                       "R",     "Fly",    "Push", "Cover", "Uncover",  "Fade"};

bool is_one_of(std::string_view style, std::initializer_list<std::string_view> styles) {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

bool is_direction(uint16_t degrees) {
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270 || degrees == 315;
}

Result<Dictionary> transition_dictionary(const Transition& t) {
  if (std::find(kStyles.begin(), kStyles.end(), t.style) == kStyles.end()) {
    return fail(Error::message(fmt::format(
        "unknown transition style {}; one of Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, "
        "Uncover, Fade",
        textutil::quoted(t.style))));
  }
  if (!std::isfinite(t.duration) || t.duration < 0) {
    return fail(Error::message("the transition duration must be zero or more seconds"));
  }
  if (t.direction && !is_direction(*t.direction)) {
    return fail(Error::message("the direction must be one of [0, 90, 180, 270, 315] degrees"));
  }
  if (!std::isfinite(t.fly_scale) || !(t.fly_scale > 0)) return fail(Error::message("the Fly scale must be more than zero"));

  Dictionary d;
  d.insert("Type", Object::name("Trans"));
  d.insert("S", Object::name(t.style));
  if (t.duration != 1) d.insert("D", Object::real(t.duration));
  if (is_one_of(t.style, {"Split", "Blinds"}) && !t.horizontal) d.insert("Dm", Object::name("V"));
  if (is_one_of(t.style, {"Split", "Box", "Fly"}) && !t.inward) d.insert("M", Object::name("O"));
  if (is_one_of(t.style, {"Wipe", "Push", "Cover", "Uncover", "Glitter", "Fly"}) && t.direction && *t.direction != 0) {
    d.insert("Di", Object::integer(*t.direction));
  }
  if (t.style == "Fly" && !t.direction) d.insert("Di", Object::name("None"));
  if (t.style == "Fly" && t.fly_scale != 1) d.insert("SS", Object::real(t.fly_scale));
  if (t.style == "Fly" && t.opaque) d.insert("B", Object::boolean(true));
  return d;
}

}  // namespace

Result<void> set_transitions(cos::Document& doc, std::span<const uint64_t> pages,
                             const std::optional<Transition>& transition, std::optional<float> display_time) {
  std::optional<Dictionary> trans;
  if (transition) {
    auto built = transition_dictionary(*transition);
    if (!built) return fail(built.error());
    trans = std::move(*built);
  }
  if (display_time && (!std::isfinite(*display_time) || *display_time < 0)) {
    return fail(Error::message("the display time must be zero or more seconds"));
  }
  auto list = collect_pages(doc);
  if (!list) return fail(list.error());
  if (auto checked = check_page_indices(pages, list->size()); !checked) return fail(checked.error());
  for (uint64_t index : pages) {
    auto written = update_dictionary(doc, (*list)[index].id, [&](Dictionary& d) {
      if (trans) {
        d.insert("Trans", Object(*trans));
      } else {
        d.remove("Trans");
      }
      if (display_time) {
        d.insert("Dur", Object::real(*display_time));
      } else {
        d.remove("Dur");
      }
    });
    if (!written) return written;
  }
  return {};
}

}  // namespace quillet::organize
