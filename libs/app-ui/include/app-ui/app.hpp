#pragma once
// The application object: everything the window shows, driven by the window
// framework once per frame (logic step, interface step), asked to save every
// 30 seconds and at exit, and given each frame's raw input first. Only the
// interface thread touches it.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app-ui/closing.hpp"
#include "app-ui/commands.hpp"
#include "app-ui/documents.hpp"
#include "app-ui/file_dialogs.hpp"
#include "app-ui/opening.hpp"
#include "app-ui/settings_records.hpp"
#include "app-ui/theme.hpp"
#include "window/app.hpp"

namespace quillet::ui {

namespace control {
struct ControlUi;
}

enum class WorkspaceMode : uint8_t { AllTools, Read, Edit, Convert, Sign };
using Theme = EffectiveTheme;
enum class ThemePreference : uint8_t { System, Light, Dark };
enum class ZoomKind : uint8_t { Width, Page, Height, None };
enum class ViewLayout : uint8_t { Single, TwoUp };
enum class ToolsSide : uint8_t { Left, Right };
enum class AnimationEffects : uint8_t { System, On, Off };

// A view's zoom and page display: the default view of new documents, and
// what the zoom and page display texts set. ZoomKind::None is a percentage.
struct ViewSetting {
  float zoom = 1.0f;
  ZoomKind fit = ZoomKind::Width;
  bool two_page = false;
  bool continuous = true;
  bool page_gaps = true;
  friend bool operator==(const ViewSetting&, const ViewSetting&) = default;
};

// The view a new tab starts with (from the settings), or a rebuilt tab
// before the old tab's values are carried over.
struct ViewDefaults {
  float zoom = 1.0f;
  ZoomKind zoom_kind = ZoomKind::Width;
  ViewLayout layout = ViewLayout::Single;
  bool continuous = true;
  bool page_gaps = true;
  bool highlight_fields = true;
};

// Every writer keeps a tab's zoom within these.
inline constexpr float kMinZoom = 0.08f;
inline constexpr float kMaxZoom = 64.0f;
// Navigation keeps at most this many pages to go back to.
inline constexpr size_t kMaxBackHistory = 200;

struct VisiblePage {
  uint64_t page = 0;  // 0-based
  window::Rect rect;  // points, on screen
};

// One open document in the window; its id is its session's.
struct DocumentTab {
  uint64_t id = 0;
  // Takes no pointer or key input this frame (another tab is active, a
  // question is asked, or the window is not focused).
  bool inactive = false;
  uint64_t current_page = 0;
  float zoom = 1.0f;
  ZoomKind fit = ZoomKind::None;
  ViewLayout layout = ViewLayout::Single;
  bool continuous = true;
  bool page_gaps = true;
  bool organize = false;
  float grid_zoom = 1.0f;
  float thumbnail_zoom = 1.0f;
  std::set<uint64_t> selected_pages;
  bool auto_scrolling = false;
  // The page viewport on screen in points; infinite bounds before the first layout.
  window::Rect viewport{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  bool find_open = false;
  std::map<uint64_t, std::string> page_errors;
  std::vector<VisiblePage> pages_on_screen;
  std::optional<std::pair<uint64_t, uint64_t>> selected_comment;
  bool comment_composer_open = false;

  // The texture cache of the page pictures, by page.
  struct PageTexture {
    window::TextureId texture = 0;
    float scale = 1;
  };
  std::map<uint64_t, PageTexture> page_textures;
  std::set<uint64_t> thumbnail_demand;
  // The picture asked of the renderer and not yet received (page, scale).
  std::optional<std::pair<uint64_t, float>> pending_render;

  // The cover-page setting of the two-page display.
  bool cover = false;
  // A view the tab will return to; remembered in its place.
  std::optional<ViewSetting> saved_view;

  // ---- view state the start and control options set
  uint16_t view_rotation = 0;  // 0, 90, 180 or 270
  bool highlight_fields = true;
  bool banner_dismissed = false;
  bool select_all_text = false;
  std::string find_query;
  bool find_focus = false;  // the find field takes the keyboard next frame
  std::vector<uint64_t> page_history;  // pages left by jumps, oldest first
  // The page the thumbnail list last scrolled to; none scrolls it to the current page.
  std::optional<uint64_t> thumbnails_scrolled_to;
  bool comment_card_into_view = false;

  // ---- the tab record (tabs.cpp)
  uint64_t page_count = 0;
  std::vector<float> page_heights;  // displayed height of each page, points
  std::string page_number_text = "1";
  bool page_input_refresh = false;
  bool changed_on_disk = false;
  bool close_requested = false;
  bool view_initialized = false;
  bool pages_reloaded = false;
  // The signed revision the tab shows: signature name, revision number,
  // whether the revision is numbered (else the signed version).
  struct Revision {
    std::string signature;
    uint64_t number = 0;
    bool numbered = true;
  };
  std::optional<Revision> revision;
  // Last view size in points, for zoom computations before a layout.
  std::pair<float, float> last_view_size{800, 600};
  // One-shot requests the document view takes on its next frame.
  struct ScrollRequest {
    uint64_t page = 0;
    float fraction = 0;  // from the page top
  };
  std::optional<ScrollRequest> scroll_request;
  struct ZoomAnchor {
    uint64_t page = 0;
    std::pair<float, float> fraction{0, 0};  // within the page
    std::pair<float, float> offset{0, 0};    // on screen
  };
  std::optional<ZoomAnchor> zoom_anchor;
  // Pages for the forward command (the back history is page_history).
  std::vector<uint64_t> forward_history;
  std::optional<uint64_t> selection_anchor;

  // A new tab for the session with the id: page 0, the default view.
  static DocumentTab create(uint64_t id, std::vector<float> page_heights, const ViewDefaults& defaults);
  // After every change of the document: the new page list, every request
  // and selection kept within it.
  void reload_pages(std::vector<float> heights);
  // Every rendered page is wrong: pictures kept on screen, marked stale.
  void invalidate_pages();
  // Navigation and view changes used by a new tab's first view.
  void go_to_page(uint64_t page);
  void go_to_destination(uint64_t page, const DestinationView& view);
  void set_zoom(float zoom);
  // The zoom with the point at the screen position kept still.
  void set_zoom_at(float zoom, std::pair<float, float> at);
  void set_layout(ViewLayout layout, bool continuous);
  // Asks the view to show the current page again (after a layout change).
  void retarget();
};

enum class OpenPathResult : uint8_t { Opened, AlreadyOpen, Queued, Failed };
// App::open_converted: the bytes were a converted image or text, or not one.
enum class Converted : uint8_t { Done, NotConvertible };

struct SidePanels {
  ToolsSide tools_side = ToolsSide::Right;
  bool tools_open = false;
  float tools_width = 272;
  float side_width = 330;
  std::optional<std::string> side_panel;  // the open side panel
  std::string last_side_panel = "Pages";  // brought back when reopened
};

// A command held back while a tab had an inline edit, run by the next logic step.
struct DeferredCommand {
  std::string id;
  bool had_active_tab = false;
  uint64_t tab_id = 0;
};

// The last window decorations sent: none yet, the program's own title bar, the system's.
enum class DecorationsApplied : uint8_t { NotYet, Own, System };

class App final : public window::App {
 public:
  App();  // every setting at its default, no tabs, no dialog, no status
  ~App() override;

