#pragma once
// The application creator the window framework runs once, after the window
// and its drawing context exist: settings, the single-instance queue, the
// automation channel with its control file, recovery, notices, start files
// and start options.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "single_instance.hpp"
#include "window/app.hpp"

namespace quillet::ui {
class App;
}

namespace quillet::app {

// Run on the new application after its start files and options, before its
// first frame; tests that link the program set it to prepare documents.
extern std::function<void(ui::App&)> app_created_hook;

struct StartupState {
  std::vector<std::string> files;
  std::vector<StartOption> options;
  std::optional<std::string> control;
  std::shared_ptr<bool> app_created;
  std::shared_ptr<single_instance::PendingOpens> pending;
  bool create_images = false;
};

std::expected<std::unique_ptr<window::App>, std::string> create_app(const StartupState& startup,
                                                                    window::CreationContext& creation);

// The control file's text: {"pid":…,"port":…,"token":"…"}, compact.
std::string control_file_text(uint32_t pid, uint16_t port, const std::string& token);

}  // namespace quillet::app
