#include "entry.hpp"

#include <cxxabi.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/core.h>

#include "app-ui/portable.hpp"
#include "command_line.hpp"
#include "create_app.hpp"
#include "data_folder.hpp"
#include "log/log.hpp"
#include "logger.hpp"
#include "renderer.hpp"
#include "single_instance.hpp"
#include "window/app.hpp"

namespace quillet::app {
namespace {

constexpr std::string_view kTarget = "quillet";

std::string demangled(const std::type_info* type) {
  if (type == nullptr) return "unknown type";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

}  // namespace

std::string describe_internal_error() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  const std::string type = demangled(abi::__cxa_current_exception_type());
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return fmt::format("uncaught exception of type {}: {}", type, e.what());
  } catch (...) {
  }
  return fmt::format("uncaught exception of type {}", type);
}

void internal_error_hook() {
  try {
    const std::string text = "internal error: " + describe_internal_error();
    if (quillet::log::enabled(quillet::log::Level::Error, kTarget)) {
      quillet::log::log(quillet::log::Record{quillet::log::Level::Error, kTarget, text});
    } else {
      write_all_ignoring_errors(2, "quillet: " + text + "\n");
    }
  } catch (...) {
    // Reporting must not keep the process from ending.
  }
  std::abort();
}

int main(int argc, char** argv) {
  // Writing to a closed pipe fails the write instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Arguments are kept as the bytes the system gave: on this platform a file
  // name need not be UTF-8 and must still open.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  // The self-update helper step; this build has no update library.
  if (!arguments.empty() && arguments.front() == "--finish-update") {
    write_all_ignoring_errors(2, "quillet: updates are not available in this build\n");
    return 1;
  }

  install_logger(parse_log_filter(log_filter_text(std::getenv(kLogFilterVariable))));
  std::set_terminate(internal_error_hook);

  auto parsed = parse_command_line(arguments);
  if (const auto* exit = std::get_if<ExitWithText>(&parsed)) {
    write_all_ignoring_errors(1, exit->text);
    return 0;
  }
  LaunchArgs launch = std::get<LaunchArgs>(std::move(parsed));
  launch.files = rejoin_split_paths(std::move(launch.files));

  // Portable mode is decided once, before any folder is used.
  const bool portable = ui::portable::ensure_detected().data_folder.has_value();
  if (!portable) move_data_folders(data_folder_moves());
  std::optional<std::filesystem::path> preferences;
  if (auto folder = preferences_folder()) preferences = *folder;
  open_log_file(preferences);
  launch.files = absolute_file_arguments(std::move(launch.files));

  // Files go to a window that already runs, unless this launch asks for a
  // window of its own or for anything but opening them.
  const bool hand_over = !launch.files.empty() && !launch.new_window && !launch.create_images && !launch.control &&
                         launch.options.empty();
  const single_instance::Claim claimed = single_instance::claim(launch.files, hand_over);
  if (claimed.kind == single_instance::Claim::Kind::Handed) return 0;

  const RendererChoice choice = renderer_choice();
  auto app_created = std::make_shared<bool>(false);
  auto startup = [&] {
    return StartupState{launch.files, launch.options,  launch.control,
                        app_created,  claimed.pending, launch.create_images};
  };
  auto run = [&](bool use_gpu) {
    return window::run_native(
        "Orvane", native_options(use_gpu),
        [state = startup()](window::CreationContext& creation) { return create_app(state, creation); });
  };
  auto result = run(choice != RendererChoice::OpenGl);
  if (!result && result.error().source == window::RunError::Source::GpuBackend && choice == RendererChoice::Auto &&
      !*app_created) {
    QLOG_ERROR(
        kTarget,
        "the GPU renderer didn't start ({}); starting with OpenGL instead (set QUILLET_RENDERER to \"gl\" to skip "
        "the GPU back end)",
        result.error().description);
    result = run(false);
  }
  if (!result) {
    write_all_ignoring_errors(2, "Error: " + result.error().description + "\n");
    return 1;
  }
  return 0;
}

}  // namespace quillet::app
