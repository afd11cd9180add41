#pragma once
// Whether the desktop asks for reduced motion: GSettings' enable-animations
// of org.gnome.desktop.interface stands in for the Windows setting.

#include <optional>
#include <string>

namespace quillet::app::motion {

// True (reduce), false (don't), or unknown. Logs "system animation effects:
// on/off" at info level when the answer changes; a failure logs at debug
// level and leaves the kept answer alone.
std::optional<bool> reduce_motion();

// The pure part, for tests: an answer or an error text, and the kept value.
std::optional<bool> take_answer(std::optional<bool>& kept, const std::optional<bool>& animations_enabled,
                                const std::string& error);

}  // namespace quillet::app::motion
