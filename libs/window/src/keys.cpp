#include <array>
#include <string>

#include <fmt/core.h>

#include "window/events.hpp"

namespace quillet::window {
namespace {

struct KeyNames {
  Key key;
  std::string_view names[4];
};

// Each key with its first name and the other names that select it.
constexpr KeyNames kNamedKeys[] = {
    {Key::ArrowDown, {"ArrowDown", "Down", "\u23F7"}},
    {Key::ArrowLeft, {"ArrowLeft", "Left", "\u23F4"}},
    {Key::ArrowRight, {"ArrowRight", "Right", "\u23F5"}},
    {Key::ArrowUp, {"ArrowUp", "Up", "\u23F6"}},
    {Key::Escape, {"Escape", "Esc"}},
    {Key::Tab, {"Tab"}},
    {Key::Backspace, {"Backspace"}},
    {Key::Enter, {"Enter", "Return", "NumpadEnter"}},
    {Key::Space, {"Space", " "}},
    {Key::Insert, {"Insert"}},
    {Key::Delete, {"Delete"}},
    {Key::Home, {"Home"}},
    {Key::End, {"End"}},
    {Key::PageUp, {"PageUp"}},
    {Key::PageDown, {"PageDown"}},
    {Key::Copy, {"Copy"}},
    {Key::Cut, {"Cut"}},
    {Key::Paste, {"Paste"}},
    {Key::Colon, {"Colon", ":"}},
    {Key::Comma, {"Comma", ",", "NumpadComma"}},
    {Key::Backslash, {"Backslash", "\\"}},
    {Key::Slash, {"Slash", "/", "NumpadDivide"}},
    {Key::Pipe, {"Pipe", "|"}},
    {Key::Questionmark, {"Questionmark", "?"}},
    {Key::Exclamationmark, {"Exclamationmark", "!"}},
    {Key::OpenBracket, {"OpenBracket", "[", "BracketLeft"}},
    {Key::CloseBracket, {"CloseBracket", "]", "BracketRight"}},
    {Key::OpenCurlyBracket, {"OpenCurlyBracket", "{"}},
    {Key::CloseCurlyBracket, {"CloseCurlyBracket", "}"}},
    {Key::Backtick, {"Backtick", "`", "Backquote", "Grave"}},
    {Key::Minus, {"Minus", "-", "NumpadSubtract", "\u2212"}},
    {Key::Period, {"Period", ".", "NumpadDecimal"}},
    {Key::Plus, {"Plus", "+", "NumpadAdd"}},
    {Key::Equals, {"Equals", "=", "Equal", "NumpadEqual"}},
    {Key::Semicolon, {"Semicolon", ";"}},
    {Key::Quote, {"Quote", "'"}},
    {Key::BrowserBack, {"BrowserBack"}},
    {Key::BrowserForward, {"BrowserForward"}},
    {Key::BrowserRefresh, {"BrowserRefresh"}},
    {Key::BrowserSearch, {"BrowserSearch"}},
    {Key::BrowserHome, {"BrowserHome"}},
    {Key::BrowserFavorites, {"BrowserFavorites"}},
    {Key::BrowserStop, {"BrowserStop"}},
    {Key::MediaPlayPause, {"MediaPlayPause"}},
    {Key::MediaTrackNext, {"MediaTrackNext"}},
    {Key::MediaTrackPrevious, {"MediaTrackPrevious"}},
    {Key::MediaStop, {"MediaStop"}},
    {Key::AudioVolumeMute, {"AudioVolumeMute"}},
    {Key::AudioVolumeDown, {"AudioVolumeDown"}},
    {Key::AudioVolumeUp, {"AudioVolumeUp"}},
    {Key::LaunchMail, {"LaunchMail"}},
    {Key::LaunchApp1, {"LaunchApp1"}},
    {Key::LaunchApp2, {"LaunchApp2"}},
    {Key::ShiftLeft, {"ShiftLeft"}},
    {Key::ShiftRight, {"ShiftRight"}},
    {Key::ControlLeft, {"ControlLeft"}},
    {Key::ControlRight, {"ControlRight"}},
    {Key::AltLeft, {"AltLeft"}},
    {Key::AltRight, {"AltRight"}},
    {Key::MetaLeft, {"MetaLeft", "OSLeft", "SuperLeft"}},
    {Key::MetaRight, {"MetaRight", "OSRight", "SuperRight"}},
    {Key::IntlBackslash, {"IntlBackslash"}},
    {Key::CapsLock, {"CapsLock"}},
    {Key::NumLock, {"NumLock"}},
    {Key::ScrollLock, {"ScrollLock"}},
    {Key::PrintScreen, {"PrintScreen"}},
    {Key::Pause, {"Pause"}},
    {Key::ContextMenu, {"ContextMenu", "Apps", "Menu"}},
    {Key::Fn, {"Fn", "FnLock", "Globe"}},
    {Key::Eject, {"Eject"}},
    {Key::Help, {"Help"}},
    {Key::Power, {"Power"}},
    {Key::Sleep, {"Sleep", "Standby"}},
    {Key::Clear, {"Clear"}},
};

Key offset(Key first, unsigned n) { return static_cast<Key>(static_cast<unsigned>(first) + n); }

// "F12" → 12, anything else → 0.
unsigned function_number(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  unsigned n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (name[1] == '0') return 0;
  return n >= 1 && n <= 35 ? n : 0;
}

std::optional<Key> digit_key(std::string_view name) {
  for (std::string_view prefix : {std::string_view(""), std::string_view("Digit"), std::string_view("Numpad")}) {
    if (name.size() == prefix.size() + 1 && name.starts_with(prefix)) {
      const char c = name.back();
      if (c >= '0' && c <= '9') return offset(Key::Num0, static_cast<unsigned>(c - '0'));
    }
  }
  return std::nullopt;
}

std::optional<Key> letter_key(std::string_view name) {
  if (name.size() == 4 && name.starts_with("Key"))
    name.remove_prefix(3);
  else if (name.size() != 1)
    return std::nullopt;
  else if (name[0] >= 'a' && name[0] <= 'z')
    return offset(Key::A, static_cast<unsigned>(name[0] - 'a'));
  if (name[0] >= 'A' && name[0] <= 'Z') return offset(Key::A, static_cast<unsigned>(name[0] - 'A'));
  return std::nullopt;
}

}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const KeyNames& entry : kNamedKeys) {
    for (std::string_view candidate : entry.names) {
      if (!candidate.empty() && candidate == name) return entry.key;
    }
  }
  if (auto key = digit_key(name)) return key;
  if (auto key = letter_key(name)) return key;
  if (unsigned n = function_number(name)) return offset(Key::F1, n - 1);
  return std::nullopt;
}

std::string_view key_name(Key key) {
  static const std::array<std::string, kKeyCount> names = [] {
    std::array<std::string, kKeyCount> out;
    for (const KeyNames& entry : kNamedKeys) out[static_cast<unsigned>(entry.key)] = std::string(entry.names[0]);
    for (unsigned i = 0; i < 10; ++i) out[static_cast<unsigned>(Key::Num0) + i] = std::to_string(i);
    for (unsigned i = 0; i < 26; ++i)
      out[static_cast<unsigned>(Key::A) + i] = std::string(1, static_cast<char>('A' + i));
    for (unsigned i = 0; i < 35; ++i) out[static_cast<unsigned>(Key::F1) + i] = fmt::format("F{}", i + 1);
    return out;
  }();
  const unsigned index = static_cast<unsigned>(key);
  return index < kKeyCount ? std::string_view(names[index]) : std::string_view();
}

}  // namespace quillet::window
