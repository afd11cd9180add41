// The automation channel on the interface thread, with a clock the tests move.

#include <png.h>

#include <cstring>

#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/control/control.hpp"
#include "app-ui/control/input.hpp"
#include "app-ui/png.hpp"

namespace {

using namespace quillet::ui;
using namespace quillet::ui::control;
using namespace std::chrono_literals;
namespace window = quillet::window;

struct FakeClock {
  Instant now = Instant() + 1000s;
  std::function<Instant()> fn() {
    return [this] { return now; };
  }
};

// An application with the channel installed, driven frame by frame without a window.
class Channel : public ::testing::Test {
 protected:
  Channel() {
    auto [ui_side, handle_side] = install(context, clock.fn());
    app.control = std::move(ui_side);
    handle = handle_side;
    context.viewport_mut().inner_rect = window::Rect{0, 0, 1000, 800};
    context.set_screen_size(1000, 800);
  }

  ControlUi& ui() { return *app.control; }
  ControlShared& shared() { return *ui().shared; }
  window::Plugin& plugin() { return *context.plugins().front(); }

  // One frame: the raw-input hook, the plug-in's input hook, the logic step,
  // the issue step, the output hook. Returns the frame's fed events.
  std::vector<window::Event> frame() {
    window::RawInput raw;
    app.raw_input_hook(context, raw);
    plugin().input_hook(context, raw);
    app.logic(context);
    if (app.started) issue_screenshots(ui(), context, app);
    window::FrameOutput output;
    output.tree = tree;
    plugin().output_hook(context, output);
    return raw.events;
  }

  // Starts the application (its second logic step).
  void start() {
    frame();
    frame();
    ASSERT_TRUE(app.started);
  }

  std::variant<Json, std::string> answer_of(AnswerReceiver& receiver) {
    auto answer = receiver.try_take();
    if (!answer) return std::string("<no answer>");
    return answer->value;
  }

  std::string error_of(AnswerReceiver& receiver) {
    auto value = answer_of(receiver);
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    return "<result> " + std::get<Json>(value).dump();
  }

  FakeClock clock;
  window::Context context;
  App app;
  ControlHandle handle;
  std::optional<window::TreeUpdate> tree;
};

TEST_F(Channel, RequestsWaitForTheStartAndMeetTheirDeadline) {
  auto early = submit(handle, "ui.state", nullptr);
  frame();  // first logic step: not started
  EXPECT_FALSE(early.try_take().has_value());
  frame();  // started: the queued request runs
  auto state = answer_of(early);
  ASSERT_TRUE(std::holds_alternative<Json>(state));
  EXPECT_EQ(std::get<Json>(state)["home"], true);
}

TEST_F(Channel, StartupQueueLimitsAndDeadlines) {
  std::vector<AnswerReceiver> receivers;
  for (int i = 0; i < 33; ++i) receivers.push_back(submit(handle, "ui.state", nullptr));
  window::RawInput raw;
  app.fonts_installed = false;
  // One control step before the start.
  process_frame(ui(), context, app);
  EXPECT_EQ(error_of(receivers[32]), "the app is still starting; too many control requests queued");
  EXPECT_FALSE(receivers[0].try_take().has_value());
  clock.now += 5s;
  process_frame(ui(), context, app);
  EXPECT_FALSE(receivers[0].try_take().has_value());  // exactly 5 s is in time
  clock.now += 1ms;
  process_frame(ui(), context, app);
  EXPECT_EQ(
      error_of(receivers[0]),
      "the app was still starting after 5 s; the control request was not applied, retry when the window is drawn");

  auto late = submit(handle, "ui.state", nullptr);
  clock.now += 5500ms;
  app.started = true;
  process_frame(ui(), context, app);
  EXPECT_EQ(error_of(late),
            "the app finished starting after this control request's 5 s deadline; the request was not applied, retry "
            "now that the window is drawn");
}

TEST_F(Channel, ClosedInterfaceAnswersAtOnce) {
  auto waiting = submit(handle, "ui.state", nullptr);
  app.control.reset();
  EXPECT_EQ(error_of(waiting), "<no answer>");
  EXPECT_TRUE(waiting.closed());
  auto after = submit(handle, "ui.state", nullptr);
  EXPECT_EQ(error_of(after), "the app has closed");
}

TEST_F(Channel, ClickIsFedOverTwoFramesAndAnsweredAfter) {
  start();
  auto click = submit(handle, "ui.click", Json{{"x", 10}, {"y", 20}});
  EXPECT_TRUE(frame().empty());  // F: the executor queues two lists
  auto first = frame();          // F+1: pointer moved
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<window::PointerMovedEvent>(first[0]));
  EXPECT_FALSE(click.try_take().has_value());
  auto second = frame();  // F+2: press and release
  ASSERT_EQ(second.size(), 2u);
  EXPECT_FALSE(click.try_take().has_value());
  frame();  // F+3 answers
  EXPECT_EQ(error_of(click), "<result> {\"clicked\":[10.0,20.0]}");
  shared().with_state([](ControlState& s) { EXPECT_TRUE(s.owed_events.empty()); });
}

