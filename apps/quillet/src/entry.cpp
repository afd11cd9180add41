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

#include "command_line.hpp"
#include "data_folder.hpp"
#include "log/log.hpp"
#include "logger.hpp"

namespace quillet::app {
namespace {

constexpr std::string_view kTarget = "quillet";

std::string demangled(const std::type_info* type) {
  if (type == nullptr) return "unknown type";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

// No window exists yet: say what this launch would open.
void report_launch(const LaunchArgs& launch) {
  for (const std::string& file : launch.files) {
    if (launch.create_images) {
      QLOG_INFO(kTarget, "would put the image {} in a new PDF", file);
    } else {
      QLOG_INFO(kTarget, "would open {}", file);
    }
  }
  for (const StartOption& option : launch.options) {
    QLOG_INFO(kTarget, "start option \"{}\" with the value \"{}\"", option.name, option.value);
  }
  if (launch.control) QLOG_INFO(kTarget, "control file {}", *launch.control);
  QLOG_INFO(kTarget, "new window: {}, create images: {}", launch.new_window ? "yes" : "no",
            launch.create_images ? "yes" : "no");
  QLOG_INFO(kTarget, "this build has no window yet; nothing was opened");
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

  // No portable mode in this build: the older data folders are always considered.
  move_data_folders(data_folder_moves());
  open_log_file(storage_folder(kDataFolderName));
  launch.files = absolute_file_arguments(std::move(launch.files));

  report_launch(launch);
  return 0;
}

}  // namespace quillet::app