  // ---- the frame driver
  void logic(window::Context& context) override;
  void update(window::Context& context) override;
  void save(window::Storage& storage) override;
  void raw_input_hook(window::Context& context, window::RawInput& raw) override;
  bool prepare_frame(window::Context& context) override;

  // ---- theme
  // Records the preference; with an interface context, decides the theme
  // from it and the system's and installs the look (again, also when the
  // decision did not change). Before the first frame only records whether
  // the preference is Dark.
  void apply_theme(ThemePreference preference);

  // ---- settings (the text stored under "quillet"; app-ui/settings.hpp)
  // Reads the settings text key by key; what doesn't read keeps its value.
  void load_settings(std::string_view text);
  // The compact JSON text of the 51 settings keys.
  std::string settings_to_json() const;
  // The view remembered for an open tab; none without a file.
  std::optional<LastView> tab_last_view(size_t index) const;
  // The open tabs' files (at most 64) and the active one.
  LastSession current_session() const;
  // The path made absolute; an empty path stays empty.
  static std::string absolute_path_text(const std::string& path);

  // ---- status line
  // Translates and shows the text.
  void set_status(std::string_view english);
  // Shows a text that is already translated.
  void set_status_translated(std::string text);
  // Translates the template, then fills its {name} placeholders.
  void set_status_args(std::string_view english, std::initializer_list<std::pair<std::string_view, std::string_view>> args);
  // Puts the text on the clipboard when the frame ends; nothing before the first frame.
  void copy_text(std::string text);
  // Whether the tab's document lets its text and images be copied; a refusal
  // is shown on the status line.
  bool ensure_copy_allowed(uint64_t tab_id);

