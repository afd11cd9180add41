#pragma once
// The settings text: one compact JSON object of 51 keys, stored under the
// storage key "quillet" (App::settings_to_json writes it, App::load_settings
// reads it back once at start), and the text forms of zoom, page display and
// interface scale that the start options and the automation channel share
// with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app-ui/app.hpp"
#include "app-ui/file_backstage.hpp"
#include "app-ui/side_panels.hpp"
#include "window/storage.hpp"
#include "app-ui/settings_records.hpp"

namespace quillet::ui {

// The storage keys: the settings are written under the first and read from
// the second only while the first holds no value.
inline constexpr std::string_view kSettingsKey = "quillet";
inline constexpr std::string_view kOlderSettingsKey = "pressel";

inline constexpr size_t kSettingsKeyCount = 51;
inline constexpr size_t kMaxRecentFiles = 12;
inline constexpr size_t kMaxLastViews = 100;
inline constexpr size_t kMaxSessionFiles = 64;
inline constexpr size_t kMaxPinnedFolders = 8;

inline constexpr size_t kMaxAuthorLength = 200;  // characters
inline constexpr double kMinFillTextSize = 4;
inline constexpr double kMaxFillTextSize = 300;
inline constexpr float kMinCombineZoom = 0.6f, kMaxCombineZoom = 5.0f;
inline constexpr float kMinOrganizeZoom = 0.5f, kMaxOrganizeZoom = 3.0f;
inline constexpr float kMinInterfaceScale = 0.5f, kMaxInterfaceScale = 3.0f;
inline constexpr float kMinZoomPercent = 8, kMaxZoomPercent = 6400;
// The least width of each Combine column (in table order) and the most of any.
inline constexpr std::array<float, 5> kMinCombineWidths = {120, 110, 60, 80, 100};
inline constexpr float kMaxCombineWidth = 4000;
inline constexpr std::string_view kDefaultDateFormatText = "m/d/yyyy";

// ---- written names (declaration order)
inline constexpr std::array<std::string_view, 11> kSidePanelNames = {
    "Comments", "Bookmarks", "Pages", "Fields", "Layers", "Attachments", "Signatures", "Accessibility",
    "Tags",     "Search",    "Compare"};
inline constexpr std::array<std::string_view, 2> kToolsSideNames = {"left", "right"};
inline constexpr std::array<std::string_view, 3> kThemePreferenceNames = {"System", "Light", "Dark"};
inline constexpr std::array<std::string_view, 3> kScrollSpeedNames = {"slow", "normal", "fast"};
inline constexpr std::array<std::string_view, 3> kAnimationEffectsNames = {"system", "on", "off"};
inline constexpr std::array<std::string_view, 5> kWorkspaceModeNames = {"all", "read", "edit", "convert", "sign"};
inline constexpr std::array<std::string_view, 4> kPageUnitsNames = {"inches", "millimetres", "centimetres", "points"};
inline constexpr std::array<std::string_view, 5> kCombineColumnNames = {"name", "pages", "size", "modified",
                                                                        "warnings"};
inline constexpr std::array<std::string_view, 2> kCombineViewNames = {"grid", "list"};
inline constexpr std::array<std::string_view, 19> kCommentToolIds = {
    "comment.note",    "comment.freetext", "comment.highlight", "comment.underline", "comment.strikeout",
    "comment.squiggly", "comment.ink",     "comment.line",      "comment.arrow",     "comment.square",
    "comment.circle",  "comment.polygon",  "comment.polyline",  "comment.cloud",     "comment.callout",
    "comment.caret",   "comment.replace",  "comment.attach",    "comment.eraser"};
inline constexpr std::array<std::string_view, 12> kActionStepIds = {
    "recognize_text", "reduce_file_size", "remove_hidden_information", "sanitize",
    "flatten_comments", "flatten_fields", "add_watermark",           "add_footer",
    "add_header",     "set_title",        "detect_form_fields",      "run_javascript"};
// The rows of the print paper table.
inline constexpr std::array<std::string_view, 21> kPaperNames = {"US Letter",
                                                                 "US Legal",
                                                                 "Tabloid",
                                                                 "A3",
                                                                 "A4",
                                                                 "A5",
                                                                 "A6",
                                                                 "ARCH A (9 x 12 in)",
                                                                 "ARCH B (12 x 18 in)",
                                                                 "ARCH C (18 x 24 in)",
                                                                 "ARCH D (24 x 36 in)",
                                                                 "ARCH E1 (30 x 42 in)",
                                                                 "ARCH E (36 x 48 in)",
                                                                 "ANSI C (17 x 22 in)",
                                                                 "ANSI D (22 x 34 in)",
                                                                 "ANSI E (34 x 44 in)",
                                                                 "A2",
                                                                 "A1",
                                                                 "A0",
                                                                 "4 x 6 in label (101.6 x 152.4 mm)",
                                                                 "US #10 Envelope (4.125 x 9.5 in)"};

// The settings text kept in the storage: under "quillet", or under
// "pressel" only while "quillet" holds no value.
std::optional<std::string> stored_settings(const window::Storage& storage);

// Whether the step carries a text (watermark, footer, header, title, script).
bool action_step_takes_text(ActionStepId id);

// ---- start values
// The first of USER, USERNAME, LOGNAME that is set, valid UTF-8 and not
// blank, else "Guest".
std::string default_author();
// One style per comment tool.
std::vector<CommentStyle> default_comment_styles();
// The redaction defaults as the settings store them.
std::string default_redact_prefs();

// ---- text forms shared with the start options and the automation channel
// "fit-page", "fit-width" or a rounded percentage ("125%").
std::string zoom_text(float zoom, ZoomKind kind);
// The view setting with the zoom the text names (fit kinds keep the factor),
// or none.
std::optional<ViewSetting> parse_zoom(const ViewSetting& view, std::string_view text);
// "single", "two-page", "continuous" or "two-up".
std::string_view display_text(bool two_page, bool continuous);
// (two pages side by side, continuous scrolling), or none.
std::optional<std::pair<bool, bool>> parse_display(std::string_view text);
// The interface scale of a "ui-scale" text, or the message refusing it.
std::variant<InterfaceScale, std::string> parse_ui_scale(std::string_view text);

// ---- readers of settings values
std::vector<LastView> read_last_views(const nlohmann::json& array);
std::vector<SessionFile> read_session_files(const nlohmann::json& array);
// The certificate texts of `trusted`, kept as read.
std::vector<std::string> read_trusted_certificates(const std::vector<std::string>& texts);
std::optional<ReadingParams> read_reading_params(const nlohmann::json& value);
std::optional<SavedSignature> read_saved_signature(const nlohmann::json& value);
std::optional<SignGraphic> read_sign_graphic(const nlohmann::json& value);
std::optional<DigitalIdEntry> read_digital_id(const nlohmann::json& value);

namespace comments {
// An array of exactly three finite numbers, each clamped to 0–1; else none.
std::optional<Rgb> color_from_value(const nlohmann::json& value);
}  // namespace comments

namespace stamps_ui {
std::vector<CustomStamp> read_custom_stamps(const nlohmann::json& array);
}  // namespace stamps_ui

namespace actions_ui {
std::vector<SavedAction> load_saved_actions(const nlohmann::json& array);
}  // namespace actions_ui

}  // namespace quillet::ui
