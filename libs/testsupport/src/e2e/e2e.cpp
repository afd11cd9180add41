#include "testsupport/e2e.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <fmt/core.h>

extern char** environ;

namespace quillet::testsupport::e2e {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn_process(const std::vector<std::string>& args, const std::map<std::string, std::string>* env,
                    const fs::path* output, int extra_fd_target, int extra_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, extra_fd_target);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  if (env != nullptr) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (env->contains(name) || name.starts_with("XDG_") || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name == "QUILLET_LOG" || name == "QUILLET_RENDERER") {
        continue;
      }
      entries.push_back(entry);
    }
    for (const auto& [name, value] : *env) entries.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                                  env != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

}  // namespace

// ---- Xvfb ----------------------------------------------------------------------

Xvfb::Xvfb(std::vector<std::string> extra_args) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1920x1200x24"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = spawn_process(args, nullptr, nullptr, 3, fds[1]);
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  std::string number;
  const auto until = Clock::now() + 20s;
  while (Clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c = 0;
    if (::read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!Session::wait_exit(pid_, 5s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
}

// ---- the client ----------------------------------------------------------------

ControlClient::~ControlClient() { close(); }

void ControlClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool ControlClient::connect(uint16_t port) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool ControlClient::send_line(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> ControlClient::read_line(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

Json ControlClient::request(const std::string& method, const Json& params) {
  Json message = {{"jsonrpc", "2.0"}, {"id", next_id_++}, {"method", method}, {"params", params}};
  if (!send_line(message.dump() + "\n")) return Json{{"error", {{"code", 0}, {"message", "not connected"}}}};
  auto line = read_line(40s);
  if (!line) return Json{{"error", {{"code", 0}, {"message", "no reply"}}}};
  return Json::parse(*line, nullptr, false);
}

// ---- pictures --------------------------------------------------------------------

std::array<uint8_t, 4> Picture::at(uint32_t x, uint32_t y) const {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::optional<Picture> decode_png(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Picture picture{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string tool_output(const std::vector<std::string>& args, int timeout_seconds) {
  RunOptions options;
  options.timeout_seconds = timeout_seconds;
  const RunResult result = run(args, options);
  return result.exit_code == 0 ? result.out : std::string();
}

// ---- the session -------------------------------------------------------------------

Session::Session(std::string binary) : dir_("quillet-e2e"), binary_(std::move(binary)) {
  xvfb_ = std::make_unique<Xvfb>();
  for (const char* sub : {"home", "config", "data", "cache", "run", "local", "state"}) {
    fs::create_directories(dir_.path() / sub);
  }
  fs::permissions(dir_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
  env_ = {{"HOME", (dir_.path() / "home").string()},
          {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
          {"XDG_DATA_HOME", (dir_.path() / "data").string()},
          {"XDG_CACHE_HOME", (dir_.path() / "cache").string()},
          {"XDG_STATE_HOME", (dir_.path() / "state").string()},
          {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()},
          {"LOCALAPPDATA", (dir_.path() / "local").string()},
          {"DISPLAY", xvfb_->display()},
          // Graphics drivers keep allocations to the end of the process.
          {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
}

Session::~Session() {
  client_.close();
  if (program_.pid > 0 && !wait_exit(program_.pid, 0ms)) {
    ::kill(program_.pid, SIGKILL);
    wait_exit(program_.pid, 5s);
  }
  xvfb_.reset();
}

std::optional<int> Session::wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

RunningProgram Session::spawn(const std::vector<std::string>& args, const std::string& log_name) {
  RunningProgram out;
  out.log = dir_.path() / log_name;
  std::vector<std::string> argv{binary_};
  argv.insert(argv.end(), args.begin(), args.end());
  out.pid = spawn_process(argv, &env_, &out.log, -1, -1);
  return out;
}

bool Session::launch(const std::vector<std::string>& args) {
  if (!xvfb_->ok()) return false;
  const fs::path control = dir_.path() / "ctl.json";
  std::error_code ec;
  fs::remove(control, ec);
  std::vector<std::string> all{"--new-window", "--control", control.string(), "--language", "en"};
  all.insert(all.end(), args.begin(), args.end());
  program_ = spawn(all, "quillet.log");
  if (program_.pid < 0) return false;
  const auto until = Clock::now() + 120s;
  while (Clock::now() < until) {
    if (wait_exit(program_.pid, 0ms)) return false;
    if (auto text = read_file(control); text && !text->empty()) {
      control_ = Json::parse(*text, nullptr, false);
      if (control_.is_object() && client_.connect(control_.value("port", 0))) {
        const Json reply = client_.request("auth", {{"token", control_.value("token", "")}});
        if (!reply.contains("result")) return false;
        // Requests are refused while the window is still starting: wait
        // until it draws (slow on a loaded machine).
        while (Clock::now() < until) {
          if (client_.request("ui.state").contains("result")) return true;
          if (wait_exit(program_.pid, 0ms)) return false;
        }
        return false;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

Json call_result(ControlClient& client, const std::string& method, const Json& params) {
  Json reply = client.request(method, params);
  // A frame more than 5 s late (a loaded machine) refuses the request without
  // applying it and asks for a retry.
  for (int retry = 0; retry < 5 && reply.contains("error") && reply["error"].is_object(); ++retry) {
    const std::string message = reply["error"].value("message", "");
    if (!message.starts_with("the app finished starting after") && !message.starts_with("the app was still starting"))
      break;
    reply = client.request(method, params);
  }
  if (!reply.contains("result")) {
    ADD_FAILURE() << method << " " << params.dump() << ": " << reply.dump();
    return nullptr;
  }
  return reply["result"];
}

Json Session::call(const std::string& method, const Json& params) { return call_result(client_, method, params); }

bool Session::wait_until(const std::function<bool(const Json&)>& predicate, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    Json reply = client_.request("ui.state");
    if (reply.contains("result") && predicate(reply["result"])) return true;
    std::this_thread::sleep_for(30ms);
  }
  return false;
}

std::optional<Picture> Session::screenshot(const Json& region) {
  Json params = Json::object();
  if (!region.is_null()) params["region"] = region;
  Json reply = client_.request("ui.screenshot", params);
  if (!reply.contains("result")) return std::nullopt;
  return decode_png(base64_decode(reply["result"].value("png_base64", "")));
}

std::optional<int> Session::quit() {
  Json reply = client_.request("ui.quit");
  if (!reply.contains("result")) return std::nullopt;
  client_.close();
  auto status = wait_exit(program_.pid, 20s);
  if (status) program_.pid = -1;
  return status;
}

std::string Session::log() const { return read_bytes(program_.log); }

void Session::keep_artifacts(const std::string& test_name) {
  const char* base = std::getenv("QUILLET_E2E_ARTIFACTS");
  const fs::path folder = (base && *base ? fs::path(base) : fs::temp_directory_path() / "quillet-e2e-failures") /
                          test_name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& entry : fs::directory_iterator(dir_.path(), ec)) {
    if (entry.path().extension() == ".log")
      fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
  if (program_.pid > 0 && !wait_exit(program_.pid, 0ms)) {
    Json reply = client_.request("ui.screenshot", Json::object());
    if (reply.contains("result"))
      write_file(folder / "screenshot.png", base64_decode(reply["result"].value("png_base64", "")));
  }
}

// ---- the fixture ----------------------------------------------------------------------

E2eTest::E2eTest() : session_(std::make_unique<Session>(binary())) {}

std::string E2eTest::binary() { return quillet_binary(); }

void E2eTest::TearDown() {
  if (HasFailure()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    session_->keep_artifacts(std::string(info->test_suite_name()) + "." + info->name());
  }
}

}  // namespace quillet::testsupport::e2e
