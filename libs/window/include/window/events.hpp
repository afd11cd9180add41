#pragma once
// The input of one frame as the window framework hands it to the application
// and its plug-ins before the toolkit sees it: an ordered list of events in
// points, the toolkit's own vocabulary of keys, and the frame's surroundings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet::window {

// The toolkit's keys: 145 of them. The value is the index into the
// toolkit's key-state table, so it must stay below 512.
enum class Key : uint16_t {
  // navigation and editing
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  Escape,
  Tab,
  Backspace,
  Enter,
  Space,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Copy,
  Cut,
  Paste,
  // punctuation
  Colon,
  Comma,
  Backslash,
  Slash,
  Pipe,
  Questionmark,
  Exclamationmark,
  OpenBracket,
  CloseBracket,
  OpenCurlyBracket,
  CloseCurlyBracket,
  Backtick,
  Minus,
  Period,
  Plus,
  Equals,
  Semicolon,
  Quote,
  // digits
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  // letters
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  // function keys
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  F16,
  F17,
  F18,
  F19,
  F20,
  F21,
  F22,
  F23,
  F24,
  F25,
  F26,
  F27,
  F28,
  F29,
  F30,
  F31,
  F32,
  F33,
  F34,
  F35,
  // others
  BrowserBack,
  BrowserForward,
  BrowserRefresh,
  BrowserSearch,
  BrowserHome,
  BrowserFavorites,
  BrowserStop,
  MediaPlayPause,
  MediaTrackNext,
  MediaTrackPrevious,
  MediaStop,
  AudioVolumeMute,
  AudioVolumeDown,
  AudioVolumeUp,
  LaunchMail,
  LaunchApp1,
  LaunchApp2,
  ShiftLeft,
  ShiftRight,
  ControlLeft,
  ControlRight,
  AltLeft,
  AltRight,
  MetaLeft,
  MetaRight,
  IntlBackslash,
  CapsLock,
  NumLock,
  ScrollLock,
  PrintScreen,
  Pause,
  ContextMenu,
  Fn,
  Eject,
  Help,
  Power,
  Sleep,
  Clear,
};

inline constexpr unsigned kKeyCount = static_cast<unsigned>(Key::Clear) + 1;

// A key by any of its names: exact, except that a single letter may be
// given in either case.
std::optional<Key> key_from_name(std::string_view name);
// The key's first name ("ArrowDown", "A", "F5").
std::string_view key_name(Key key);

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  // The platform's command key; on this platform it is ctrl.
  bool command = false;

  bool any() const { return alt || ctrl || shift || mac_cmd || command; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : uint8_t { Primary, Secondary, Middle };

struct TextEvent {
  std::string text;
  friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

struct KeyEvent {
  Key key = Key::A;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
  std::optional<Key> physical_key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The modifier keys regarded as held from now on.
struct ModifiersEvent {
  Modifiers modifiers;
  friend bool operator==(const ModifiersEvent&, const ModifiersEvent&) = default;
};

struct PointerMovedEvent {
  float x = 0, y = 0;
  friend bool operator==(const PointerMovedEvent&, const PointerMovedEvent&) = default;
};

struct PointerButtonEvent {
  float x = 0, y = 0;
  PointerButton button = PointerButton::Primary;
  Modifiers modifiers;
  bool pressed = false;
  friend bool operator==(const PointerButtonEvent&, const PointerButtonEvent&) = default;
};

// A wheel turn: whole notches (lines) or points.
struct WheelEvent {
  enum class Unit : uint8_t { Line, Point };
  float dx = 0, dy = 0;
  Unit unit = Unit::Line;
  Modifiers modifiers;
  friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

// A request of an assistive client (or the automation channel) aimed at a
// widget of the widget registry.
struct AccessActionEvent {
  enum class Action : uint8_t { Click, Focus };
  Action action = Action::Click;
  uint64_t target = 0;
  friend bool operator==(const AccessActionEvent&, const AccessActionEvent&) = default;
};

struct FocusEvent {
  bool focused = false;
  friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

using Event = std::variant<TextEvent, KeyEvent, ModifiersEvent, PointerMovedEvent, PointerButtonEvent, WheelEvent,
                           AccessActionEvent, FocusEvent>;

// One frame's raw input, before the toolkit sees it.
struct RawInput {
  std::vector<Event> events;
  float screen_width = 0;   // points
  float screen_height = 0;  // points
  float pixels_per_point = 1;
  bool focused = false;
  std::vector<std::string> dropped_files;
  bool hovering_files = false;
};

}  // namespace quillet::window