  // ---- workspace helpers
  // Moves a tab in the strip; the same document stays active.
  void move_tab(size_t from, size_t to);
  // Opens a tool category in the tools pane ("organize" also organises the active tab).
  void open_tool(std::string_view category);
  // Shows the All tools page (switching to the all-tools mode first).
  void show_all_tools();
  // The page gaps of the tabs showing the active document.
  void set_page_gaps(bool gaps);
  // The session of the moment: the open files (at most 64) and the active one.
  LastSession capture_session() const;
  // A new PDF from picked images (name and bytes each); refused until PDFs can be made.
  void create_pdf_from_images(std::vector<std::pair<std::string, std::string>> images, uint8_t page_size,
                              double margin);
  // The window title of the moment: "{title} — Orvane", or "Orvane".
  std::string window_title() const;

  // ---- documents
  OpenPathResult open_path(const std::string& path, std::optional<std::string> then_command = std::nullopt);
  // ---- opening (open queue and worker, password prompt, new tabs; opening.cpp,
  // open_queue.cpp, tabs.cpp)
  // Queues one request for the document-open worker (started with the first);
  // the request id, or the refusal text.
  std::expected<uint64_t, std::string> start_open_worker(DocumentOpenRequest request);
  // Opens bytes on the interface thread (no worker).
  std::expected<void, std::string> open_document_at(std::string name, std::optional<std::string> path,
                                                    SharedBytes bytes, bool activate);
  // Converts an image or a text file into a new PDF tab.
  std::expected<Converted, std::string> open_converted(const std::string& name, const SharedBytes& bytes);
  // Opens bytes as a PDF into a new tab, or raises the password prompt.
  std::expected<void, std::string> open_document_into_tab(std::string name, std::optional<std::string> path,
                                                          SharedBytes bytes, std::optional<Password> password,
                                                          bool activate);
  // Turns a worker's outcome into a tab, the password prompt or a message.
  void apply_open_outcome(PendingOpen pending, OpenOutcome outcome);
  // The logic step's part: collects finished opens (not while a modal
  // question shows) and applies them in the order they were accepted.
  void poll_open_outcomes();
  // A question or dialog holds the frame's results back; a native file
  // dialog counts only where asked.
  bool modal_interaction(bool with_file_dialog) const;
  // Once per run, as soon as the window reports its size: a window restored
  // as a speck gets a usable size.
  void check_window_size(window::Context& context);
  // Marks the tabs that take no input this frame.
  void set_tab_activity(window::Context& context);
  bool window_size_checked = false;
  // Shows the destination in the newest tab.
  void apply_link_destination(const LinkDestination& destination);
  // The answer of the password prompt: a password, or none for Cancel.
  void submit_open_password(std::optional<Password> password);
  // Makes the tab of a freshly opened document with its first view; the id.
  std::expected<uint64_t, std::string> apply_view_settings(const std::string& name, std::optional<std::string> path,
                                                           uint64_t file_length, OpenedDocument session, bool activate);
  // Ties a recovered snapshot to the newest tab.
  void attach_recovered_snapshot(RecoveredSnapshot snapshot);
  // The title of the tab at the index; none past the list or without its session.
  std::optional<std::string> tab_title(size_t index) const;

  // Reopens the last session's files when the settings ask for it.
  void open_initial_files(const std::vector<std::string>& start_files);
  std::optional<std::string> start_create_images(const std::vector<std::string>& paths);
  // The active tab, when its index lies in the tab list.
  DocumentTab* active();
  const DocumentTab* active() const;