TEST_F(Channel, ResizeAnswersTwoFramesLater) {
  start();
  auto resize = submit(handle, "ui.resize", Json{{"width", 800.1}, {"height", 600}});
  frame();
  ASSERT_EQ(context.pending_commands().size(), 1u);
  EXPECT_EQ(std::get<window::command::InnerSize>(context.pending_commands()[0]).width, 800.1f);
  frame();
  EXPECT_FALSE(resize.try_take().has_value());
  frame();
  EXPECT_EQ(error_of(resize), "<result> {\"requested\":[800.0999755859375,600.0]}");
}

TEST_F(Channel, ChangedStateCancelsInputBeforeItStarts) {
  start();
  auto key = submit(handle, "ui.key", Json{{"key", "a"}});
  auto typed = submit(handle, "ui.type", Json{{"text", "x"}});
  frame();
  // The focus moves before the first list is fed.
  context.widgets().set_focus(77);
  app.raw_input_hook(context, *std::make_unique<window::RawInput>());
  window::RawInput raw;
  app.raw_input_hook(context, raw);
  plugin().input_hook(context, raw);
  EXPECT_TRUE(raw.events.empty());
  app.logic(context);
  plugin().output_hook(context, {});
  EXPECT_EQ(error_of(key), "the document, dialog or focus changed before the input could be applied; nothing was done");
  frame();  // the second entry is examined in the next frame
  frame();
  EXPECT_EQ(error_of(typed),
            "the document, dialog or focus changed before the input could be applied; nothing was done");
}

TEST_F(Channel, ExpiredKeyReleasesWhatItPressed) {
  start();
  auto key = submit(handle, "ui.key", Json{{"key", "a"}, {"modifiers", {"ctrl"}}});
  frame();
  auto pressed = frame();
  ASSERT_EQ(pressed.size(), 2u);  // modifiers, key down
  // Frames stall past the deadline.
  clock.now += 5001ms;
  auto released = frame();
  // The owed key release (no modifiers) and the cleared modifiers are fed
  // by the input hook that ran the deadline pass.
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(std::get<window::ModifiersEvent>(released[0]), window::ModifiersEvent{});
  EXPECT_EQ(std::get<window::KeyEvent>(released[1]),
            (window::KeyEvent{window::Key::A, false, false, {}, std::nullopt}));
  EXPECT_EQ(error_of(key),
            "handling the input did not happen within 5 s: the window is not being drawn (it may be hidden, minimized "
            "or covered); bring it to the front and retry");
}

TEST_F(Channel, ExpiredPressResetsThePointerInsteadOfReleasing) {
  start();
  auto drag = submit(handle, "ui.drag", Json{{"from", {1, 1}}, {"to", {50, 50}}, {"steps", 2}});
  frame();
  frame();  // moved
  frame();  // pressed
  clock.now += 6s;
  auto fed = frame();
  EXPECT_TRUE(fed.empty());
  EXPECT_TRUE(context.take_pointer_reset());
  EXPECT_TRUE(error_of(drag).starts_with("handling the input did not happen within 5 s"));
}

