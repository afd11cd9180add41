// Saving and closing tabs, the unsaved-changes question and its keys, and
// the file-dialog queue, on an application driven without a window.

#include <imgui.h>
#include <sys/stat.h>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app-ui/app.hpp"
#include "app-ui/settings.hpp"
#include "engine/session.hpp"
#include "testsupport/corpus.hpp"
#include "testsupport/page_trees.hpp"

namespace {

using namespace quillet;
using namespace quillet::ui;
namespace fs = std::filesystem;

// A PDF of one page carrying one Fill & Sign item.
std::string fill_sign_pdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Stamp /Name /QLCheck /Rect [10 10 30 30] /QLFillSign true >>",
  };
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

engine::ProtectionSettings protection(std::string_view password) {
  engine::ProtectionSettings settings;
  settings.open_password = crypt::SecretBytes(crypt::ByteView(password.data(), password.size()));
  return settings;
}

// A toolkit context for the test's lifetime, current while it lives.
struct ImGuiScope {
  ImGuiScope() : context(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 300);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ImGuiScope() { ImGui::DestroyContext(context); }
  ImGuiContext* context;
};

class Closing : public ::testing::Test {
 protected:
  // A file of `pages` pages opened into a new active tab, its read recorded
  // as the open road records it.
  uint64_t open(const std::string& name, size_t pages = 2) {
    const fs::path path = dir / name;
    testsupport::write_file(path, testsupport::flat_page_tree_pdf(pages));
    return open_file(path);
  }
  uint64_t open_file(const fs::path& path) {
    auto id = app.documents.open(path.filename().string(), path.string(), testsupport::read_bytes(path));
    EXPECT_TRUE(id.has_value());
    DocumentTab tab;
    tab.id = *id;
    app.tabs.push_back(tab);
    app.active_tab = app.tabs.size() - 1;
    app.file_watch.note_written(*id, FileStamp::of_path(path.string()));
    return *id;
  }
  // A document known only by its bytes.
  uint64_t open_unsaved(const std::string& name) {
    auto id = app.documents.open(name, std::nullopt, testsupport::flat_page_tree_pdf(1));
    EXPECT_TRUE(id.has_value());
    DocumentTab tab;
    tab.id = *id;
    app.tabs.push_back(tab);
    app.active_tab = app.tabs.size() - 1;
    return *id;
  }
  void dirty(uint64_t id, std::string_view password = "secret") {
    ASSERT_TRUE(app.documents.engine().apply_action(id, engine::Action::ProtectWithPassword{protection(password)}));
  }
  std::vector<uint64_t> tab_ids() const {
    std::vector<uint64_t> out;
    for (const DocumentTab& tab : app.tabs) out.push_back(tab.id);
    return out;
  }
  bool sent_close() const {
    for (const auto& command : context.pending_commands()) {
      if (std::holds_alternative<window::command::Close>(command)) return true;
    }
    return false;
  }

  testsupport::TempDir dir;
  window::Context context;
  App app;
};

// ---- closing one tab

TEST_F(Closing, TheActiveTabMovesToANeighbour) {
  struct Case {
    size_t tabs;
    std::optional<size_t> active;
    size_t closed;
    std::optional<size_t> active_after;  // index into the tabs left
  };
  const Case cases[] = {
      {3, 1, 1, 1},                       // the tab to its right takes over
      {3, 2, 2, 1},                       // the closed tab was last: the new last
      {3, 2, 0, 1},                       // left of the active one: the same tab stays
      {3, 0, 2, 0},                       // right of the active one
      {1, 0, 0, std::nullopt},            // the only tab
      {3, std::nullopt, 1, std::nullopt}, // no active tab before
      {2, 0, 5, 0},                       // past the last tab: nothing
  };
  for (const Case& c : cases) {
    App app;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < c.tabs; ++i) {
      auto id = app.documents.open(fmt::format("{}.pdf", i), std::nullopt, testsupport::flat_page_tree_pdf(1));
      ASSERT_TRUE(id);
      ids.push_back(*id);
      app.tabs.push_back(DocumentTab{*id});
    }
    app.active_tab = c.active;
    const std::optional<uint64_t> kept =
        c.active && *c.active != c.closed ? std::optional(ids[*c.active]) : std::nullopt;
    app.close_tab(c.closed);
    const size_t left = c.closed < c.tabs ? c.tabs - 1 : c.tabs;
    ASSERT_EQ(app.tabs.size(), left);
    EXPECT_EQ(app.documents.list().size(), left) << "its session goes with it";
    EXPECT_EQ(app.active_tab, c.active_after) << c.tabs << " " << c.closed;
    if (kept && c.closed < c.tabs) EXPECT_EQ(app.tabs[*app.active_tab].id, *kept);
  }
}

