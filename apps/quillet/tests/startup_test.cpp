#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "create_app.hpp"
#include "motion.hpp"
#include "renderer.hpp"
#include "single_instance.hpp"
#include "test_support.hpp"

namespace {

using namespace quillet::app;
namespace fs = std::filesystem;

TEST(RendererChoice, NamesAreTrimmedAndCaseBlind) {
  EXPECT_EQ(renderer_choice(" OpenGL "), RendererChoice::OpenGl);
  EXPECT_EQ(renderer_choice("gl"), RendererChoice::OpenGl);
  EXPECT_EQ(renderer_choice("GLOW"), RendererChoice::OpenGl);
  EXPECT_EQ(renderer_choice("wgpu"), RendererChoice::Gpu);
  EXPECT_EQ(renderer_choice("vulkan"), RendererChoice::Auto);
  EXPECT_EQ(renderer_choice(""), RendererChoice::Auto);
  EXPECT_EQ(renderer_choice(nullptr), RendererChoice::Auto);
  EXPECT_EQ(renderer_choice("gl\xff"), RendererChoice::Auto);
}

TEST(HardwareIds, PiecesAfterThePrefix) {
  EXPECT_EQ(parse_hardware_id("PCI\\ven_8086&dev_9a49&SUBSYS_1", "VEN_"), 0x8086u);
  EXPECT_EQ(parse_hardware_id("PCI\\ven_8086&dev_9a49&SUBSYS_1", "DEV_"), 0x9A49u);
  EXPECT_FALSE(parse_hardware_id("PCI\\VEN_&DEV_1234", "VEN_").has_value());
  EXPECT_FALSE(parse_hardware_id("PCI\\VEN_123456789&DEV_1", "VEN_").has_value());
  EXPECT_EQ(parse_hardware_id("PCI\\VEN_XYZ&VEN_10de", "VEN_"), 0x10DEu);

  std::vector<DisplayDevice> list;
  add_display_device(list, "PCI\\VEN_10DE&DEV_2504", true, false);
  add_display_device(list, "PCI\\VEN_10DE&DEV_2504", true, true);  // a second output of one adapter
  add_display_device(list, "PCI\\VEN_&DEV_1234", true, true);
  add_display_device(list, "PCI\\VEN_8086&DEV_9A49", false, true);  // not on the desktop
  EXPECT_EQ(list, (std::vector<DisplayDevice>{{0x10DE, 0x2504, true}}));
}

TEST(AdapterChoice, DisplaysBeforeKinds) {
  const Adapter integrated{"Intel", AdapterKind::IntegratedGpu, "Dx12", 0x8086, 0x9A49, true};
  const Adapter discrete{"NVIDIA", AdapterKind::DiscreteGpu, "Dx12", 0x10DE, 0x2504, true};
  const Adapter software{"WARP", AdapterKind::Cpu, "Dx12", 0x1414, 0x8C, true};
  // The laptop: the integrated GPU drives the screen.
  EXPECT_EQ(select_adapter({discrete, integrated}, {{0x8086, 0x9A49, true}}, true), 1u);
  // A discrete GPU on the primary display wins over an integrated one without a display.
  EXPECT_EQ(select_adapter({integrated, discrete}, {{0x10DE, 0x2504, true}}, true), 1u);
  // No display information: the kind decides.
  EXPECT_EQ(select_adapter({discrete, integrated}, {}, true), 1u);
  // Two displays, none primary: the listed discrete GPU ranks first.
  EXPECT_EQ(select_adapter({integrated, discrete}, {{0x8086, 0x9A49, false}, {0x10DE, 0x2504, false}}, true), 1u);
  EXPECT_EQ(select_adapter({software}, {}, true), 0u);
  Adapter blind = integrated;
  blind.presents = false;
  EXPECT_EQ(select_adapter({blind}, {}, true).error(), "no GPU can draw to this window");
  EXPECT_EQ(select_adapter({blind}, {}, false), 0u);

  const DeviceLimits wanted{8192, 4, 1u << 28, 256};
  const DeviceLimits offered{16384, 8, 1u << 30, 64};
  EXPECT_EQ(device_limits(wanted, offered), (DeviceLimits{16384, 4, 1u << 28, 256}));
}

TEST(WindowOptions, BothPaintersShareEverythingElse) {
  const auto gpu = native_options(true);
  const auto gl = native_options(false);
  EXPECT_EQ(gpu.title, "Orvane");
  EXPECT_EQ(gpu.inner_width, 1440);
  EXPECT_EQ(gpu.inner_height, 920);
  EXPECT_EQ(gpu.min_inner_size, (std::pair{820.0f, 520.0f}));
  ASSERT_TRUE(gpu.icon.has_value());
  EXPECT_EQ(gpu.icon->width, 256u);
  EXPECT_EQ(gpu.icon->height, 256u);
  EXPECT_EQ(gpu.painter, quillet::window::Painter::Gpu);
  EXPECT_EQ(gl.painter, quillet::window::Painter::OpenGl);
  EXPECT_EQ(gl.title, gpu.title);
  EXPECT_EQ(gl.storage_folder, gpu.storage_folder);
  EXPECT_EQ(gl.icon->rgba, gpu.icon->rgba);
}

TEST(Motion, LogsOnlyChanges) {
  std::optional<bool> kept;
  EXPECT_EQ(motion::take_answer(kept, false, ""), true);  // animations off: reduce
  EXPECT_EQ(kept, true);
  EXPECT_EQ(motion::take_answer(kept, std::nullopt, "no schema"), std::nullopt);
  EXPECT_EQ(kept, true);  // a failure leaves the kept answer
  EXPECT_EQ(motion::take_answer(kept, true, ""), false);
}

TEST(ControlFile, CompactMembersInOrder) {
  EXPECT_EQ(control_file_text(42, 5000, "00ff"), R"({"pid":42,"port":5000,"token":"00ff"})");
}

TEST(SingleInstance, SocketNameFollowsTheSession) {
  EXPECT_EQ(single_instance::socket_name(":99", false), "instance-99.sock");
  EXPECT_EQ(single_instance::socket_name("host:0.1-a", true), "portable-instance-host01-a.sock");
  EXPECT_EQ(single_instance::socket_name(":", false), "instance.sock");
  EXPECT_EQ(single_instance::socket_name(nullptr, false), "instance.sock");
  EXPECT_EQ(single_instance::socket_name(std::string(40, '7').c_str(), false),
            "instance-" + std::string(32, '7') + ".sock");
}

TEST(SingleInstance, OpenRequestsAreCheckedWhole) {
  using single_instance::parse_open_request;
  EXPECT_EQ(parse_open_request(R"({"open":["/a b.pdf","c"]})"
                               "\n"),
            (std::vector<std::string>{"/a b.pdf", "c"}));
  EXPECT_EQ(parse_open_request(R"({"open":["a"],"x":1}   )"), (std::vector<std::string>{"a"}));
  for (const char* bad : {R"({"open":[]})", R"({"open":["a",""]})", R"({"open":["a",5]})", R"({"open":["a"]} x)",
                          R"(["open"])", "", "not json"}) {
    EXPECT_FALSE(parse_open_request(bad).has_value()) << bad;
  }
  EXPECT_FALSE(parse_open_request(std::string(100000, '[')).has_value());
  EXPECT_EQ(single_instance::open_request({"C:\\a\"b"}), R"({"open":["C:\\a\"b"]})");
}