TEST(OwedEvents, PressesAndReleasesCancelOut) {
  std::vector<window::Event> owed;
  note_owed(owed, window::KeyEvent{window::Key::B, true});
  note_owed(owed, window::KeyEvent{window::Key::B, true});
  EXPECT_EQ(owed.size(), 1u);
  note_owed(owed, window::KeyEvent{window::Key::B, false});
  EXPECT_TRUE(owed.empty());
  note_owed(owed, window::ModifiersEvent{window::Modifiers{.ctrl = true}});
  note_owed(owed, window::ModifiersEvent{});
  EXPECT_TRUE(owed.empty());
  note_owed(owed, window::PointerButtonEvent{3, 4, window::PointerButton::Secondary, {}, true});
  EXPECT_EQ(std::get<window::PointerButtonEvent>(owed[0]),
            (window::PointerButtonEvent{3, 4, window::PointerButton::Secondary, {}, false}));
  EXPECT_TRUE(entry_expired(Instant() + 1s, Instant() + 6s + 1ns));
  EXPECT_FALSE(entry_expired(Instant() + 1s, Instant() + 6s));
  EXPECT_FALSE(entry_expired(Instant() + 9s, Instant() + 1s));
}

TEST_F(Channel, InputQueueHoldsAtMost512Batches) {
  std::vector<InputBatch> batches(511, InputBatch{window::TextEvent{"x"}});
  EXPECT_TRUE(std::holds_alternative<control::outcome::QueuedInput>(queue_input(shared(), batches, nullptr, clock.now)));
  auto refused = queue_input(shared(), {InputBatch{}, InputBatch{}}, nullptr, clock.now);
  ASSERT_TRUE(std::holds_alternative<control::outcome::Reply>(refused));
  EXPECT_EQ(std::get<std::string>(std::get<control::outcome::Reply>(refused).answer.value),
            "too many synthetic input batches are already queued (limit 512)");
  auto accepted = queue_input(shared(), {InputBatch{}}, nullptr, clock.now);
  ASSERT_TRUE(std::holds_alternative<control::outcome::QueuedInput>(accepted));
  EXPECT_EQ(std::get<control::outcome::QueuedInput>(accepted).ids, std::vector<uint64_t>{2});
  shared().poison();
  auto poisoned = queue_input(shared(), {InputBatch{}}, nullptr, clock.now);
  EXPECT_EQ(std::get<std::string>(std::get<control::outcome::Reply>(poisoned).answer.value), "control state poisoned");
}

