#pragma once
// The application object: everything the window shows, driven by the window
// framework once per frame (logic step, interface step), asked to save every
// 30 seconds and at exit, and given each frame's raw input first. Only the
// interface thread touches it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app-ui/commands.hpp"
#include "app-ui/documents.hpp"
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

struct VisiblePage {
  uint64_t page = 0;  // 0-based
  window::Rect rect;  // points, on screen
};

// One open document in the window; its id is its session's.
struct DocumentTab {
  uint64_t id = 0;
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
};

enum class OpenPathResult : uint8_t { Opened, AlreadyOpen, Queued, Failed };

struct SidePanels {
  ToolsSide tools_side = ToolsSide::Right;
  bool tools_open = false;
  float tools_width = 272;
  float side_width = 330;
  std::optional<std::string> side_panel;  // the open side panel
  std::string last_side_panel = "Pages";  // brought back when reopened
};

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

  // ---- documents
  OpenPathResult open_path(const std::string& path, std::optional<std::string> then_command = std::nullopt);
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
  // The logic step's keys, before any widget sees them: runs the command
  // whose shortcut was pressed, taking the press. Nothing while a dialog or
  // a prompt shows, or while a text field has the keyboard.
  void handle_frame_keys(window::Context& context);

  // ---- closing
  // Closes the window unless a tab has unsaved changes, in which case the
  // close confirmation shows. True when closing.
  bool request_close(window::Context& context);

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
  bool password_prompt = false;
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
