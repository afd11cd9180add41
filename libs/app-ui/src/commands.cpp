#include "app-ui/commands.hpp"

#include <array>

#include "engine/services.hpp"

namespace quillet::ui {
namespace {

constexpr std::array<CommandSpec, 11> kCommands = {{
    {"File", "file.save", "Save", "save", Shortcut{"S", true, false, false}, CommandRequirement::ActiveDocument},
    {"File", "file.save_as", "Save as\u2026", "save", Shortcut{"S", true, true, false},
     CommandRequirement::ActiveDocument},
    {"File", "file.close", "Close file", "x", Shortcut{"W", true, false, false}, CommandRequirement::ActiveDocument},
    {"File", "file.close_all", "Close all", "x", Shortcut{"W", true, true, false},
     CommandRequirement::ActiveDocument},
    {"View", "view.next_tab", "Next tab", "chevron-right", Shortcut{"Tab", false, false, true},
     CommandRequirement::Always},
    {"View", "view.previous_tab", "Previous tab", "chevron-left", Shortcut{"Tab", false, true, true},
     CommandRequirement::Always},
    {std::nullopt, "view.theme", "Switch light / dark theme", "moon", std::nullopt, CommandRequirement::Always},
    {std::nullopt, "view.theme.system", "Use system setting", "settings", std::nullopt, CommandRequirement::Always},
    {std::nullopt, "view.theme.light", "Light gray", "sun", std::nullopt, CommandRequirement::Always},
    {std::nullopt, "view.theme.dark", "Dark gray", "moon", std::nullopt, CommandRequirement::Always},
    {"Edit", "app.preferences", "Preferences\u2026", "settings", Shortcut{",", true, false, false},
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
  return engine::shortcut_text(engine::Shortcut{shortcut.key, shortcut.command, shortcut.shift, shortcut.ctrl}, false);
}

}  // namespace quillet::ui