// The executor's error texts, one request each.
TEST_F(Channel, ErrorTexts) {
  start();
  tree = window::TreeUpdate{};
  tree->root = 1;
  tree->nodes[1] = window::AccessNode{.role = window::Role::Window, .children = {2, 3, 4, 5}};
  tree->nodes[2] = window::AccessNode{
      .role = window::Role::Button, .label = "Open", .clickable = true, .focusable = true};
  tree->nodes[3] = window::AccessNode{
      .role = window::Role::Button, .label = "OPEN", .clickable = true, .focusable = true};
  tree->nodes[4] = window::AccessNode{
      .role = window::Role::Button, .label = "Save", .disabled = true, .clickable = true};
  tree->nodes[5] = window::AccessNode{.role = window::Role::Label, .label = "Ärger"};
  frame();
  struct Case {
    const char* method;
    Json params;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"UI.STATE", nullptr,
       "unknown method \"UI.STATE\" (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, ui.drag, "
       "ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.screenshot)"},
      {"ui.open", Json::object(), "ui.open: missing string parameter path"},
      {"ui.quit", Json{{"force", true}}, "ui.quit: unknown parameter \"force\""},
      {"ui.quit", Json::array(), "ui.quit: params must be an object"},
      {"ui.focus", Json{{"label", "Open"}, {"zz", 1}, {"aa", 2}}, "ui.focus: unknown parameter \"aa\""},
      {"ui.resize", Json{{"width", 319.9}, {"height", 600}},
       "ui.resize: width must be between 320 and 8192 logical points"},
      {"ui.resize", Json{{"width", 800}, {"height", 8192.5}},
       "ui.resize: height must be between 320 and 8192 logical points"},
      {"ui.resize", Json{{"width", "800"}, {"height", 600}},
       "ui.resize: width must be between 320 and 8192 logical points"},
      {"ui.set", Json{{"key", "language"}}, "ui.set: missing parameter value"},
      {"ui.set", Json{{"value", 1}}, "ui.set: missing string parameter key"},
      {"ui.set", Json{{"key", "language"}, {"value", "xx"}},
       "language must be one of auto, en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, ru, kk, bg, te, hu, uk, it, ar, "
       "ckb, fa, pl, sl, el, tr, lt, id, vi, fi, sq, th, ca, ro, lo, hi, ko, nb"},
      {"ui.set", Json{{"key", "zoom"}, {"value", 150}}, "`zoom` needs an open document"},
      {"ui.set", Json{{"key", "bogus"}, {"value", 1}}, "unknown option bogus"},
      {"ui.screenshot", Json{{"region", {0, 0, 10}}}, "region must be [x0, y0, x1, y1] in points"},
      {"ui.screenshot", Json{{"region", {10, 0, 10, 5}}}, "region must be [x0, y0, x1, y1] in points"},
      {"ui.click", Json{{"x", 1}}, "ui.click: pass id, label, or x and y"},
      {"ui.click", Json{{"id", "-1"}}, "ui.click: id must be a widget id from ui.inspect"},
      {"ui.click", Json{{"id", "1.0"}}, "ui.click: id must be a widget id from ui.inspect"},
      {"ui.click", Json{{"id", " 12"}}, "ui.click: id must be a widget id from ui.inspect"},
      {"ui.click", Json{{"id", 1.0}}, "ui.click: id must be a widget id from ui.inspect"},
      {"ui.click", Json::parse(R"({"id":18446744073709551616})"), "ui.click: id must be a widget id from ui.inspect"},
      {"ui.click", Json{{"id", "+99"}}, "ui.click: no widget with id 99 on screen (run ui.inspect again)"},
      {"ui.click", Json{{"id", 4}}, "ui.click: widget 4 (Save) is disabled"},
      {"ui.click", Json{{"label", "open"}}, "ui.click: 2 widgets are labelled \"open\"; click one by id"},
      {"ui.click", Json{{"label", "Nope\t"}},
       "ui.click: no enabled clickable widget labelled \"Nope\\t\" (try ui.inspect with query)"},
      {"ui.click", Json{{"x", 1e39}, {"y", 1}}, "ui.click: x must be a finite coordinate in points"},
      {"ui.click", Json{{"x", 1}, {"y", 1}, {"button", "LEFT"}},
       "ui.click: unknown button \"LEFT\" (primary, secondary, middle)"},
      {"ui.focus", Json{{"id", 2}, {"label", "Open"}}, "ui.focus: pass exactly one widget id or label"},
      {"ui.focus", Json::object(), "ui.focus: pass exactly one widget id or label"},
      {"ui.focus", Json{{"label", "OPEN"}}, "ui.focus: 2 widgets are labelled \"OPEN\"; use a widget id"},
      {"ui.focus", Json{{"label", "ärger"}}, "ui.focus: no enabled focusable widget labelled \"ärger\""},
      {"ui.focus", Json{{"id", "x"}}, "ui.focus: id must be a widget id from ui.inspect"},
      {"ui.focus", Json{{"id", 9}}, "ui.focus: no widget with id 9 on screen (run ui.inspect again)"},
      {"ui.focus", Json{{"id", 5}}, "ui.focus: widget 5 is disabled or not focusable"},
      {"ui.move", Json{{"x", 1}}, "ui.move: y must be a finite coordinate in points"},
      {"ui.type", Json{{"text", 5}}, "ui.type: missing string parameter text"},
      {"ui.key", Json::object(), "ui.key: missing string parameter key"},
      {"ui.key", Json{{"key", "return"}},
       "ui.key: unknown key \"return\" (use the toolkit's key names, such as A, Enter, Escape, ArrowDown or F5…)"},
      {"ui.key", Json{{"key", "A"}, {"modifiers", {"Shift"}}},
       "ui.key: unknown modifier \"Shift\" (command, shift, alt, ctrl)"},
      {"ui.drag", Json{{"from", {10}}, {"to", {1, 2}}}, "ui.drag: from must be [x, y] in points"},
      {"ui.drag", Json{{"from", {10, 2}}, {"to", {1e39, 2}}},
       "ui.drag: to must be [x, y], finite coordinates in points"},
      {"ui.drag", Json{{"from", {-3e38, 0}}, {"to", {3e38, 0}}},
       "ui.drag: from and to must be a finite distance apart, in points"},
      {"ui.drag", Json{{"from", {1, 2}}, {"to", {3, 4}}, {"modifiers", {1}}},
       "ui.drag: unknown modifier \"\" (command, shift, alt, ctrl)"},
      {"ui.command", Json{{"id", "VIEW.NEXT_TAB"}}, "unknown command \"VIEW.NEXT_TAB\" (see ui.commands)"},
      {"ui.panel", Json{{"panel", "left"}}, "panel must be \"tools\" or \"side\""},
      {"ui.panel", Json{{"panel", "side"}, {"open", 1}}, "open must be a boolean"},
      {"ui.command", Json{{"id", "ui.panel"}, {"panel", "tools"}, {"width", "wide"}}, "width must be a finite number"},
  };
  for (const Case& c : cases) {
    auto receiver = submit(handle, c.method, c.params);
    frame();
    EXPECT_EQ(error_of(receiver), c.error) << c.method << " " << c.params.dump();
  }
  shared().poison();
  auto inspect = submit(handle, "ui.inspect", nullptr);
  auto click = submit(handle, "ui.click", Json{{"id", 2}});
  frame();
  EXPECT_EQ(error_of(inspect), "<result> {\"widgets\":[]}");
  EXPECT_EQ(error_of(click), "control state poisoned");
}