TEST_F(Closing, RemembersTheViewAndThePathOnce) {
  const uint64_t id = open("a.pdf", 5);
  const std::string path = App::absolute_path_text((dir / "a.pdf").string());
  app.last_views = {LastView{"/elsewhere.pdf", 0, "fit-width", "continuous", false},
                    LastView{path, 1, "fit-page", "single", false}};
  DocumentTab& tab = app.tabs.back();
  tab.current_page = 3;
  tab.zoom = 1.5f;
  tab.fit = ZoomKind::None;
  tab.layout = ViewLayout::TwoUp;
  tab.continuous = false;
  tab.cover = true;
  app.close_tab(0);
  ASSERT_EQ(app.last_views.size(), 2u);
  EXPECT_EQ(app.last_views[0], (LastView{path, 3, "150%", "two-page", true}));
  EXPECT_EQ(app.last_views[1].path, "/elsewhere.pdf");
  EXPECT_EQ(app.recently_closed, std::vector<std::string>{(dir / "a.pdf").string()});
  EXPECT_EQ(app.documents.engine().find(id), nullptr);

  // A full-screen tab records the view it will return to.
  open("b.pdf");
  app.tabs.back().saved_view = ViewSetting{1.0f, ZoomKind::Page, true, true, true};
  app.close_tab(0);
  EXPECT_EQ(app.last_views[0].zoom, "fit-page");
  EXPECT_EQ(app.last_views[0].display, "two-up");
}

TEST_F(Closing, TheListsKeepTheirLimits) {
  for (size_t i = 0; i < kMaxLastViews; ++i) app.last_views.push_back(LastView{fmt::format("/v{}.pdf", i)});
  for (size_t i = 0; i < kMaxRecentlyClosed; ++i) app.recently_closed.push_back(fmt::format("/r{}.pdf", i));
  open("new.pdf");
  app.close_tab(0);
  ASSERT_EQ(app.last_views.size(), kMaxLastViews);
  EXPECT_EQ(app.last_views.front().path, App::absolute_path_text((dir / "new.pdf").string()));
  EXPECT_EQ(app.last_views.back().path, "/v98.pdf");
  ASSERT_EQ(app.recently_closed.size(), kMaxRecentlyClosed);
  EXPECT_EQ(app.recently_closed.front(), "/r1.pdf");
  EXPECT_EQ(app.recently_closed.back(), (dir / "new.pdf").string());

  // Without a file: nothing remembered, the session still dropped.
  app.last_views.clear();
  app.recently_closed.clear();
  const uint64_t id = open_unsaved("Untitled");
  app.recovered_snapshots[id] = "snapshot-key";
  app.close_tab(0);
  EXPECT_TRUE(app.last_views.empty());
  EXPECT_TRUE(app.recently_closed.empty());
  EXPECT_FALSE(app.recovered_snapshots.contains(id));
  EXPECT_TRUE(app.documents.list().empty());
}

// ---- the question and its answers

TEST_F(Closing, QuitAsksAboutEachUnsavedTabInTurn) {
  const uint64_t a = open("a.pdf"), b = open("b.pdf");
  open("clean.pdf");
  dirty(a);
  dirty(b);
  const std::string a_bytes = testsupport::read_bytes(dir / "a.pdf");
  EXPECT_FALSE(app.request_close(context));
  EXPECT_EQ(app.pending_close, CloseRequest::quit());
  EXPECT_TRUE(app.close_prompt);
  app.close_request_seen = true;

  app.answer_close_prompt(CloseAnswer::DontSave, context);
  EXPECT_EQ(tab_ids().size(), 2u);
  EXPECT_EQ(testsupport::read_bytes(dir / "a.pdf"), a_bytes);
  EXPECT_EQ(app.pending_close, CloseRequest::quit()) << "the question comes back for the second";
  EXPECT_FALSE(app.close_request_seen);
  EXPECT_FALSE(sent_close());
  ASSERT_TRUE(app.exit_session);
  EXPECT_EQ(app.exit_session->files.size(), 3u) << "the tabs open when quitting was asked";

  app.answer_close_prompt(CloseAnswer::DontSave, context);
  EXPECT_FALSE(app.pending_close);
  EXPECT_TRUE(app.quit_confirmed);
  EXPECT_TRUE(sent_close());
  EXPECT_EQ(tab_ids().size(), 1u) << "a clean tab needs no question";
  (void)b;
}

