#pragma once
// Our own input layer between the raw events and the toolkit: the toolkit
// keeps only a state per button and key each frame, so events are fed in
// order until one would undo what this frame already did (a release of a
// button pressed in the same frame, or the reverse); the rest waits for the
// next frame. A click that arrives in one batch thus takes two frames.

#include <vector>

#include "window/events.hpp"

struct ImGuiIO;

namespace quillet::window::detail {

struct FeedResult {
  std::vector<Event> carried;             // for the next frame
  std::vector<AccessActionEvent> access;  // this frame's widget requests
  bool typed = false;                     // text or key input reached the toolkit
  bool pointer_pressed = false;
};

// Maps the toolkit's named keys onto our key codes.
void install_key_map(ImGuiIO& io);
FeedResult feed_events(ImGuiIO& io, std::vector<Event> events);

}  // namespace quillet::window::detail