TEST_F(Channel, InspectWalksTheTreeInOrder) {
  start();
  tree = window::TreeUpdate{};
  tree->root = 1;
  tree->focus = 3;
  tree->nodes[1] = window::AccessNode{.role = window::Role::Window, .children = {2, 4}};
  tree->nodes[2] = window::AccessNode{.role = window::Role::TabList, .label = "Tabs", .children = {3}};
  tree->nodes[3] = window::AccessNode{.role = window::Role::Tab,
                                      .label = "ÉTÉ.pdf",
                                      .bounds = window::Rect{1, 2, 3, 4},
                                      .clickable = true,
                                      .focusable = true,
                                      .selected = true};
  tree->nodes[4] = window::AccessNode{.role = window::Role::Status, .label = "Ready"};
  frame();
  auto all = submit(handle, "ui.inspect", Json::object());
  auto query = submit(handle, "ui.inspect", Json{{"query", "été"}, {"role", "TAB"}});
  auto unfocused = submit(handle, "ui.inspect", Json{{"focused", false}, {"limit", 0}});
  frame();
  EXPECT_EQ(error_of(all),
            "<result> {\"count\":3,\"truncated\":false,\"widgets\":[{\"clickable\":false,\"depth\":1,\"enabled\":true,"
            "\"focusable\":false,\"id\":\"2\",\"label\":\"Tabs\",\"role\":\"TabList\"},{\"clickable\":true,\"depth\":2,"
            "\"enabled\":true,\"focusable\":true,\"focused\":true,\"id\":\"3\",\"label\":\"ÉTÉ.pdf\",\"rect\":[1.0,2.0,"
            "3.0,4.0],\"role\":\"Tab\",\"selected\":true},{\"clickable\":false,\"depth\":1,\"enabled\":true,"
            "\"focusable\":false,\"id\":\"4\",\"label\":\"Ready\",\"role\":\"Status\"}]}");
  auto q = std::get<Json>(answer_of(query));
  EXPECT_EQ(q["count"], 1);
  EXPECT_EQ(q["widgets"][0]["id"], "3");
  auto u = std::get<Json>(answer_of(unfocused));
  EXPECT_EQ(u["count"], 2);
  EXPECT_EQ(u["truncated"], true);
  EXPECT_TRUE(u["widgets"].empty());

  auto click = submit(handle, "ui.click", Json{{"label", "été.PDF"}, {"x", 5}});
  frame();
  auto fed = frame();
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_EQ(std::get<window::AccessActionEvent>(fed[0]).target, 3u);
  frame();
  EXPECT_EQ(error_of(click), "<result> {\"clicked\":\"3\",\"label\":\"ÉTÉ.pdf\"}");
}

