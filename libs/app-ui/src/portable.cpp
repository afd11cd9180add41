#include "app-ui/portable.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "log/log.hpp"

namespace quillet::ui::portable {
namespace fs = std::filesystem;
namespace {
constexpr std::string_view kTarget = "quillet_app_ui::portable";
}

std::optional<fs::path> program_folder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  return self.parent_path();
}

std::optional<fs::path> find_marker(const fs::path& folder) {
  for (const char* name : {"portable.txt", "Quillet.portable"}) {
    std::error_code ec;
    const fs::path marker = folder / name;
    if (fs::is_regular_file(marker, ec)) return marker;
  }
  return std::nullopt;
}

PortableState prepare_data_folder(const fs::path& folder) {
  PortableState state;
  const fs::path data = folder / "QuilletData";
  const auto marker = find_marker(folder).value_or(folder / "portable.txt");
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) {
    state.off_reason = OffReason{marker, data, ec.message()};
    return state;
  }
  const fs::path probe = data / ".write-test";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    state.off_reason = OffReason{marker, data, std::strerror(errno)};
    return state;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  state.data_folder = data;
  return state;
}

PortableState detect() {
  const auto folder = program_folder();
  if (!folder) return {};
  const auto marker = find_marker(*folder);
  if (!marker) return {};
  PortableState state = prepare_data_folder(*folder);
  if (state.data_folder) {
    QLOG_INFO(kTarget, "portable mode: settings are kept in {}", state.data_folder->string());
  } else if (state.off_reason) {
    QLOG_WARN(kTarget,
              "portable mode is off: {} was found, but {} can't be written ({}); settings are kept in the user folder "
              "instead",
              state.off_reason->marker.string(), state.off_reason->data_folder.string(), state.off_reason->error);
  }
  return state;
}

const PortableState& ensure_detected() {
  static std::once_flag once;
  static PortableState state;
  std::call_once(once, [] { state = detect(); });
  return state;
}

}  // namespace quillet::ui::portable
