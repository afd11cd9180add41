#pragma once
// The command table: one row per command, shared by menus, the palette,
// shortcuts and the automation channel. Rows are added by the features that
// build their bodies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::ui {

// The requirement codes of the command table; the value is the code.
enum class CommandRequirement : uint8_t { Always = 3, ActiveDocument = 4 };

struct Shortcut {
  std::string_view key;  // the key's name
  bool command = false;
  bool shift = false;
  bool ctrl = false;
};

struct CommandSpec {
  std::optional<std::string_view> menu;  // "File", "Edit", "View", "Pages", "Help"
  std::string_view id;
  std::string_view label;  // English
  std::string_view icon;
  std::optional<Shortcut> shortcut;
  CommandRequirement requirement = CommandRequirement::Always;
};

// The rows in their fixed order.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view id);

// "Ctrl" for the command or control flag, "Shift", then the key, joined by "+".
std::string shortcut_text(const Shortcut& shortcut);

}  // namespace quillet::ui
