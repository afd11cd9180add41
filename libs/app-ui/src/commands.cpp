#include "app-ui/commands.hpp"

#include <array>

namespace quillet::ui {
namespace {

constexpr std::array<CommandSpec, 2> kCommands = {{
    {"View", "view.next_tab", "Next tab", "chevron-right", Shortcut{"Tab", false, false, true},
     CommandRequirement::Always},
    {"View", "view.previous_tab", "Previous tab", "chevron-left", Shortcut{"Tab", false, true, true},
     CommandRequirement::Always},
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view id) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.id.size() == id.size() && spec.id == id) return &spec;
  }
  return nullptr;
}

std::string shortcut_text(const Shortcut& shortcut) {
  std::string out;
  if (shortcut.command || shortcut.ctrl) out += "Ctrl+";
  if (shortcut.shift) out += "Shift+";
  out += shortcut.key;
  return out;
}

}  // namespace quillet::ui
