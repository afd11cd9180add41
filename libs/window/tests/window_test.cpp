#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <imgui.h>

#include <gtest/gtest.h>

#include "imgui_input.hpp"
#include "testsupport/corpus.hpp"
#include "window/capture.hpp"
#include "window/context.hpp"
#include "window/events.hpp"
#include "window/json_limits.hpp"
#include "window/storage.hpp"

namespace {

using namespace quillet::window;

TEST(Keys, NamesAndAliasesSelectOneKey) {
  EXPECT_EQ(key_from_name("a"), Key::A);
  EXPECT_EQ(key_from_name("A"), Key::A);
  EXPECT_EQ(key_from_name("KeyA"), Key::A);
  EXPECT_EQ(key_from_name("0"), Key::Num0);
  EXPECT_EQ(key_from_name("Digit0"), Key::Num0);
  EXPECT_EQ(key_from_name("Numpad0"), Key::Num0);
  EXPECT_EQ(key_from_name("Return"), Key::Enter);
  EXPECT_EQ(key_from_name("\u2212"), Key::Minus);
  EXPECT_EQ(key_from_name("F35"), Key::F35);
  EXPECT_EQ(key_from_name("Standby"), Key::Sleep);
  EXPECT_EQ(key_from_name(" "), Key::Space);
  // Only single letters ignore case.
  for (const char* bad : {"Num0", "return", "keya", "F36", "F0", "F01", "", "esc"}) {
    EXPECT_FALSE(key_from_name(bad).has_value()) << bad;
  }
  EXPECT_EQ(key_name(Key::ArrowDown), "ArrowDown");
  EXPECT_EQ(key_name(Key::Num7), "7");
  EXPECT_EQ(kKeyCount, 145u);
}

TEST(JsonDepth, CountsBracketsOutsideStrings) {
  EXPECT_TRUE(json_depth_within("[[1]]", 2));
  EXPECT_FALSE(json_depth_within("[[[1]]]", 2));
  EXPECT_TRUE(json_depth_within(R"({"a":"[[[[\"[["})", 1));
  EXPECT_FALSE(json_depth_within(std::string(100000, '[')));
}

TEST(StorageFile, RoundTripsTextsPrivately) {
  quillet::testsupport::TempDir dir;
  Storage storage;
  storage.set("quillet", "{\"language\":\"en\"}");
  storage.set("window", "geometry");
  storage.remove("window");
  storage.set("toolkit", "ini\ntext");
  const auto file = dir / "storage.json";
  ASSERT_TRUE(storage.write(file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const Storage loaded = Storage::load(file);
  EXPECT_EQ(loaded.entries(), storage.entries());
  EXPECT_FALSE(loaded.get("window").has_value());
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  quillet::testsupport::write_file(file, std::string(5000, '[') + "\"x\"" + std::string(5000, ']'));
  EXPECT_TRUE(Storage::load(file).entries().empty());
  quillet::testsupport::write_file(file, R"({"a":"b","n":5,"o":{}})");
  EXPECT_EQ(Storage::load(file).get("a"), "b");
  EXPECT_EQ(Storage::load(file).entries().size(), 1u);
}

TEST(StorageFile, WriteFailsWithoutLeavingATemporary) {
  quillet::testsupport::TempDir dir;
  EXPECT_EQ(write_file_atomically(dir / "..", "x"), "not a file name");
  EXPECT_TRUE(write_file_atomically(dir / "missing" / "f", "x").has_value());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// A writer killed at any moment leaves the old file or the new one, never a
// mixture or a cut file: the bytes go to a temporary sibling that is renamed
// over the target only once complete.
TEST(StorageFile, KillDuringAWriteLeavesTheOldOrTheNewFile) {
  quillet::testsupport::TempDir dir;
  const auto file = dir / "storage.json";
  Storage first, second;
  first.set("quillet", std::string(size_t{512} << 10, 'a'));
  second.set("quillet", std::string(size_t{768} << 10, 'b'));
  second.set("window", "geometry");
  ASSERT_TRUE(first.write(file));
  const std::string first_bytes = first.serialize(), second_bytes = second.serialize();
  for (int round = 0; round < 10; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) {
        (void)write_file_atomically(file, second_bytes);
        (void)write_file_atomically(file, first_bytes);
      }
    }
    ::usleep(static_cast<useconds_t>(1000 + round * 900));
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    const Storage loaded = Storage::load(file);
    EXPECT_TRUE(loaded.entries() == first.entries() || loaded.entries() == second.entries()) << "round " << round;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST(WidgetRegistry, RequestsReachTheirWidgetOnce) {
  WidgetRegistry registry;
  registry.begin_frame({{AccessActionEvent::Action::Click, 7}, {AccessActionEvent::Action::Focus, 9}});
  EXPECT_FALSE(registry.take_click(9));
  EXPECT_TRUE(registry.take_click(7));
  EXPECT_FALSE(registry.take_click(7));
  EXPECT_TRUE(registry.take_focus(9));
  registry.begin_container(5, AccessNode{.role = Role::TabList});
  registry.record(7, AccessNode{.role = Role::Tab, .label = "Home"});
  registry.end_container();
  registry.record(9, AccessNode{.role = Role::Button, .label = "b"});
  registry.set_root_label("Orvane");
  const TreeUpdate tree = registry.end_frame();
  ASSERT_EQ(tree.root, kRootNodeId);
  EXPECT_EQ(tree.nodes.at(kRootNodeId).children, (std::vector<uint64_t>{5, 9}));
  EXPECT_EQ(tree.nodes.at(5).children, (std::vector<uint64_t>{7}));
  EXPECT_EQ(tree.focus, 9u);
  // A focused widget that is no longer drawn loses the focus.
  registry.begin_frame({});
  EXPECT_FALSE(registry.end_frame().focus.has_value());
}

TEST(Textures, SizesLiveUntilReleased) {
  TextureManager textures;
  std::vector<uint8_t> pixels(2 * 3 * 4);
  EXPECT_FALSE(textures.create(2, 2, pixels).has_value());
  const auto id = textures.create(2, 3, pixels);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(textures.size(*id), (std::pair<uint32_t, uint32_t>{2, 3}));
  textures.release(*id);
  EXPECT_FALSE(textures.size(*id).has_value());
  EXPECT_EQ(textures.count(), 0u);
}

TEST(Capture, SlotStoresOneCheckedResult) {
  Context context;
  auto first = capture::request(context, 64);
  auto second = capture::request(context, 15);
  auto third = capture::request(context, 64);
  EXPECT_NE(first.command_token, second.command_token);
  EXPECT_FALSE(first.slot->take().has_value());

  const auto repaints = context.repainter()->request_count();
  context.deliver_screenshot({first.command_token, 2, 2, std::vector<uint8_t>(16, 7)});
  EXPECT_EQ(context.repainter()->request_count(), repaints + 1);
  auto result = first.slot->take();
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(std::holds_alternative<capture::Image>(*result));
  EXPECT_FALSE(first.slot->take().has_value());

  context.deliver_screenshot({second.command_token, 2, 2, std::vector<uint8_t>(16, 7)});
  EXPECT_EQ(std::get<std::string>(*second.slot->take()), "screenshot uses 16 bytes, over the 15-byte per-image limit");

  third.slot->cancel();
  context.deliver_screenshot({third.command_token, 2, 2, std::vector<uint8_t>(16, 7)});
  EXPECT_FALSE(third.slot->take().has_value());
}

TEST(Capture, RefusesMalformedPictures) {
  Context context;
  struct Case {
    uint64_t w, h;
    size_t bytes;
    const char* error;
  } cases[] = {
      {0, 2, 0, "screenshot has 0 pixels for its 0×2 dimensions"},
      {2, 2, 12, "screenshot has 3 pixels for its 2×2 dimensions"},
      {uint64_t{1} << 31, uint64_t{1} << 31, 4,
       "screenshot dimensions 2147483648×2147483648 overflow the checked pixel or byte count"},
      {4, 4, 64, "screenshot uses 64 bytes, over the 60-byte per-image limit"},
  };
  for (const Case& c : cases) {
    auto request = capture::request(context, 60);
    context.deliver_screenshot({request.command_token, c.w, c.h, std::vector<uint8_t>(c.bytes)});
    auto result = request.slot->take();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<std::string>(*result)) << c.error;
    EXPECT_EQ(std::get<std::string>(*result), c.error);
  }
}

class Feeding : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    detail::install_key_map(ImGui::GetIO());
  }
  void TearDown() override { ImGui::DestroyContext(); }
};

TEST_F(Feeding, PressAndReleaseInOneBatchTakeTwoFrames) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<Event> batch{PointerMovedEvent{10, 20}, PointerButtonEvent{10, 20, PointerButton::Primary, {}, true},
                           PointerButtonEvent{10, 20, PointerButton::Primary, {}, false}, TextEvent{"x"}};
  auto first = detail::feed_events(io, batch);
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_EQ(io.MousePos.x, 10);
  ASSERT_EQ(first.carried.size(), 2u);
  auto second = detail::feed_events(io, std::move(first.carried));
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_TRUE(second.carried.empty());
  EXPECT_TRUE(second.typed);

  auto keys = detail::feed_events(io, {KeyEvent{Key::Tab, true}, KeyEvent{Key::A, true}, KeyEvent{Key::Tab, false},
                                       AccessActionEvent{AccessActionEvent::Action::Click, 4}});
  EXPECT_TRUE(io.KeysDown[static_cast<int>(Key::Tab)]);
  EXPECT_EQ(keys.carried.size(), 2u);
  EXPECT_TRUE(keys.access.empty());
  keys = detail::feed_events(io, std::move(keys.carried));
  EXPECT_FALSE(io.KeysDown[static_cast<int>(Key::Tab)]);
  ASSERT_EQ(keys.access.size(), 1u);
  EXPECT_EQ(keys.access[0].target, 4u);

  detail::feed_events(io, {ModifiersEvent{Modifiers{.command = true}}});
  EXPECT_TRUE(io.KeyCtrl);
  detail::feed_events(io, {ModifiersEvent{}});
  EXPECT_FALSE(io.KeyCtrl);
}

}  // namespace