  // ---- options and commands
  // Applies one start option or automation setting; an error text on refusal.
  std::optional<std::string> apply_option(std::string_view key, std::string_view value);
  bool command_enabled(const CommandSpec& spec) const;
  void run_command_guarded(std::string_view id);
  // Runs a command of the table by id; any other id is refused in the status line.
  void invoke_command(std::string_view id);
  // The logic step's keys, before any widget sees them: runs the command
  // whose shortcut was pressed, taking the press. Nothing while a dialog or
  // a prompt shows, or while a text field has the keyboard.
  void handle_frame_keys(window::Context& context);

  // ---- closing
  // Closes the window unless a tab has unsaved changes, in which case the
  // close confirmation shows. True when closing.
  bool request_close(window::Context& context);

  // ---- saving, closing tabs and file dialogs (saving.cpp, closing.cpp,
  // file_dialogs.cpp)
  // Whether the tab at the index has unsaved changes; false past the last
  // tab or without a session.
  bool is_tab_modified(size_t index) const;
  // Puts the tab's pending edits into its document; false: stop (the reason
  // is on the status line).
  bool commit_pending_edits(uint64_t id);
  // Commits the active tab's pending action and field editor.
  bool commit_text_edit();
  // Every save but the overwrite confirmation: holds the save back behind
  // "Save over the changed file?" when the target is the document's own file
  // and it changed on disk. True only when saved and the continuation ran.
  bool save_tab_as(uint64_t id, const std::string& target, bool as_new, Continuation continuation = {});
  // The save itself; true only when the file was written and adopted.
  bool save_tab(uint64_t id, const std::string& target, bool as_new);
  // Saves the active tab in place, or asks where (Save As, no path, a mail
  // attachment); the continuation runs after a successful save.
  void save_active(bool as_new, Continuation continuation = {});
  // Opens or queues the save dialog; the handler gets the picked path, none
  // when it was cancelled.
  void start_save_dialog(uint64_t id, const std::optional<std::string>& path, const std::string& name,
                         std::function<void(App&, std::optional<std::string>)> handler);
  // The answers of "Save over the changed file?".
  bool confirm_overwrite();
  void dismiss_overwrite();
  void forget_recovery_snapshot(uint64_t id);

  // Closes the tab at the index without asking; past the last tab nothing.
  void close_tab(size_t index);
  // file.close and a tab's close button; file.close_all.
  void close_file(size_t index);
  void close_all();
  // Carries out the answer to the unsaved-changes question.
  void answer_close_prompt(CloseAnswer answer, window::Context& context);
  // The logic step's parts: the quit shortcut, the window's close request,
  // the question's keys, the attention request at the end of the frame.
  void quit_shortcut(window::Context& context);
  void window_close_request(window::Context& context);
  void close_prompt_keys(window::Context& context);
  void close_prompt_attention(window::Context& context);

  // Runs file.save, file.save_as, file.close and file.close_all; false for
  // any other id.
  bool run_file_command(std::string_view id);
  // What a dialog asked for now depends on: the active tab's document.
  FileDialogScope file_dialog_scope() const;
  // Starts the dialog, or queues it while another is open.
  void request_file_dialog(FileDialogRequest request, FileDialogScope scope, FileDialogHandler handler);
  // Shows the dialog through the picker; the caller has set the open flag.
  void start_file_dialog(FileDialogRequest request, FileDialogScope scope, FileDialogHandler handler);
  // The logic step's parts: deliver the closed dialogs' results, then start
  // the next queued dialog.
  void deliver_file_dialog_results(window::Context& context);
  void open_next_file_dialog();

  // ---- the Preferences dialog's content, laid out every frame it is open
  void show_preferences(window::Context& context, const ThemeColors& colors);

