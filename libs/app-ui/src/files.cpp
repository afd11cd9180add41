#include "app-ui/files.hpp"

#include <cerrno>

namespace quillet::ui {

std::optional<FileStamp> FileStamp::of_path(const std::string&) { return std::nullopt; }

namespace files {

std::string Error::message() const { return {}; }

std::expected<void, Error> save_atomically(const std::string&, std::string_view) {
  return std::unexpected(Error::system(ENOSYS));
}

std::expected<std::shared_ptr<const std::string>, Error> read_whole_file(const std::string&) {
  return std::unexpected(Error::system(ENOSYS));
}

bool same_path(std::string_view a, std::string_view b) { return a == b; }

}  // namespace files
}  // namespace quillet::ui