TEST_F(Closing, CancelKeepsEverythingAndForgetsTheCapturedSession) {
  dirty(open("a.pdf"));
  app.exit_session = LastSession{};
  app.close_prompt_focus = 0;
  app.request_close(context);
  app.answer_close_prompt(CloseAnswer::Cancel, context);
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(app.close_prompt);
  EXPECT_FALSE(app.exit_session);
  EXPECT_EQ(app.close_prompt_focus, kCloseFocusSave);
  EXPECT_FALSE(sent_close());
  // An answer with nothing pending does nothing.
  app.answer_close_prompt(CloseAnswer::DontSave, context);
  EXPECT_EQ(app.tabs.size(), 1u);
}

TEST_F(Closing, CloseAllClosesTheCleanTabsAndAsksAboutTheRest) {
  open("a.pdf");
  const uint64_t middle = open("b.pdf");
  open("c.pdf");
  dirty(middle);
  app.run_command_guarded("file.close_all");
  EXPECT_EQ(tab_ids(), std::vector<uint64_t>{middle});
  EXPECT_EQ(app.pending_close, CloseRequest::close_all());
  app.answer_close_prompt(CloseAnswer::DontSave, context);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(sent_close()) << "closing all tabs keeps the window";

  // file.close: a clean tab closes at once, an unsaved one is asked about.
  const uint64_t clean = open("d.pdf");
  app.run_command_guarded("file.close");
  EXPECT_EQ(app.documents.engine().find(clean), nullptr);
  const uint64_t unsaved = open("e.pdf");
  dirty(unsaved);
  app.run_command_guarded("file.close");
  EXPECT_EQ(app.pending_close, CloseRequest::close_tab(unsaved));
  // The tab was closed some other way before the answer: dropped silently.
  app.close_tab(0);
  app.answer_close_prompt(CloseAnswer::Save, context);
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(app.status);
}

TEST_F(Closing, SavingANeverSavedDocumentAsksWhere) {
  const uint64_t id = open_unsaved("Untitled");
  dirty(id);
  // No picker in this build: the question is dropped, the tab stays.
  app.run_command_guarded("file.close");
  app.answer_close_prompt(CloseAnswer::Save, context);
  EXPECT_EQ(app.status, std::string(kNoPickerMessage));
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(app.file_dialogs->open);

  // A picker the user cancels: nothing more is asked.
  std::vector<FileDialogRequest> asked;
  app.file_picker = [&](const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) {
    asked.push_back(request);
    done({});
    return true;
  };
  app.status.reset();
  app.request_close(context);
  app.answer_close_prompt(CloseAnswer::Save, context);
  app.deliver_file_dialog_results(context);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, FileDialogRequest::Kind::SaveFile);
  EXPECT_EQ(asked[0].file_name, "Untitled.pdf");
  EXPECT_EQ(asked[0].filters, (std::vector<FileDialogFilter>{{"PDF", {"pdf"}}}));
  EXPECT_FALSE(asked[0].folder);
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_FALSE(app.pending_close);
  EXPECT_FALSE(app.status);
  EXPECT_FALSE(app.quit_confirmed);
}

// ---- the keys of the question, the quit shortcut and attention

struct KeyPress {
  window::Key key;
  bool ctrl = false, shift = false, alt = false;
};

class CloseKeys : public Closing {
 protected:
  // One frame of the toolkit with these keys pressed, then the question's keys.
  void press(std::initializer_list<KeyPress> keys) {
    ImGuiIO& io = ImGui::GetIO();
    for (const KeyPress& k : keys) {
      io.KeysDown[static_cast<int>(k.key)] = true;
      io.KeyCtrl = k.ctrl;
      io.KeyShift = k.shift;
      io.KeyAlt = k.alt;
    }
    ImGui::NewFrame();
    app.quit_shortcut(context);
    app.close_prompt_keys(context);
    ImGui::EndFrame();
    for (bool& down : io.KeysDown) down = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    ImGui::NewFrame();
    ImGui::EndFrame();
  }
  ImGuiScope imgui;
};