TEST_F(Channel, StateCommandsAndPanels) {
  start();
  auto state = submit(handle, "ui.state", nullptr);
  auto commands = submit(handle, "ui.commands", nullptr);
  auto next = submit(handle, "ui.command", Json{{"id", "view.next_tab"}});
  auto reset = submit(handle, "ui.dock.reset", Json{{"ignored", 1}});
  auto set = submit(handle, "ui.set", Json{{"key", "language"}, {"value", "EN"}});
  frame();
  const Json s = std::get<Json>(answer_of(state));
  const std::string text = s.dump();
  EXPECT_TRUE(text.starts_with("{\"active\":null,\"close_prompt\":false,\"combine\":{")) << text;
  EXPECT_EQ(s["window"], (Json{{"height", 800.0}, {"pixels_per_point", 1.0}, {"width", 1000.0}}));
  EXPECT_EQ(s["language"], "vi");
  EXPECT_EQ(s["quick_tool"], "select");
  EXPECT_EQ(
      std::get<Json>(answer_of(commands))["commands"].dump(),
      "[{\"enabled\":false,\"id\":\"file.save\",\"label\":\"Save\",\"menu\":\"File\",\"shortcut\":\"Ctrl+S\"},"
      "{\"enabled\":false,\"id\":\"file.save_as\",\"label\":\"Save as\u2026\",\"menu\":\"File\",\"shortcut\":"
      "\"Ctrl+Shift+S\"},{\"enabled\":false,\"id\":\"file.close\",\"label\":\"Close file\",\"menu\":\"File\","
      "\"shortcut\":\"Ctrl+W\"},{\"enabled\":false,\"id\":\"file.close_all\",\"label\":\"Close all\",\"menu\":"
      "\"File\",\"shortcut\":\"Ctrl+Shift+W\"},"
      "{\"enabled\":true,\"id\":\"view.next_tab\",\"label\":\"Next tab\",\"menu\":\"View\",\"shortcut\":\"Ctrl+Tab\"},"
      "{\"enabled\":true,\"id\":\"view.previous_tab\",\"label\":\"Previous tab\",\"menu\":\"View\",\"shortcut\":"
      "\"Ctrl+Shift+Tab\"},{\"enabled\":true,\"id\":\"view.theme\",\"label\":\"Switch light / dark theme\","
      "\"menu\":null,\"shortcut\":null},{\"enabled\":true,\"id\":\"view.theme.system\",\"label\":\"Use system "
      "setting\",\"menu\":null,\"shortcut\":null},{\"enabled\":true,\"id\":\"view.theme.light\",\"label\":"
      "\"Light gray\",\"menu\":null,\"shortcut\":null},{\"enabled\":true,\"id\":\"view.theme.dark\",\"label\":"
      "\"Dark gray\",\"menu\":null,\"shortcut\":null},{\"enabled\":true,\"id\":\"app.preferences\",\"label\":"
      "\"Preferences\u2026\",\"menu\":\"Edit\",\"shortcut\":\"Ctrl+,\"},{\"enabled\":true,\"id\":\"ui.panel\",\"label\":\"Side panel\",\"params\":\"panel: tools "
      "or side; open: boolean; width: number (clamped to the panel's limits)\"}]");
  EXPECT_EQ(error_of(next), "<result> {\"ran\":\"view.next_tab\"}");
  EXPECT_EQ(
      error_of(reset),
      "<result> {\"side_panels\":{\"side_open\":false,\"side_panel\":null,\"side_width\":330.0,\"tools_open\":true,"
      "\"tools_side\":\"right\",\"tools_width\":272.0}}");
  EXPECT_EQ(error_of(set), "<result> {\"set\":\"language\",\"value\":\"EN\"}");
  EXPECT_EQ(app.language, "en");

  auto panel = submit(handle, "ui.command",
                      Json{{"id", "ui.panel"}, {"params", {{"panel", "side"}, {"open", true}, {"width", 9999}}}});
  frame();
  EXPECT_EQ(std::get<Json>(answer_of(panel))["side_panels"]["side_width"], 520.0);
  EXPECT_EQ(app.side_panels.side_panel, "Pages");
}