bool connect_to(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

TEST(SingleInstance, ListensThenTakesTheNextLaunchsFiles) {
  testing_support::TempDir dir;
  const fs::path socket = dir / "Quillet" / "instance-t.sock";
  auto first = single_instance::claim_at(socket, {"/x.pdf"}, true);
  ASSERT_EQ(first.kind, single_instance::Claim::Kind::Listening);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "Quillet").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  quillet::window::Context context;
  std::atomic<int> wakes{0};
  first.pending->wake = [&] { ++wakes; };
  auto second = single_instance::claim_at(socket, {"/a.pdf", "/b.pdf"}, true);
  EXPECT_EQ(second.kind, single_instance::Claim::Kind::Handed);
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_EQ(single_instance::take_pending(*first.pending, context), (std::vector<std::string>{"/a.pdf", "/b.pdf"}));
  EXPECT_EQ(context.pending_commands().size(), 2u);  // un-minimise and focus
  EXPECT_TRUE(single_instance::take_pending(*first.pending, context).empty());

  // Without a hand-over the launch only knocks and goes its own way.
  EXPECT_EQ(single_instance::claim_at(socket, {"/c.pdf"}, false).kind, single_instance::Claim::Kind::Off);
}

TEST(SingleInstance, StaleSocketOfOursIsReplacedButNothingElse) {
  testing_support::TempDir dir;
  const fs::path folder = dir / "Quillet";
  fs::create_directories(folder);
  const fs::path socket = folder / "instance-s.sock";
  {
    // A socket left by a crashed run: bound, never listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  EXPECT_FALSE(connect_to(socket));
  auto claimed = single_instance::claim_at(socket, {"/a.pdf"}, true);
  EXPECT_EQ(claimed.kind, single_instance::Claim::Kind::Listening);
  EXPECT_TRUE(connect_to(socket));

  // A plain file in the socket's place is not ours to delete.
  const fs::path file = folder / "instance-f.sock";
  testing_support::write_file(file, "data");
  EXPECT_EQ(single_instance::claim_at(file, {"/a.pdf"}, true).kind, single_instance::Claim::Kind::Off);
  EXPECT_EQ(testing_support::read_file(file), "data");
}

// ---- a peer of another user on the hand-over socket

constexpr uid_t kOtherUser = 65534;  // nobody

// Runs body in a child process that has dropped to another user; returns the
// child's exit status (90 when the drop failed, 91 when it died).
template <class Body>
int as_other_user(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);  // never outlive a stuck test
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

int connect_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The socket's folder is private, which already keeps other users out; these
// tests open it up to reach the check behind it, on the peer's credentials.
class SingleInstanceOtherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    ::chmod(dir_.path().c_str(), 0711);
  }
  testing_support::TempDir dir_;
};