TEST_F(CloseKeys, KeysAnswerAndMoveTheFocus) {
  enum class Outcome { Save, DontSave, Cancel, Waiting };
  struct Case {
    const char* name;
    std::vector<std::vector<KeyPress>> frames;
    uint8_t focus_at_start;
    Outcome outcome;
    uint8_t focus_after;  // while waiting
  };
  using K = window::Key;
  const Case cases[] = {
      {"Enter on Save", {{{K::Enter}}}, 2, Outcome::Save, 2},
      {"Right, then Enter", {{{K::ArrowRight}}, {{K::Enter}}}, 2, Outcome::DontSave, 2},
      {"Space on Cancel", {{{K::Space}}}, 1, Outcome::Cancel, 2},
      {"Escape", {{{K::Escape}}}, 0, Outcome::Cancel, 2},
      {"Ctrl+D", {{{K::D, true}}}, 2, Outcome::DontSave, 2},
      {"Alt+D", {{{K::D, false, false, true}}}, 2, Outcome::DontSave, 2},
      {"Alt+N", {{{K::N, false, false, true}}}, 2, Outcome::DontSave, 2},
      {"plain D", {{{K::D}}}, 2, Outcome::Waiting, 2},
      {"Left on the leftmost", {{{K::ArrowLeft}}}, 2, Outcome::Waiting, 2},
      {"Up from Don't save", {{{K::ArrowUp}}}, 0, Outcome::Waiting, 2},
      {"Right on the rightmost", {{{K::ArrowRight}}}, 1, Outcome::Waiting, 1},
      {"Down from Save", {{{K::ArrowDown}}}, 2, Outcome::Waiting, 0},
      {"Tab", {{{K::Tab}}}, 2, Outcome::Waiting, 0},
      {"Tab from Cancel", {{{K::Tab}}}, 1, Outcome::Waiting, 2},
      {"Shift+Tab", {{{K::Tab, false, true}}}, 2, Outcome::Waiting, 1},
      {"Shift+Tab from Don't save", {{{K::Tab, false, true}}}, 0, Outcome::Waiting, 2},
      {"Tab, then Left in one frame", {{{K::Tab}, {K::ArrowLeft}}}, 0, Outcome::Waiting, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (!app.tabs.empty()) app.close_tab(0);
    app.status.reset();
    // Without a file, Save shows the picker's refusal.
    dirty(open_unsaved("Untitled"));
    app.run_command_guarded("file.close");
    ASSERT_TRUE(app.pending_close);
    app.close_prompt_focus = c.focus_at_start;
    for (const auto& frame : c.frames) {
      ImGuiIO& io = ImGui::GetIO();
      for (const KeyPress& k : frame) io.KeysDown[static_cast<int>(k.key)] = true;
      io.KeyCtrl = frame.front().ctrl;
      io.KeyShift = frame.front().shift;
      io.KeyAlt = frame.front().alt;
      ImGui::NewFrame();
      app.close_prompt_keys(context);
      // The key taken by the question reaches no widget.
      for (const KeyPress& k : frame) {
        if (c.outcome != Outcome::Waiting) EXPECT_FALSE(ImGui::IsKeyPressed(static_cast<int>(k.key), false));
      }
      ImGui::EndFrame();
      for (bool& down : io.KeysDown) down = false;
      io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
      ImGui::NewFrame();
      ImGui::EndFrame();
    }
    switch (c.outcome) {
      case Outcome::Save:
        EXPECT_EQ(app.status, std::string(kNoPickerMessage));
        EXPECT_EQ(app.tabs.size(), 1u);
        break;
      case Outcome::DontSave:
        EXPECT_TRUE(app.tabs.empty());
        break;
      case Outcome::Cancel:
        EXPECT_EQ(app.tabs.size(), 1u);
        EXPECT_FALSE(app.status);
        break;
      case Outcome::Waiting:
        EXPECT_TRUE(app.pending_close);
        break;
    }
    if (c.outcome != Outcome::Waiting) EXPECT_FALSE(app.pending_close);
    EXPECT_EQ(app.close_prompt_focus, c.focus_after);
  }
}

TEST_F(CloseKeys, CtrlQClosesCleanTabsAndAsksAboutUnsavedOnes) {
  open("a.pdf");
  open("b.pdf");
  press({{window::Key::Q, false, true}});
  press({{window::Key::Q, true, false, true}});
  press({{window::Key::Q, true, true}});
  EXPECT_FALSE(sent_close()) << "Ctrl+Shift+Q and Ctrl+Alt+Q do nothing here";
  press({{window::Key::Q, true}});
  EXPECT_TRUE(sent_close());
  EXPECT_TRUE(app.quit_confirmed);
  EXPECT_FALSE(app.pending_close);

  App other;
  auto id = other.documents.open("x.pdf", std::nullopt, testsupport::flat_page_tree_pdf(1));
  other.tabs.push_back(DocumentTab{*id});
  ASSERT_TRUE(other.documents.engine().apply_action(*id, engine::Action::ProtectWithPassword{protection("pw")}));
  window::Context other_context;
  ImGui::GetIO().KeysDown[static_cast<int>(window::Key::Q)] = true;
  ImGui::GetIO().KeyCtrl = true;
  ImGui::NewFrame();
  other.quit_shortcut(other_context);
  ImGui::EndFrame();
  EXPECT_EQ(other.pending_close, CloseRequest::quit());
  EXPECT_TRUE(other_context.pending_commands().empty());
}

TEST_F(Closing, TheWindowsCloseButtonIsCancelledWhileWorkIsUnsaved) {
  const uint64_t background = open("a.pdf");
  open("b.pdf");
  dirty(background);
  context.viewport_mut().close_requested = true;
  app.window_close_request(context);
  ASSERT_EQ(context.pending_commands().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<window::command::CancelClose>(context.pending_commands()[0]));
  EXPECT_EQ(app.pending_close, CloseRequest::quit());

  // Once quitting was confirmed the close goes through.
  context.take_commands();
  app.quit_confirmed = true;
  app.window_close_request(context);
  EXPECT_TRUE(context.pending_commands().empty());
}

TEST_F(Closing, AttentionOncePerAppearanceWhileInTheBackground) {
  auto attention = [&] {
    std::vector<bool> out;
    for (const auto& command : context.take_commands()) {
      if (const auto* a = std::get_if<window::command::UserAttention>(&command)) out.push_back(a->request);
    }
    return out;
  };
  dirty(open("a.pdf"));
  context.viewport_mut().focused = false;
  app.close_prompt_attention(context);
  EXPECT_EQ(attention(), std::vector<bool>{});
  app.request_close(context);
  app.close_prompt_attention(context);
  EXPECT_EQ(attention(), std::vector<bool>{true});
  app.close_prompt_attention(context);
  EXPECT_EQ(attention(), std::vector<bool>{});
  context.viewport_mut().focused = true;
  app.close_prompt_attention(context);
  EXPECT_EQ(attention(), std::vector<bool>{false});
  EXPECT_FALSE(app.attention_requested);
  // An unknown focus counts as focused.
  app.answer_close_prompt(CloseAnswer::Cancel, context);
  app.close_prompt_attention(context);
  context.viewport_mut().focused.reset();
  app.request_close(context);
  app.close_prompt_attention(context);
  EXPECT_EQ(attention(), std::vector<bool>{});
  EXPECT_TRUE(app.close_request_seen);
}

// ---- the file-dialog queue

class FileDialogs : public Closing {
 protected:
  FileDialogs() {
    app.file_picker = [this](const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) {
      shown.push_back(request);
      answers.push_back(std::move(done));
      return true;
    };
  }
  FileDialogRequest named(std::string title) {
    FileDialogRequest request;
    request.title = std::move(title);
    return request;
  }
  FileDialogHandler record(std::string name) {
    return [this, name](App&, std::vector<std::string> paths) { handled.push_back(name + ":" + paths.front()); };
  }
  // One logic step's dialog part.
  void step() {
    app.deliver_file_dialog_results(context);
    app.open_next_file_dialog();
  }

  std::vector<FileDialogRequest> shown;
  std::vector<std::function<void(std::vector<std::string>)>> answers;
  std::vector<std::string> handled;
};

TEST_F(FileDialogs, OneAtATimeInRequestOrder) {
  for (const char* name : {"first", "second", "third", "fourth"})
    app.request_file_dialog(named(name), FileDialogScope::Anywhere(), record(name));
  EXPECT_EQ(app.status, std::string(kDialogQueuedMessage));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(app.queued_file_dialogs.size(), 3u);
  step();
  EXPECT_EQ(shown.size(), 1u) << "nothing opens while a dialog is open";
  for (size_t i = 0; i < 3; ++i) {
    answers[i]({fmt::format("/p{}", i)});
    step();  // delivers the result and opens the next one in the same frame
    ASSERT_EQ(shown.size(), i + 2);
    EXPECT_TRUE(app.file_dialogs->open);
  }
  EXPECT_EQ(shown[1].title, "second");
  EXPECT_EQ(shown[3].title, "fourth");
  answers[3]({});
  step();
  EXPECT_FALSE(app.file_dialogs->open);
  EXPECT_EQ(handled, (std::vector<std::string>{"first:/p0", "second:/p1", "third:/p2"}));
}

TEST_F(FileDialogs, ResultsOnlyForTheDocumentAsItWas) {
  const uint64_t a = open("a.pdf"), b = open("b.pdf");
  app.active_tab = 0;
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::vector<std::string> paths;
    bool handled;
    std::optional<std::string_view> status;
  };
  const Case cases[] = {
      {"unchanged", [] {}, {"/x"}, true, std::nullopt},
      {"another tab became active", [&] { app.active_tab = 1; }, {"/x"}, false, kDocumentChangedMessage},
      {"no tab is active", [&] { app.active_tab.reset(); }, {"/x"}, false, kDocumentChangedMessage},
      {"the document was edited", [&] { dirty(a, "one"); }, {"/x"}, false, kDocumentChangedMessage},
      {"cancelled after an edit", [&] { dirty(a, "two"); }, {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.active_tab = 0;
    app.status.reset();
    handled.clear();
    app.request_file_dialog(named(c.name), app.file_dialog_scope(), record("h"));
    c.meanwhile();
    answers.back()(c.paths);
    step();
    EXPECT_EQ(handled.size(), c.handled ? 1u : 0u);
    EXPECT_EQ(app.status, c.status ? std::optional<std::string>(*c.status) : std::nullopt);
    EXPECT_FALSE(app.file_dialogs->open);
  }
  // Asked with no tab active: applies to whatever is active when it arrives.
  app.active_tab.reset();
  handled.clear();
  app.request_file_dialog(named("anywhere"), app.file_dialog_scope(), record("h"));
  app.active_tab = 1;
  answers.back()({"/y"});
  step();
  EXPECT_EQ(handled, std::vector<std::string>{"h:/y"});
  (void)b;
}

TEST_F(FileDialogs, AFailingHandlerIsReportedAndTheOthersRun) {
  app.request_file_dialog(named("text"), FileDialogScope::Anywhere(),
                          [](App&, std::vector<std::string>) { throw std::runtime_error("broken handler"); });
  answers.back()({"/a"});
  step();
  EXPECT_EQ(app.status, "That didn't work: an internal error stopped it (broken handler).");
  app.request_file_dialog(named("no text"), FileDialogScope::Anywhere(), [](App&, std::vector<std::string>) { throw 7; });
  app.request_file_dialog(named("after"), FileDialogScope::Anywhere(), record("after"));
  answers.back()({"/b"});
  step();
  EXPECT_EQ(app.status, "That didn't work: an internal error stopped it (unknown error).");
  answers.back()({"/c"});
  step();
  EXPECT_EQ(handled, std::vector<std::string>{"after:/c"});

  // No picker: the flag is cleared and the refusal shown.
  app.file_picker = nullptr;
  app.request_file_dialog(named("none"), FileDialogScope::Anywhere(), record("none"));
  EXPECT_FALSE(app.file_dialogs->open);
  EXPECT_EQ(app.status, std::string(kNoPickerMessage));
}

TEST_F(FileDialogs, SaveDialogsStartBesideTheDocument) {
  struct Case {
    std::string name;
    std::optional<std::string> path;
    std::string default_name;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"Report.PDF", "/docs/Report.PDF", "Report.PDF", "/docs"},
      {"notes", "/docs/notes", "notes.pdf", "/docs"},
      {"pdf", std::nullopt, "pdf.pdf", std::nullopt},
      {"a.pdf", "/Users/A/AppData/Local/Microsoft/Windows/INetCache/Content.Outlook/X1Y2/a.pdf", "a.pdf", std::nullopt},
  };
  for (const Case& c : cases) {
    app.start_save_dialog(1, c.path, c.name, {});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().file_name, c.default_name);
    EXPECT_EQ(shown.back().folder, c.folder) << c.name;
    answers.back()({});
    step();
  }
  // Saving while another dialog is open queues the save dialog.
  app.request_file_dialog(named("open"), FileDialogScope::Anywhere(), record("open"));
  const uint64_t id = open_unsaved("Untitled");
  app.run_command_guarded("file.save");
  EXPECT_EQ(app.status, std::string(kDialogQueuedMessage));
  ASSERT_EQ(app.queued_file_dialogs.size(), 1u);
  EXPECT_EQ(app.queued_file_dialogs[0].scope, app.file_dialog_scope());
  (void)id;
}