TEST_F(Channel, ScreenshotsCropAndRefuse) {
  start();
  context.viewport_mut().native_pixels_per_point = 1.5f;
  std::vector<AnswerReceiver> shots;
  shots.push_back(submit(handle, "ui.screenshot", nullptr));
  shots.push_back(submit(handle, "ui.screenshot", Json{{"region", {0, 0, 1000, 800}}}));
  shots.push_back(submit(handle, "ui.screenshot", Json{{"region", {999.9, 0, 1000, 800}}}));
  shots.push_back(submit(handle, "ui.screenshot", Json{{"region", {10, 20, 30, 40}}}));
  auto fifth = submit(handle, "ui.screenshot", nullptr);
  frame();
  EXPECT_EQ(error_of(fifth), "too many screenshots are already pending (limit 4)");
  // The framework delivers one picture per command: 1500 × 1200, one colour,
  // half transparent.
  std::vector<window::ViewportCommand> commands = context.take_commands();
  ASSERT_EQ(commands.size(), 4u);
  for (const auto& command : commands) {
    const auto token = std::get<window::command::Screenshot>(command).user_data;
    window::ScreenshotEvent event{token, 1500, 1200, {}};
    event.pixels.resize(1500 * 1200 * 4);
    for (size_t i = 0; i < event.pixels.size(); i += 4) {
      event.pixels[i] = 128;
      event.pixels[i + 1] = 64;
      event.pixels[i + 2] = 0;
      event.pixels[i + 3] = 128;
    }
    context.deliver_screenshot(event);
  }
  frame();
  const Json whole = std::get<Json>(answer_of(shots[0]));
  EXPECT_EQ(whole["width"], 1500);
  EXPECT_EQ(whole["height"], 1200);
  EXPECT_EQ(whole["pixels_per_point"], 1.5);
  EXPECT_EQ(std::get<Json>(answer_of(shots[1]))["width"], 1500);
  EXPECT_EQ(error_of(shots[2]), "the region is outside the window");
  const Json region = std::get<Json>(answer_of(shots[3]));
  EXPECT_EQ(region["width"], 30);
  EXPECT_EQ(region["height"], 30);
  // Decode and check the straight-alpha pixel.
  const std::string b64 = region["png_base64"];
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> png_bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : b64) {
    if (c == '=') break;
    buffer = (buffer << 6) | static_cast<uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      png_bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png_bytes.data(), png_bytes.size()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)), (std::vector<uint8_t>{255, 128, 0, 128}));

  auto outside = submit(handle, "ui.screenshot", Json{{"region", {0, 0, 1001, 10}}});
  frame();
  EXPECT_EQ(error_of(outside), "the region must lie inside the window");
  EXPECT_TRUE(context.take_commands().empty());
}

TEST_F(Channel, ScreenshotGuardsAgainstChangesAndDeadlines) {
  start();
  auto changed = submit(handle, "ui.screenshot", nullptr);
  process_frame(ui(), context, app);
  app.dialog = "About";  // opens after the request, before the issue step
  issue_screenshots(ui(), context, app);
  EXPECT_EQ(error_of(changed),
            "the document or dialog changed before the screenshot could be issued; it was not saved");
  app.dialog.reset();

  auto resized = submit(handle, "ui.screenshot", nullptr);
  frame();
  auto first = context.take_commands();
  ASSERT_EQ(first.size(), 1u);
  context.viewport_mut().inner_rect = window::Rect{0, 0, 900, 700};
  context.deliver_screenshot({std::get<window::command::Screenshot>(first[0]).user_data, 1000, 800,
                              std::vector<uint8_t>(1000 * 800 * 4, 255)});
  frame();  // the geometry changed once: planned again and issued again
  auto second = context.take_commands();
  ASSERT_EQ(second.size(), 1u);
  context.deliver_screenshot(
      {std::get<window::command::Screenshot>(second[0]).user_data, 900, 700, std::vector<uint8_t>(900 * 700 * 4, 255)});
  frame();
  EXPECT_EQ(std::get<Json>(answer_of(resized))["width"], 900);

  auto stalled = submit(handle, "ui.screenshot", nullptr);
  frame();
  clock.now += 6s;
  frame();
  EXPECT_EQ(error_of(stalled),
            "the screenshot did not happen within 5 s: the window is not being drawn (it may be hidden, minimized or "
            "covered); bring it to the front and retry");
}