TEST_F(SingleInstanceOtherUser, ListenerRefusesTheirLaunch) {
  const fs::path socket = dir_ / "Quillet" / "instance-u.sock";
  auto claimed = single_instance::claim_at(socket, {"/x.pdf"}, true);
  ASSERT_EQ(claimed.kind, single_instance::Claim::Kind::Listening);
  ::chmod(socket.parent_path().c_str(), 0711);
  ::chmod(socket.c_str(), 0777);

  // 0: closed without an answer; 1: confirmed; 2: could not connect.
  const int status = as_other_user([&] {
    const int fd = connect_socket(socket);
    if (fd < 0) return 2;
    const std::string request = single_instance::open_request({"/theirs.pdf"}) + "\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char answer[16];
    const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    ::close(fd);
    return n > 0 ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  std::lock_guard lock(claimed.pending->mutex);
  EXPECT_TRUE(claimed.pending->paths.empty());
}

TEST_F(SingleInstanceOtherUser, LaunchDoesNotHandFilesToTheirListener) {
  const fs::path folder = dir_ / "Quillet";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  const fs::path socket = folder / "instance-u.sock";

  // Their listener confirms whatever it is sent.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t listener = ::fork();
  ASSERT_GE(listener, 0);
  if (listener == 0) {
    ::alarm(10);
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(92);
    (void)!::write(ready[1], "r", 1);
    const int peer = ::accept(fd, nullptr, nullptr);
    char line[256];
    (void)::recv(peer, line, sizeof line, 0);
    (void)::send(peer, "ok\n", 3, MSG_NOSIGNAL);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (listening) {
    EXPECT_EQ(single_instance::claim_at(socket, {"/mine.pdf"}, true).kind, single_instance::Claim::Kind::Off);
  }
  ::kill(listener, SIGKILL);
  int status = 0;
  ::waitpid(listener, &status, 0);
  ASSERT_TRUE(listening) << "their listener did not start (status " << status << ")";
}

}  // namespace