TEST(MailFolders, AttachmentFoldersOfMailPrograms) {
  const std::pair<const char*, bool> cases[] = {
      {R"(C:\Users\A\AppData\Local\Microsoft\Windows\INetCache\Content.Outlook\X1Y2Z3\doc.pdf)", true},
      {R"(C:\Users\A\AppData\Local\Microsoft\Windows\INetCache\Content.Outlook\doc.pdf)", false},
      {R"(C:\Users\A\AppData\Local\Microsoft\Windows\INetCache\Content.Outlook\X\Y\doc.pdf)", false},
      {"c:/users/a/appdata/local/microsoft/windows/inetcache/content.outlook/x/doc.pdf", true},
      {R"(C:\Users\A\Temporary Internet Files\Content.Outlook\AB\doc.pdf)", true},
      {R"(C:\Users\A\AppData\Local\Packages\Microsoft.OutlookForWindows_8wekyb\a\b\c\doc.pdf)", true},
      {"/Users/a/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/X/doc.pdf", true},
      {"/home/a/Documents/doc.pdf", false},
      {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(files::is_mail_temp_folder(path), expected) << path;
  EXPECT_EQ(files::dialog_in_document_folder({}, std::string("doc.pdf")).folder, std::nullopt);
  EXPECT_EQ(files::display_name("/a/b/\xffname.pdf"), "\xEF\xBF\xBDname.pdf");
  EXPECT_EQ(files::display_name("/"), "/");
}

// ---- the bookkeeping of own reads and writes

TEST_F(Closing, OwnWritesAreCountedAndChangesSeen) {
  const uint64_t id = open("a.pdf");
  EXPECT_EQ(app.file_watch.generations[id], 1u);
  EXPECT_EQ(app.file_watch.note_written(id, std::nullopt), 2u);
  EXPECT_EQ(app.file_watch.note_written(99, std::nullopt), 1u);
  EXPECT_FALSE(app.file_watch.changed_since_recorded(id, (dir / "a.pdf").string()));
  EXPECT_FALSE(app.file_watch.changed_since_recorded(99, (dir / "a.pdf").string())) << "nothing recorded";
  testsupport::write_file(dir / "a.pdf", testsupport::flat_page_tree_pdf(3));
  EXPECT_TRUE(app.file_watch.changed_since_recorded(id, (dir / "a.pdf").string()));
  EXPECT_FALSE(app.file_watch.changed_since_recorded(id, (dir / "gone.pdf").string())) << "no current stamp";
}

// ---- saving

TEST_F(Closing, SaveWritesVerifiedBytesAndAdoptsThem) {
  // The mode changes the file's stamp: set before it is read.
  testsupport::write_file(dir / "a.pdf", testsupport::flat_page_tree_pdf(2));
  ::chmod((dir / "a.pdf").c_str(), 0600);
  const uint64_t id = open_file(dir / "a.pdf");
  dirty(id, "pw");
  app.run_command_guarded("file.save");
  EXPECT_EQ(app.status, "Saved a.pdf");
  const std::string written = testsupport::read_bytes(dir / "a.pdf");
  EXPECT_EQ(written, *app.documents.engine().find(id)->current_bytes());
  EXPECT_FALSE(app.is_tab_modified(0));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The program's own write is not a change on disk.
  EXPECT_FALSE(app.file_watch.changed_since_recorded(id, (dir / "a.pdf").string()));
  EXPECT_EQ(app.file_watch.generations[id], 2u);

  // Save As to a new path: the session takes the new file and name.
  dirty(id, "again");
  ASSERT_TRUE(app.save_tab_as(id, (dir / "copy.pdf").string(), true, {}));
  EXPECT_EQ(app.status, "Saved copy.pdf");
  EXPECT_EQ(app.documents.engine().find(id)->source_path(), (dir / "copy.pdf").string());
  EXPECT_EQ(testsupport::read_bytes(dir / "a.pdf"), written);
}

TEST_F(Closing, SavingOverAFileChangedOnDiskAsksFirst) {
  const uint64_t id = open("a.pdf");
  dirty(id);
  const std::string theirs = testsupport::flat_page_tree_pdf(4);
  testsupport::write_file(dir / "a.pdf", theirs);
  int continued = 0;
  EXPECT_FALSE(app.save_tab_as(id, (dir / "a.pdf").string(), false, [&](App&) { ++continued; }));
  EXPECT_EQ(app.dialog, std::string(kOverwriteChangedDialog));
  ASSERT_TRUE(app.pending_overwrite);
  app.dismiss_overwrite();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(testsupport::read_bytes(dir / "a.pdf"), theirs);
  EXPECT_EQ(continued, 0);

  app.run_command_guarded("file.save");
  EXPECT_EQ(app.dialog, std::string(kOverwriteChangedDialog));
  EXPECT_TRUE(app.confirm_overwrite());
  EXPECT_FALSE(app.dialog);
  EXPECT_NE(testsupport::read_bytes(dir / "a.pdf"), theirs);
  EXPECT_FALSE(app.is_tab_modified(0));
}

// The open road itself records its read: a save asks first only once the
// file changed on disk after it.
TEST_F(Closing, TheOpenRoadRecordsItsRead) {
  const fs::path path = dir / "r.pdf";
  testsupport::write_file(path, testsupport::flat_page_tree_pdf(2));
  ASSERT_EQ(app.open_path(path.string()), OpenPathResult::Opened);
  const uint64_t id = app.tabs.back().id;
  dirty(id);
  app.run_command_guarded("file.save");
  EXPECT_FALSE(app.dialog);
  EXPECT_FALSE(app.is_tab_modified(0));

  dirty(id, "other");
  const std::string theirs = testsupport::flat_page_tree_pdf(4);
  testsupport::write_file(path, theirs);
  app.run_command_guarded("file.save");
  EXPECT_EQ(app.dialog, std::string(kOverwriteChangedDialog));
  app.dismiss_overwrite();
  EXPECT_EQ(testsupport::read_bytes(path), theirs);
}

TEST_F(Closing, WhatStopsASave) {
  const std::string path = (dir / "a.pdf").string();
  testsupport::write_file(path, testsupport::flat_page_tree_pdf(2));
  ::chmod(path.c_str(), 0444);
  const uint64_t id = open_file(path);
  dirty(id);
  const std::string before = testsupport::read_bytes(path);
  app.run_command_guarded("file.save");
  EXPECT_EQ(app.status, fmt::format("Couldn't save {}: the file is read-only; save a copy with Save As", path));
  EXPECT_TRUE(app.is_tab_modified(0));
  EXPECT_EQ(testsupport::read_bytes(path), before);
  ::chmod(path.c_str(), 0644);
  app.file_watch.note_written(id, FileStamp::of_path(path));

  EXPECT_FALSE(app.save_tab(12345, path, false));
  EXPECT_EQ(app.status, "The document was closed before it could be saved.");

  // Flattening Fill & Sign items: skipped without any, refused with some.
  app.flatten_fill_sign = true;
  EXPECT_TRUE(app.save_tab(id, path, false));
  testsupport::write_file(dir / "signed.pdf", fill_sign_pdf());
  const uint64_t filled = open_file(dir / "signed.pdf");
  dirty(filled);
  const std::string filled_before = testsupport::read_bytes(dir / "signed.pdf");
  EXPECT_FALSE(app.save_tab(filled, (dir / "signed.pdf").string(), false));
  ASSERT_TRUE(app.status);
  EXPECT_EQ(*app.status, "Flatten Fill & Sign is not available yet") << "the engine's own text";
  EXPECT_EQ(testsupport::read_bytes(dir / "signed.pdf"), filled_before);
}

}  // namespace