  // ---- workspace state
  Documents documents;
  std::vector<DocumentTab> tabs;
  std::optional<size_t> active_tab;
  WorkspaceMode mode = WorkspaceMode::AllTools;
  WorkspaceMode default_mode = WorkspaceMode::AllTools;
  std::string quick_tool = "select";
  bool comment_tool_pinned = false;
  SidePanels side_panels;
  std::optional<std::string> dialog;  // name with its payload
  bool palette_open = false;
  Theme theme = Theme::Light;
  ThemePreference theme_preference = ThemePreference::System;
  std::string language = "vi";
  AnimationEffects animation_effects = AnimationEffects::System;
  std::optional<std::string> status;
  std::optional<std::pair<std::string, float>> progress;
  // ---- opening state (opening.cpp, open_queue.cpp)
  // The open-password prompt; at most one.
  std::optional<OpenPasswordPrompt> password_prompt;
  // Accepted opens not yet turned into tabs, in the order of acceptance.
  std::vector<PendingOpen> pending_opens;
  // The worker's queue, made with the first request.
  std::optional<OpenQueueHandle> open_queue;
  uint64_t last_open_request = 0;
  // Snapshots offered for recovery.
  std::vector<RecoveredSnapshot> snapshots_to_recover;
  // A document asked for full-screen mode when it opened (its tab id).
  std::optional<uint64_t> full_screen_request;
  bool close_prompt = false;
  bool exiting = false;
  bool reopen_last_session = false;
  // The text of the date "Pattern" field while it is not the stored format.
  std::optional<std::string> date_pattern_typing;

  // ---- settings state (each named by its settings key; start values of a
  // fresh App). The engine keeps the date format, date language and the
  // script switch (Documents).
  std::array<CombineColumn, 5> combine_columns = {CombineColumn::Name, CombineColumn::Pages, CombineColumn::Size,
                                                  CombineColumn::Modified, CombineColumn::Warnings};
  std::optional<std::array<float, 5>> combine_widths;
  CombineView combine_view = CombineView::Grid;
  float combine_zoom = 1.0f;
  float organize_zoom = 1.0f;
  std::vector<RecentFile> recent;  // newest first
  bool restore_last_view = true;
  std::vector<LastView> last_views;  // newest first
  LastSession last_session;          // the one to reopen
  // Captured while the window closes its tabs for exit; written while
  // `closing_clean` (closing with nothing unsaved) is set.
  std::optional<LastSession> exit_session;
  bool closing_clean = false;
  bool reload_changed_files = true;
  bool system_title_bar = false;
  PinnedFolders pinned_folders;
  ScrollSpeed scroll_speed = ScrollSpeed::Normal;
  ViewSetting default_view;
  bool always_default_view = false;
  bool highlight_fields = true;
  PageUnits units = PageUnits::Inches;
  std::optional<ReadingParams> reading_colors;  // none: colours not replaced
  InterfaceScale ui_scale;
  bool flatten_fill_sign = false;
  double fill_text_size = 10;
  std::string author;  // set from the environment by the constructor
  std::vector<CommentStyle> comment_styles;  // one per tool
  std::optional<SavedSignature> signature;
  std::optional<SavedSignature> initials;
  SignGraphic sign_graphic;
  std::vector<DigitalIdEntry> digital_ids;
  // The trusted certificates' PEM texts, kept as read until signatures are
  // verified.
  std::vector<std::string> trusted;
  std::vector<CustomStamp> custom_stamps;
  std::vector<SavedAction> saved_actions;
  bool comments_panel_closed = false;
  bool right_panel_closed = false;
  // The redaction preferences as compact JSON, kept as read until the
  // redaction tool reads them.
  std::string redact_prefs;
  bool hide_empty_highlight_hover = false;
  bool show_secured_notice = true;
  size_t print_paper = 0;  // row of the paper table; past it: none

  // ---- slots the application creator fills before the first frame
  bool metric_units = false;
  std::optional<std::string> saved_window_geometry;
  // The reduce-motion probe: true, false, or unknown.
  std::function<std::optional<bool>()> reduce_motion_probe;
  std::optional<bool> reduce_motion;
  // The desktop's theme (Dark, Light or unknown); none in tests.
  std::function<std::optional<EffectiveTheme>()> system_theme_probe;
  std::function<std::vector<std::string>()> printer_list_source;
  // Takes the paths later launches handed over (and brings the window up).
  std::function<std::vector<std::string>(window::Context&)> take_pending;
  std::unique_ptr<control::ControlUi> control;
  std::optional<std::filesystem::path> recovery_folder;