TEST(Png, EncodesAndRefuses) {
  auto one = encode_png(1, 1, {1, 2, 3, 4});
  ASSERT_TRUE(one.has_value());
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, one->data(), one->size()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixel(4);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixel.data(), 0, nullptr));
  EXPECT_EQ(pixel, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(encode_png(2, 2, std::vector<uint8_t>(15)).error(), "the clipboard image is empty or malformed");
  EXPECT_EQ(encode_png(2, 2, std::vector<uint8_t>(17)).error(), "the clipboard image is empty or malformed");
  EXPECT_EQ(encode_png(0, 2, {}).error(), "the clipboard image is empty or malformed");
  EXPECT_EQ(encode_png(4294967296ull, 1, {}).error(), "number too large to fit in target type");
  EXPECT_EQ(base64({'a', 'b', 'c', 'd'}), "YWJjZA==");
  auto straight = std::get<std::vector<uint8_t>>(unpremultiply({128, 64, 0, 128, 10, 20, 30, 0, 10, 20, 30, 255}));
  EXPECT_EQ(straight, (std::vector<uint8_t>{255, 128, 0, 128, 10, 20, 30, 0, 10, 20, 30, 255}));
}

TEST(DragBatches, StepsAndModifiers) {
  auto plain = std::get<std::vector<InputBatch>>(
      drag_batches(Json{{"from", {10, "x", 20}}, {"to", {30, 40}}, {"steps", 0}}));
  EXPECT_EQ(plain.size(), 1u + 3u);
  EXPECT_EQ(std::get<window::PointerMovedEvent>(plain[0][0]), (window::PointerMovedEvent{10, 20}));
  for (const Json& steps : {Json(2.5), Json("5"), Json(-1)}) {
    EXPECT_EQ(std::get<std::vector<InputBatch>>(drag_batches(Json{{"from", {0, 0}}, {"to", {1, 1}}, {"steps", steps}}))
                  .size(),
              11u);
  }
  EXPECT_EQ(
      std::get<std::vector<InputBatch>>(drag_batches(Json{{"from", {0, 0}}, {"to", {1, 1}}, {"steps", 1000}})).size(),
      203u);
  auto modified = std::get<std::vector<InputBatch>>(
      drag_batches(Json{{"from", {0, 0}}, {"to", {1, 1}}, {"steps", 1}, {"modifiers", {"cmd"}}}));
  ASSERT_EQ(modified.size(), 5u);
  EXPECT_EQ(std::get<window::ModifiersEvent>(modified[0][0]).modifiers,
            (window::Modifiers{.ctrl = true, .command = true}));
  EXPECT_EQ(modified.back().size(), 1u);

  auto key = std::get<std::vector<InputBatch>>(key_batches(Json{{"key", "a"}, {"modifiers", {"ctrl"}}}));
  ASSERT_EQ(key.size(), 2u);
  EXPECT_EQ(std::get<window::ModifiersEvent>(key[0][0]).modifiers, (window::Modifiers{.ctrl = true}));
  EXPECT_EQ(std::get<window::KeyEvent>(key[0][1]).key, window::Key::A);
  auto bare = std::get<std::vector<InputBatch>>(key_batches(Json{{"key", "Numpad0"}}));
  EXPECT_EQ(bare[0].size(), 1u);
  EXPECT_EQ(bare[1].size(), 1u);
}

}  // namespace

namespace {

TEST(Tokens, FollowWhatTheUserSees) {
  window::Context context;
  App app;
  const uint64_t home = state_token(app);
  app.tabs.push_back(DocumentTab{.id = 7});
  EXPECT_EQ(state_token(app), home);  // a tab that is not active changes nothing
  app.active_tab = 0;
  const uint64_t document = state_token(app);
  EXPECT_NE(document, home);
  app.tabs[0].find_open = true;
  EXPECT_NE(state_token(app), document);
  app.tabs[0].find_open = false;
  app.dialog = "Properties(Security)";
  EXPECT_NE(state_token(app), document);
  app.dialog.reset();
  app.active_tab = 3;  // outside the tab list counts as none
  EXPECT_EQ(state_token(app), home);
  const uint64_t unfocused = input_token(app, context);
  context.widgets().set_focus(42);
  EXPECT_NE(input_token(app, context), unfocused);
}

}  // namespace
