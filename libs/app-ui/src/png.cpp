#include "app-ui/png.hpp"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

extern char** environ;

namespace quillet::ui {
namespace {

struct Writer {
  std::vector<uint8_t>* out;
  std::string error;
};

void write_data(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
  writer->out->insert(writer->out->end(), data, data + length);
}
void flush_data(png_structp) {}
void on_error(png_structp png, png_const_charp message) {
  auto* writer = static_cast<Writer*>(png_get_error_ptr(png));
  writer->error = message ? message : "PNG writer failure";
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Without C++ objects that need destructors: libpng leaves by longjmp.
bool write_png(Writer& writer, uint32_t width, uint32_t height, const uint8_t* rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, on_error, on_warning);
  if (png == nullptr) {
    writer.error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (writer.error.empty()) writer.error = "out of memory";
    return false;
  }
  png_set_write_fn(png, &writer, write_data, flush_data);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Runs a program and returns its standard output; nothing on failure.
std::optional<std::string> capture_output(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

bool is_blank(std::string_view text) {
  // ASCII and the common Unicode spaces: any other character makes it text.
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      ++i;
      continue;
    }
    if (text.substr(i, 2) == "\xC2\x85" || text.substr(i, 2) == "\xC2\xA0") {
      i += 2;
      continue;
    }
    if (text.substr(i, 3) == "\xE3\x80\x80" || text.substr(i, 3) == "\xE1\x9A\x80" ||
        (text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size() &&
         ((static_cast<unsigned char>(text[i + 2]) >= 0x80 && static_cast<unsigned char>(text[i + 2]) <= 0x8A) ||
          text[i + 2] == '\xA8' || text[i + 2] == '\xA9' || text[i + 2] == '\xAF')) ||
        text.substr(i, 3) == "\xE2\x81\x9F") {
      i += 3;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> encode_png(uint64_t width, uint64_t height,
                                                            const std::vector<uint8_t>& rgba) {
  if (width > UINT32_MAX || height > UINT32_MAX)
    return std::unexpected(std::string("number too large to fit in target type"));
  if (width == 0 || height == 0 || width > UINT64_MAX / 4 / height || rgba.size() != width * height * 4) {
    return std::unexpected(std::string("the clipboard image is empty or malformed"));
  }
  std::vector<uint8_t> out;
  Writer writer{&out, {}};
  if (!write_png(writer, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgba.data())) {
    return std::unexpected(writer.error);
  }
  return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t{bytes[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

ClipboardContent read_clipboard() {
  using namespace std::chrono_literals;
  if (auto png_bytes = capture_output({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}, 2000ms)) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_bytes->empty() && png_image_begin_read_from_memory(&image, png_bytes->data(), png_bytes->size())) {
      image.format = PNG_FORMAT_RGBA;
      ClipboardImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
      if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return out;
      png_image_free(&image);
    }
  }
  auto text = capture_output({"xclip", "-o", "-selection", "clipboard"}, 2000ms);
  if (!text || is_blank(*text)) return ClipboardNothing{};
  return ClipboardText{std::move(*text)};
}

}  // namespace quillet::ui
