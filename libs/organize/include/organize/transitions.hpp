#pragma once
// Slide-show transitions and display times of pages (Trans and Dur).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "organize/organize.hpp"

namespace quillet::cos {
class Document;
}

namespace quillet::organize {

// The effect a viewer plays when it shows the page.
struct Transition {
  std::string style;  // Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, Uncover, Fade
  float duration = 1;  // seconds
  std::optional<uint16_t> direction;  // degrees: 0, 90, 180, 270 or 315
  bool horizontal = true;             // Split and Blinds
  bool inward = true;                 // Split, Box and Fly
  bool opaque = false;                // Fly
  float fly_scale = 1;                // Fly
  friend bool operator==(const Transition&, const Transition&) = default;
};

// The transition and display time of a set of pages, as one undoable step.
struct PageTransition {
  std::vector<uint64_t> pages;
  std::optional<Transition> transition;  // none: no transition (Trans removed)
  std::optional<float> display_time;     // seconds; none: Dur removed
  friend bool operator==(const PageTransition&, const PageTransition&) = default;
};

// Checks the values, then sets (or removes) Trans and Dur on every listed
// page; the transition dictionary is written directly into each page and
// leaves out the format's defaults.
Result<void> set_transitions(cos::Document& doc, std::span<const uint64_t> pages,
                             const std::optional<Transition>& transition, std::optional<float> display_time);
inline Result<void> set_transitions(cos::Document& doc, const PageTransition& request) {
  return set_transitions(doc, request.pages, request.transition, request.display_time);
}

}  // namespace quillet::organize