  // ---- application object: workspace, frame and option state
  uint64_t last_document_id = 0;
  std::optional<std::chrono::steady_clock::time_point> last_snapshot_at;
  bool check_at_start = false;
  // The start mode: given to tabs opened later in place of default_mode.
  std::optional<WorkspaceMode> requested_mode;
  bool tools_expanded = false;
  // The All tools page and what it was opened for: a tab's document, or Home
  // (with or without the Combine files view).
  bool all_tools_shown = false;
  std::optional<uint64_t> all_tools_for;
  bool all_tools_for_combine = false;
  std::optional<std::string> tools_pane_tool;  // the tool category the tools pane shows
  std::optional<std::string> read_mode_side_panel;
  std::string palette_query;
  // The remembered comment tool of each group: notes, text markup, drawing.
  std::array<std::string, 3> comment_tools = {"note", "highlight", "ink"};
  std::optional<std::string> space_saved_tool;
  std::optional<std::string> full_screen_saved_tool;
  bool full_screen = false;
  bool combine_open = false;
  // The ui-scale option's pixels per point; none: the settings' scale.
  std::optional<float> pixels_per_point_override;
  std::optional<float> zoom_applied;
  uint64_t dialog_generation = 0;
  std::optional<std::string> last_seen_dialog;
  // Frame-clock seconds when the status was first painted; 0: not yet.
  double status_shown_at = 0;
  bool backstage_open = false;
  size_t backstage_section = 0;
  // Whether the program has window controls of its own (and so manages the
  // decorations); the title band has none yet.
  bool custom_title_bar = false;
  DecorationsApplied decorations_applied = DecorationsApplied::NotYet;
  std::vector<DeferredCommand> deferred_commands;

  // ---- saving, closing tabs and file dialogs
  // The unsaved-changes question (`close_prompt` mirrors whether one is
  // pending), its focused answer, and the quit and attention flags.
  std::optional<CloseRequest> pending_close;
  uint8_t close_prompt_focus = kCloseFocusSave;
  bool close_request_seen = false;
  bool attention_requested = false;
  bool quit_confirmed = false;
  std::optional<PendingOverwrite> pending_overwrite;
  // Paths of closed tabs that had a file, oldest first.
  std::vector<std::string> recently_closed;
  // The recovery snapshot key of each tab that has one.
  std::map<uint64_t, std::string> recovered_snapshots;
  FileWatch file_watch;
  std::shared_ptr<FileDialogShared> file_dialogs = std::make_shared<FileDialogShared>();
  std::vector<QueuedFileDialog> queued_file_dialogs;  // first in, first out
  // Shows native file dialogs; none in this build.
  FilePicker file_picker;

  // ---- frame state
  // False until the second run of the logic step.
  bool started = false;
  bool fonts_installed = false;
  // The interface context, stored by the first logic step.
  window::Context* interface_context = nullptr;
  // The interface's clock; the steady clock unless a test replaces it.
  std::function<std::chrono::steady_clock::time_point()> clock;

 private:
  void poll_motion();
  void poll_system_theme(bool now_anyway);
  void update_theme(window::Context& context);
  void collect_pictures(window::Context& context);
  void draw_page(window::Context& context, DocumentTab& tab, float left, float top, float right, float bottom);
  void switch_tab(int step);
  // Gives the toolkit the interface scale's zoom factor when it changes.
  void apply_zoom_factor(window::Context& context);
  void run_deferred_commands();
  // Paints the status note and ends its life 3.5 s after its first paint.
  void show_status(window::Context& context, float screen_w, float screen_h);

  std::optional<std::chrono::steady_clock::time_point> last_motion_poll_;
  // The catalog whose characters the font atlas was last given.
  const char* atlas_catalog_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> last_theme_poll_;
  std::optional<EffectiveTheme> system_theme_;
  std::string last_title_;
  float line_speed_ = 0;
  bool window_minimized_ = false;
};

std::string_view mode_name(WorkspaceMode mode);
std::string_view mode_setting(WorkspaceMode mode);

}  // namespace quillet::ui
