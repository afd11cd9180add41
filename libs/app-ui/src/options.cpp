// The start and control options: one table of keys shared by the command
// line and the automation channel's ui.set. Every refusal is a short English
// text, never translated, and changes nothing.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/core.h>

#include "annot/stamps.hpp"
#include "app-ui/app.hpp"
#include "app-ui/i18n.hpp"
#include "app-ui/settings.hpp"
#include "app-ui/workspace.hpp"
#include "engine/interface_queries.hpp"
#include "settings_json.hpp"

namespace quillet::ui {
namespace {

using settings_detail::equal_ascii_nocase;
using settings_detail::trim;
using Refusal = std::optional<std::string>;

// Options that act on the active tab.
constexpr std::array<std::string_view, 16> kTabOptions = {
    "page",   "zoom",   "find",   "layout",   "continuous", "cover",     "page-gaps",      "rotate",
    "fields", "notice", "select", "comment",  "organize",   "grid-zoom", "thumbnail-zoom", "layer"};

constexpr std::array<std::string_view, 31> kOtherOptions = {
    "home",          "mode",
    "tool",          "tools",
    "left",          "tools-side",
    "panel",         "dialog",
    "palette",       "quick",
    "theme",         "ui-scale",
    "language",      "default-mode",
    "default-zoom",  "default-layout",
    "default-continuous", "default-page-gaps",
    "always-default-view", "combine-view",
    "combine-zoom",  "date-format",
    "date-language", "author",
    "scroll_speed",  "animation_effects",
    "secured-notice", "system-title-bar",
    "flatten-fill-sign", "comment-tool-pinned",
    "hide-empty-highlight-hover"};

// A page selection of at most this many bytes, naming at most this many pages.
constexpr size_t kMaxSelectionText = 16384;
constexpr uint64_t kSelectionPageBudget = 1'000'000;
// The zoom a tab keeps to.
constexpr float kMinTabZoom = 0.08f, kMaxTabZoom = 64.0f;

// Dialog names of the dialog option, each with the dialog it opens.
struct DialogRow {
  std::string_view name;
  std::string_view dialog;
};
constexpr std::array<DialogRow, 30> kDialogs = {{
    {"word-count", "WordCount"},
    {"properties", "Properties:Description"},
    {"security", "Properties:Security"},
    {"fonts", "Properties:Fonts"},
    {"custom", "Properties:Custom"},
    {"advanced", "Properties:Advanced"},
    {"space-audit", "Properties:SpaceAudit"},
    {"shortcuts", "Shortcuts"},
    {"split", "Split"},
    {"number-pages", "NumberPages"},
    {"protect", "Protect"},
    {"page-boxes", "PageBoxes"},
    {"header-footer", "Marks:HeaderFooter"},
    {"watermark", "Marks:Watermark"},
    {"background", "Marks:Background"},
    {"export-image", "Export:Image"},
    {"export-text", "Export:Text"},
    {"export-all-images", "Export:AllImages"},
    {"signature", "Signature"},
    {"sign", "Sign"},
    {"certify", "Sign:Certify"},
    {"optimize", "Optimize"},
    {"accessibility-options", "AccessibilityOptions"},
    {"recognize-text", "RecognizeText"},
    {"js-console", "JsConsole"},
    {"document-js", "DocumentJs"},
    {"preferences", "Preferences"},
    {"compare-files", "CompareFiles"},
    {"action-wizard", "ActionWizard"},
    {"pdfa", "PdfA"},
}};

constexpr std::array<std::string_view, 4> kMeasureKinds = {"distance", "perimeter", "area", "calibrate"};
constexpr std::array<std::string_view, 8> kFillSignTools = {"text", "check", "cross", "dot",
                                                            "line", "date", "signature", "initials"};
constexpr std::array<std::string_view, 10> kFormTools = {"text",  "text_table", "checkbox", "radio", "combo",
                                                         "list",  "button",     "image",    "date",  "signature"};
// Pointer tools taken by their own name.
constexpr std::array<std::string_view, 12> kPlainTools = {"select",   "hand",      "crop",         "enhance-camera",
                                                          "redact",   "add-text",  "edit-text",    "link",
                                                          "sign",     "certify",   "marquee-zoom", "snapshot"};
// The comment tools of each remembered group: notes, text markup, drawing.
constexpr std::array<std::string_view, 4> kNoteTools = {"note", "freetext", "callout", "attach"};
constexpr std::array<std::string_view, 6> kMarkupTools = {"highlight", "underline", "strikeout",
                                                          "squiggly",  "caret",     "replace"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view value) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

// An unsigned number as the options read one: digits after an optional "+".
std::variant<uint64_t, std::string> read_unsigned(std::string_view text) {
  if (text.empty()) return std::string("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string("invalid digit found in string");
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) return std::string("number too large to fit in target type");
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::string("invalid digit found in string");
  return value;
}

// A floating-point number written out whole: an optional sign, digits with
// an optional point and exponent, or inf, infinity and nan in any case.
std::optional<double> read_float(std::string_view text) {
  if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  if (body.starts_with('+') || body.starts_with('-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.starts_with('+') || body.starts_with('-')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    value = std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// A percentage of the zoom options: trailing "%" removed, then a 32-bit
// number; the factor within the bounds.
std::variant<float, std::string> read_percentage(std::string_view text, float low, float high,
                                                 std::string_view range_text) {
  while (text.ends_with('%')) text.remove_suffix(1);
  if (text.empty()) return std::string("cannot parse float from empty string");
  const auto number = read_float(text);
  if (!number) return std::string("invalid float literal");
  const float factor = static_cast<float>(*number) / 100.0f;
  if (!std::isfinite(factor) || factor < low || factor > high) return std::string(range_text);
  return factor;
}

std::optional<bool> on_off(std::string_view value) {
  if (value == "on") return true;
  if (value == "off") return false;
  return std::nullopt;
}

std::optional<bool> true_false(std::string_view value) {
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

std::optional<WorkspaceMode> mode_of(std::string_view value) {
  if (auto index = settings_detail::index_of(kWorkspaceModeNames, value)) return static_cast<WorkspaceMode>(*index);
  return std::nullopt;
}

uint64_t page_count(const App& app, const DocumentTab& tab) {
  const auto info = app.documents.info(tab.id);
  return info ? info->pages : 0;
}

// A page selection: parts split at "," or ";", each a page or a range.
std::variant<std::vector<uint64_t>, std::string> parse_page_selection(std::string_view text, uint64_t count) {
  auto refusal = [&](const PageInputError& error) -> std::string {
    if (const auto* range = std::get_if<PageInputError::OutOfRange>(&error.kind)) {
      return fmt::format("page {} is out of range (1\u2013{})", range->value, range->page_count);
    }
    return fmt::format("{} is not a page number or label", std::get<PageInputError::NotANumber>(error.kind).text);
  };
  if (text.size() > kMaxSelectionText) {
    std::string head;
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < 80; ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
      if (chars <= 80) head.push_back(text[i]);
    }
    while (!head.empty() && (static_cast<unsigned char>(text[head.size()]) & 0xC0) == 0x80) head.pop_back();
    return fmt::format("{} is not a page number or label", head);
  }
  if (trim(text).empty()) return std::vector<uint64_t>{};
  std::set<uint64_t> pages;
  uint64_t budget = kSelectionPageBudget;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of(",;", start);
    const std::string_view part = trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                        : end - start));
    uint64_t first = 0, last = 0;
    if (const size_t dash = part.find('-'); dash != std::string_view::npos) {
      auto a = parse_page_number(trim(part.substr(0, dash)), count);
      if (auto* error = std::get_if<PageInputError>(&a)) return refusal(*error);
      auto b = parse_page_number(trim(part.substr(dash + 1)), count);
      if (auto* error = std::get_if<PageInputError>(&b)) return refusal(*error);
      first = std::min(std::get<uint64_t>(a), std::get<uint64_t>(b));
      last = std::max(std::get<uint64_t>(a), std::get<uint64_t>(b));
    } else {
      auto a = parse_page_number(part, count);
      if (auto* error = std::get_if<PageInputError>(&a)) return refusal(*error);
      first = last = std::get<uint64_t>(a);
    }
    const uint64_t named = last - first + 1;
    if (named > budget) return fmt::format("{} is not a page number or label", part);
    budget -= named;
    for (uint64_t p = first; p <= last; ++p) pages.insert(p);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::vector<uint64_t>(pages.begin(), pages.end());
}

// The pointer tool a quick value names, in the form the channel reports it.
std::variant<std::string, std::string> quick_tool_of(const App& app, std::string_view value, int& comment_group) {
  using Result = std::variant<std::string, std::string>;
  auto ok = [](std::string_view tool) { return Result(std::in_place_index<0>, std::string(tool)); };
  auto fail = [](std::string text) { return Result(std::in_place_index<1>, std::move(text)); };
  comment_group = -1;
  if (one_of(kPlainTools, value) || value == "column-select") return ok(value);
  if (value.starts_with("measure-")) {
    if (one_of(kMeasureKinds, value.substr(8))) return ok(value);
    return fail(fmt::format("unknown tool {}", value));
  }
  if (value.starts_with("fill-")) {
    if (one_of(kFillSignTools, value.substr(5))) return ok(value);
    return fail(fmt::format("unknown tool {}", value));
  }
  if (value.starts_with("field-")) {
    if (one_of(kFormTools, value.substr(6))) return ok(value);
    return fail(fmt::format("unknown tool {}", value));
  }
  if (value.starts_with("custom-stamp-")) {
    const auto index = read_unsigned(value.substr(13));
    if (!std::holds_alternative<uint64_t>(index)) return fail(fmt::format("bad stamp {}", value));
    if (std::get<uint64_t>(index) >= app.custom_stamps.size()) {
      return fail(fmt::format("there are {} custom stamps", app.custom_stamps.size()));
    }
    return ok(fmt::format("custom-stamp-{}", std::get<uint64_t>(index)));
  }
  if (value.starts_with("stamp-")) {
    const std::string_view wanted = value.substr(6);
    for (uint8_t i = 0; i < annot::StandardStamp::kCount; ++i) {
      std::string_view name = annot::StandardStamp::name(i);
      if (name.starts_with("QL")) name.remove_prefix(2);
      if (equal_ascii_nocase(name, wanted)) return ok(fmt::format("stamp-{}", name));
    }
    return fail(fmt::format("unknown stamp {}", value));
  }
  const std::string id = fmt::format("comment.{}", value);
  if (!one_of(kCommentToolIds, id)) return fail(fmt::format("unknown tool {}", value));
  comment_group = one_of(kNoteTools, value) ? 0 : one_of(kMarkupTools, value) ? 1 : 2;
  return ok(value);
}

// The pages are drawn again; the old pictures show until the new ones come.
void redraw_pages(DocumentTab& tab) {
  for (auto& [page, texture] : tab.page_textures) texture.scale = 0;
  tab.pending_render.reset();
  tab.page_errors.clear();
}

}  // namespace

std::optional<std::string> App::apply_option(std::string_view key, std::string_view value) {
  const bool tab_option = one_of(kTabOptions, key);
  if (!tab_option && !one_of(kOtherOptions, key)) return fmt::format("unknown option {}", key);

  // ---- options of the active tab
  if (tab_option) {
    DocumentTab* tab = active();
    if (key == "layer") {
      const size_t equals = value.find('=');
      if (equals == std::string_view::npos) return std::string("expected NAME=on|off");
      if (tab == nullptr) return std::string("`layer` needs an open document");
      const std::string_view name = value.substr(0, equals);
      const auto layer = documents.layer_named(tab->id, name);
      if (!layer) return fmt::format("no layer named {}", name);
      if (documents.set_layer_visible(tab->id, *layer, value.substr(equals + 1) != "off")) redraw_pages(*tab);
      return std::nullopt;
    }
    if (tab == nullptr) return fmt::format("`{}` needs an open document", key);
    const uint64_t count = page_count(*this, *tab);
    if (key == "page") {
      const auto number = read_unsigned(value);
      if (auto* message = std::get_if<std::string>(&number)) return *message;
      const uint64_t page = std::get<uint64_t>(number);
      go_to_page(*tab, page == 0 ? 0 : page - 1, count);
      return std::nullopt;
    }
    if (key == "zoom") {
      std::string_view text = trim(value);
      while (text.ends_with('%')) text.remove_suffix(1);
      const auto number = read_float(trim(text));
      if (!number || !std::isfinite(*number) || !(*number > 0)) {
        return std::string("zoom must be a percentage above 0");
      }
      tab->zoom = std::clamp(static_cast<float>(*number / 100.0), kMinTabZoom, kMaxTabZoom);
      tab->fit = ZoomKind::None;
      return std::nullopt;
    }
    if (key == "find") {
      tab->find_open = true;
      tab->find_focus = true;
      tab->find_query = std::string(value);
      return std::nullopt;
    }
    if (key == "layout") {
      const auto display = parse_display(value);
      if (!display) return std::string("layout must be single, continuous, two-up or two-page");
      tab->layout = display->first ? ViewLayout::TwoUp : ViewLayout::Single;
      tab->continuous = display->second;
      return std::nullopt;
    }
    if (key == "continuous") {
      const auto on = on_off(value);
      if (!on) return std::string("continuous must be on or off");
      if (*on != tab->continuous) {
        tab->continuous = *on;
        tab->select_all_text = false;
      }
      return std::nullopt;
    }
    if (key == "cover") {
      const auto on = on_off(value);
      if (!on) return std::string("cover must be on or off");
      if (*on && tab->layout == ViewLayout::Single) {
        return std::string("switch to two-page view first to show the cover page");
      }
      tab->cover = *on;
      return std::nullopt;
    }
    if (key == "page-gaps") {
      const auto on = on_off(value);
      if (!on) return std::string("page-gaps must be on or off");
      set_page_gaps(*on);
      return std::nullopt;
    }
    if (key == "rotate") {
      const auto number = read_unsigned(value);
      const auto* degrees = std::get_if<uint64_t>(&number);
      if (degrees == nullptr || *degrees > std::numeric_limits<uint16_t>::max() || *degrees % 90 != 0) {
        return std::string("rotate: 0, 90, 180 or 270");
      }
      tab->view_rotation = static_cast<uint16_t>(*degrees % 360);
      return std::nullopt;
    }
    if (key == "fields") {
      tab->highlight_fields = value != "off";
      return std::nullopt;
    }
    if (key == "notice") {
      tab->banner_dismissed = value == "off";
      return std::nullopt;
    }
    if (key == "select") {
      auto pages = parse_page_selection(value, count);
      if (auto* message = std::get_if<std::string>(&pages)) return *message;
      tab->selected_pages.clear();
      for (uint64_t page : std::get<std::vector<uint64_t>>(pages)) {
        if (page < count) tab->selected_pages.insert(page);
      }
      return std::nullopt;
    }
    if (key == "comment") {
      const size_t colon = value.find(':');
      if (colon == std::string_view::npos) return std::string("comment: PAGE:INDEX");
      const auto page = read_unsigned(trim(value.substr(0, colon)));
      const auto index = read_unsigned(trim(value.substr(colon + 1)));
      if (!std::holds_alternative<uint64_t>(page) || !std::holds_alternative<uint64_t>(index)) {
        return std::string("comment: PAGE:INDEX");
      }
      const uint64_t p = std::get<uint64_t>(page), i = std::get<uint64_t>(index);
      tab->selected_comment = std::pair{p == 0 ? 0 : p - 1, i == 0 ? 0 : i - 1};
      tab->comment_card_into_view = true;
      return std::nullopt;
    }
    if (key == "organize") {
      tab->organize = value != "off";
      return std::nullopt;
    }
    if (key == "grid-zoom") {
      auto factor = read_percentage(value, kMinOrganizeZoom, kMaxOrganizeZoom, "grid-zoom must be between 50 and 300");
      if (auto* message = std::get_if<std::string>(&factor)) return *message;
      tab->grid_zoom = std::get<float>(factor);
      organize_zoom = std::get<float>(factor);
      return std::nullopt;
    }
    // thumbnail-zoom
    auto factor = read_percentage(value, 0.5f, 1.5f, "thumbnail-zoom must be between 50 and 150");
    if (auto* message = std::get_if<std::string>(&factor)) return *message;
    if (std::get<float>(factor) != tab->thumbnail_zoom) {
      tab->thumbnail_zoom = std::get<float>(factor);
      tab->thumbnails_scrolled_to.reset();
    }
    return std::nullopt;
  }

  // ---- workspace state
  if (key == "home") {
    active_tab.reset();
    all_tools_shown = false;
    return std::nullopt;
  }
  if (key == "mode") {
    const WorkspaceMode wanted = mode_of(value).value_or(WorkspaceMode::AllTools);
    mode = wanted;
    requested_mode = wanted;
    if (wanted != WorkspaceMode::AllTools) all_tools_shown = false;
    return std::nullopt;
  }
  if (key == "tool") {
    if (engine::tool_group_by_id(value) == nullptr) return fmt::format("unknown tool {}", value);
    open_tool(value);
    return std::nullopt;
  }
  if (key == "tools") {
    if (value == "full") {
      show_all_tools();
    } else {
      all_tools_shown = false;
      tools_expanded = value != "collapsed";
    }
    return std::nullopt;
  }
  if (key == "left") {
    side_panels.tools_open = value != "closed";
    return std::nullopt;
  }
  if (key == "tools-side") {
    if (value == "left")
      side_panels.tools_side = ToolsSide::Left;
    else if (value == "right")
      side_panels.tools_side = ToolsSide::Right;
    else
      return std::string("tools-side must be left or right");
    return std::nullopt;
  }
  if (key == "panel") {
    if (value == "none") {
      side_panels.side_panel.reset();
      return std::nullopt;
    }
    for (std::string_view name : kSidePanelNames) {
      std::string lower(name);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
      if (lower == value) {
        side_panels.side_panel = std::string(name);
        return std::nullopt;
      }
    }
    return fmt::format("unknown panel {}", value);
  }
  if (key == "dialog") {
    if (value == "none") {
      dialog.reset();
      return std::nullopt;
    }
    if (value == "number-pages") run_command_guarded("page.number");
    const auto row = std::find_if(kDialogs.begin(), kDialogs.end(), [&](const DialogRow& r) { return r.name == value; });
    dialog = std::string(row == kDialogs.end() ? "About" : row->dialog);
    return std::nullopt;
  }
  if (key == "palette") {
    palette_open = true;
    palette_query = std::string(value);
    return std::nullopt;
  }
  if (key == "quick") {
    int group = -1;
    auto tool = quick_tool_of(*this, value, group);
    if (tool.index() == 1) return std::get<1>(tool);
    quick_tool = std::get<0>(tool);
    if (group >= 0) comment_tools[static_cast<size_t>(group)] = quick_tool;
    return std::nullopt;
  }
  if (key == "theme") {
    if (value == "system")
      apply_theme(ThemePreference::System);
    else if (value == "light")
      apply_theme(ThemePreference::Light);
    else if (value == "dark")
      apply_theme(ThemePreference::Dark);
    else
      return std::string("theme must be light, dark, or system");
    return std::nullopt;
  }
  if (key == "ui-scale") {
    auto scale = parse_ui_scale(value);
    if (auto* message = std::get_if<std::string>(&scale)) return *message;
    ui_scale = std::get<InterfaceScale>(scale);
    pixels_per_point_override = ui_scale.fixed;
    return std::nullopt;
  }
  if (key == "language") {
    if (equal_ascii_nocase(value, "auto")) {
      language = "auto";
      return std::nullopt;
    }
    if (auto code = i18n::find_language(value)) {
      language = std::string(*code);
      return std::nullopt;
    }
    return fmt::format("language must be one of {}", i18n::language_list());
  }

  // ---- preferences
  if (key == "default-mode") {
    const auto wanted = mode_of(value);
    if (!wanted) return std::string("default-mode must be all, read, edit, convert or sign");
    default_mode = *wanted;
    return std::nullopt;
  }
  if (key == "default-zoom") {
    auto view = parse_zoom(default_view, value);
    if (!view) return std::string("default-zoom must be fit-width, fit-page or a percentage from 8 to 6400");
    default_view.zoom = view->zoom;
    default_view.fit = view->fit;
    return std::nullopt;
  }
  if (key == "default-layout") {
    auto flags = parse_display(value);
    if (!flags) return std::string("default-layout must be single, continuous, two-up or two-page");
    std::tie(default_view.two_page, default_view.continuous) = *flags;
    return std::nullopt;
  }
  if (key == "default-continuous" || key == "default-page-gaps" || key == "always-default-view") {
    const auto on = on_off(value);
    if (!on) return fmt::format("{} must be on or off", key);
    bool& field = key == "default-continuous"  ? default_view.continuous
                  : key == "default-page-gaps" ? default_view.page_gaps
                                               : always_default_view;
    field = *on;
    return std::nullopt;
  }
  if (key == "combine-view") {
    if (value == "grid")
      combine_view = CombineView::Grid;
    else if (value == "list")
      combine_view = CombineView::List;
    else
      return std::string("combine-view must be grid or list");
    return std::nullopt;
  }
  if (key == "combine-zoom") {
    auto factor = read_percentage(value, kMinCombineZoom, kMaxCombineZoom, "combine-zoom must be between 60 and 500");
    if (auto* message = std::get_if<std::string>(&factor)) return *message;
    combine_zoom = std::get<float>(factor);
    return std::nullopt;
  }
  if (key == "date-format") {
    if (auto stored = documents.set_date_format(value); !stored) return stored.error();
    return std::nullopt;
  }
  if (key == "date-language") {
    auto stored = value == "auto" ? documents.set_date_language(std::nullopt) : documents.set_date_language(value);
    if (!stored) return stored.error();
    return std::nullopt;
  }
  if (key == "author") {
    author = std::string(value);
    return std::nullopt;
  }
  if (key == "scroll_speed") {
    for (size_t i = 0; i < kScrollSpeedNames.size(); ++i) {
      if (equal_ascii_nocase(value, kScrollSpeedNames[i])) {
        scroll_speed = static_cast<ScrollSpeed>(i);
        return std::nullopt;
      }
    }
    return std::string("scroll_speed must be slow, normal, or fast");
  }
  if (key == "animation_effects") {
    for (size_t i = 0; i < kAnimationEffectsNames.size(); ++i) {
      if (equal_ascii_nocase(value, kAnimationEffectsNames[i])) {
        animation_effects = static_cast<AnimationEffects>(i);
        return std::nullopt;
      }
    }
    return std::string("animation_effects must be system, on, or off");
  }
  // The true/false preferences.
  const auto flag = true_false(value);
  if (!flag) return fmt::format("{} must be true or false", key);
  if (key == "secured-notice")
    show_secured_notice = *flag;
  else if (key == "system-title-bar")
    system_title_bar = *flag;
  else if (key == "flatten-fill-sign")
    flatten_fill_sign = *flag;
  else if (key == "comment-tool-pinned")
    comment_tool_pinned = *flag;
  else
    hide_empty_highlight_hover = *flag;
  return std::nullopt;
}

}  // namespace quillet::ui
