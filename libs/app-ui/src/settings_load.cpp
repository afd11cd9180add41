// Reading the settings text back into the App, once at start. Every key is
// optional and tested before it is taken: what is missing or has another
// shape keeps the App's start value (a few keys are reset instead), and
// nothing is reported or logged.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app-ui/i18n.hpp"
#include "app-ui/settings.hpp"
#include "settings_json.hpp"
#include "textutil/utf8.hpp"
#include "window/json_limits.hpp"

namespace quillet::ui {
namespace {

using Json = nlohmann::json;
using settings_detail::index_of;
using settings_detail::trim;

// The member of an object; null for anything else.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A choice without content: its exact name, or {name: null}.
template <class Names>
std::optional<size_t> choice(const Json& value, const Names& names) {
  if (value.is_string()) return index_of(names, value.get_ref<const std::string&>());
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return index_of(names, value.begin().key());
  }
  return std::nullopt;
}

// A choice with content: {name: content}; the name and the content.
std::optional<std::pair<std::string, const Json*>> variant_of(const Json& value) {
  if (value.is_string()) return std::pair{value.get<std::string>(), nullptr};
  if (value.is_object() && value.size() == 1) return std::pair{value.begin().key(), &value.begin().value()};
  return std::nullopt;
}

std::optional<bool> flag(const Json* value) {
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<double> number(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// A 32-bit number that is finite.
std::optional<float> finite32(const Json* value) {
  const auto n = number(value);
  if (!n) return std::nullopt;
  const float f = static_cast<float>(*n);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::optional<std::string> text(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A count: a whole number that is not negative.
std::optional<uint64_t> count(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<uint64_t>(value->get<int64_t>());
  return std::nullopt;
}

// The fields of a record: an object's members by name (all present), or an
// array of exactly the fields in order. `optional` fields may be missing
// from an object.
std::optional<std::vector<const Json*>> record(const Json& value, std::initializer_list<std::string_view> fields,
                                               std::initializer_list<std::string_view> optional = {}) {
  std::vector<const Json*> out;
  if (value.is_object()) {
    for (std::string_view field : fields) {
      const Json* m = member(value, field);
      if (m == nullptr && std::find(optional.begin(), optional.end(), field) == optional.end()) return std::nullopt;
      out.push_back(m);
    }
    return out;
  }
  if (value.is_array() && value.size() == fields.size()) {
    for (const Json& element : value) out.push_back(&element);
    return out;
  }
  return std::nullopt;
}

std::optional<std::array<uint8_t, 3>> reading_colour(const Json* value) {
  if (value == nullptr || !value->is_array() || value->size() != 3) return std::nullopt;
  std::array<uint8_t, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    const auto c = count(&(*value)[i]);
    if (!c || *c > 255) return std::nullopt;
    out[i] = static_cast<uint8_t>(*c);
  }
  return out;
}

std::optional<std::vector<Stroke>> strokes(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<Stroke> out;
  for (const Json& stroke : value) {
    if (!stroke.is_array()) return std::nullopt;
    Stroke points;
    for (const Json& point : stroke) {
      if (!point.is_array() || point.size() != 2) return std::nullopt;
      const auto x = finite32(&point[0]), y = finite32(&point[1]);
      if (!x || !y) return std::nullopt;
      points.push_back({*x, *y});
    }
    out.push_back(std::move(points));
  }
  return out;
}

std::optional<std::string> base64_value(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return settings_detail::base64_decode(value->get_ref<const std::string&>());
}

// A list read whole: every element must read.
template <class T, class F>
std::optional<std::vector<T>> whole_list(const Json* value, F read) {
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<T> out;
  for (const Json& element : *value) {
    auto item = read(element);
    if (!item) return std::nullopt;
    out.push_back(std::move(*item));
  }
  return out;
}

std::optional<RecentFile> read_recent_file(const Json& value) {
  const auto fields = record(value, {"name", "path", "pages", "size"});
  if (!fields) return std::nullopt;
  auto name = text((*fields)[0]);
  auto path = text((*fields)[1]);
  const auto pages = count((*fields)[2]);
  const auto size = count((*fields)[3]);
  if (!name || !path || !pages || !size) return std::nullopt;
  return RecentFile{std::move(*name), std::move(*path), *pages, *size};
}

// Whether the path names something whose metadata can be read.
bool path_reachable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A page number: a whole number written without a decimal point; else 0.
uint64_t page_of(const Json* value) { return count(value).value_or(0); }

void read_comment_styles(const Json& array, std::vector<CommentStyle>& styles) {
  for (const Json& element : array) {
    const Json* tool_value = member(element, "tool");
    if (tool_value == nullptr || !tool_value->is_string()) continue;
    const auto tool = index_of(kCommentToolIds, tool_value->get_ref<const std::string&>());
    if (!tool) continue;
    const auto found = std::find_if(styles.begin(), styles.end(),
                                    [&](const CommentStyle& s) { return static_cast<size_t>(s.tool) == *tool; });
    if (found == styles.end()) continue;
    CommentStyle& style = *found;
    if (const Json* color = member(element, "color")) {
      if (auto c = comments::color_from_value(*color)) style.color = *c;
    }
    if (const auto opacity = number(member(element, "opacity"))) style.opacity = std::clamp(*opacity, 0.1, 1.0);
    if (const auto width = number(member(element, "width"))) {
      const bool thin = style.tool == CommentTool::FreeText || style.tool == CommentTool::Callout;
      style.width = std::clamp(*width, thin ? 0.0 : 0.5, 12.0);
    }
    if (const Json* fill = member(element, "fill")) {
      if (fill->is_null())
        style.fill.reset();
      else if (auto c = comments::color_from_value(*fill))
        style.fill = *c;
    }
  }
}

void read_pinned_folders(const Json& array, PinnedFolders& pinned) {
  std::vector<std::string> folders;
  for (const Json& element : array) {
    if (!element.is_string()) continue;
    auto folder = file_backstage::normalize_pinned_folder(element.get_ref<const std::string&>());
    if (!folder || folders.size() >= kMaxPinnedFolders) continue;
    if (std::find(folders.begin(), folders.end(), *folder) != folders.end()) continue;
    folders.push_back(std::move(*folder));
  }
  pinned.folders = std::move(folders);
  pinned.added.clear();
  pinned.removed.clear();
  pinned.replaced = true;
}

std::array<CombineColumn, 5> read_column_order(const Json* value) {
  const std::array<CombineColumn, 5> start = {CombineColumn::Name, CombineColumn::Pages, CombineColumn::Size,
                                              CombineColumn::Modified, CombineColumn::Warnings};
  if (value == nullptr || !value->is_array() || value->size() != 5) return start;
  std::array<CombineColumn, 5> order{};
  std::array<bool, 5> seen{};
  for (size_t i = 0; i < 5; ++i) {
    const auto column = choice((*value)[i], kCombineColumnNames);
    if (!column || seen[*column]) return start;
    seen[*column] = true;
    order[i] = static_cast<CombineColumn>(*column);
  }
  return order;
}

std::optional<std::array<float, 5>> read_column_widths(const Json* value) {
  if (value == nullptr || !value->is_array() || value->size() != 5) return std::nullopt;
  std::array<float, 5> widths{};
  for (size_t i = 0; i < 5; ++i) {
    const auto w = finite32(&(*value)[i]);
    if (!w) return std::nullopt;
    widths[i] = std::clamp(*w, kMinCombineWidths[i], kMaxCombineWidth);
  }
  return widths;
}

// "auto" or the table's spelling of a language code, matched without regard
// to ASCII case and not trimmed.
std::optional<std::string> language_setting(std::string_view text) {
  if (settings_detail::equal_ascii_nocase(text, "auto")) return std::string("auto");
  if (auto code = i18n::find_language(text)) return std::string(*code);
  return std::nullopt;
}

}  // namespace

// ---- readers of settings values

namespace comments {

std::optional<Rgb> color_from_value(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  Rgb out{};
  for (size_t i = 0; i < 3; ++i) {
    const auto n = number(&value[i]);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    out[i] = std::clamp(*n, 0.0, 1.0);
  }
  return out;
}

}  // namespace comments

std::vector<LastView> read_last_views(const nlohmann::json& array) {
  std::vector<LastView> out;
  if (!array.is_array()) return out;
  const ViewSetting any;
  for (const Json& element : array) {
    if (!element.is_object()) continue;
    auto path = text(member(element, "path"));
    auto zoom = text(member(element, "zoom"));
    auto display = text(member(element, "display"));
    if (!path || path->empty() || !zoom || !parse_zoom(any, *zoom) || !display || !parse_display(*display)) continue;
    out.push_back(LastView{std::move(*path), page_of(member(element, "page")), std::move(*zoom), std::move(*display),
                           flag(member(element, "cover")).value_or(false)});
  }
  return out;
}

std::vector<SessionFile> read_session_files(const nlohmann::json& array) {
  std::vector<SessionFile> out;
  if (!array.is_array()) return out;
  for (const Json& element : array) {
    if (!element.is_object()) continue;
    auto path = text(member(element, "path"));
    if (!path || path->empty()) continue;
    out.push_back(SessionFile{std::move(*path), page_of(member(element, "page"))});
  }
  return out;
}

std::vector<std::string> read_trusted_certificates(const std::vector<std::string>& texts) {
  // Certificates aren't parsed until signatures are verified: the texts are
  // kept, so a save writes them back as they came.
  return texts;
}

std::optional<ReadingParams> read_reading_params(const nlohmann::json& value) {
  const auto fields = record(value, {"text", "background", "only_black", "line_art"});
  if (!fields) return std::nullopt;
  const auto text_colour = reading_colour((*fields)[0]);
  const auto background = reading_colour((*fields)[1]);
  const auto only_black = flag((*fields)[2]);
  const auto line_art = flag((*fields)[3]);
  if (!text_colour || !background || !only_black || !line_art) return std::nullopt;
  return ReadingParams{*text_colour, *background, *only_black, *line_art};
}

std::optional<SavedSignature> read_saved_signature(const nlohmann::json& value) {
  const auto v = variant_of(value);
  if (!v || v->second == nullptr) return std::nullopt;
  SavedSignature out;
  if (v->first == "Drawn") {
    auto drawn = strokes(*v->second);
    if (!drawn) return std::nullopt;
    out.kind = SavedSignature::Kind::Drawn;
    out.strokes = std::move(*drawn);
  } else if (v->first == "Typed") {
    auto typed = text(v->second);
    if (!typed) return std::nullopt;
    out.kind = SavedSignature::Kind::Typed;
    out.text = std::move(*typed);
  } else if (v->first == "Image") {
    auto bytes = base64_value(v->second);
    if (!bytes) return std::nullopt;
    out.kind = SavedSignature::Kind::Image;
    out.image = std::move(*bytes);
  } else {
    return std::nullopt;
  }
  return out;
}

std::optional<SignGraphic> read_sign_graphic(const nlohmann::json& value) {
  const auto v = variant_of(value);
  if (!v) return std::nullopt;
  const bool bare = v->second == nullptr || v->second->is_null();
  if (v->first == "Name" && bare) return SignGraphic{SignGraphic::Kind::Name, {}};
  if (v->first == "FillSign" && bare) return SignGraphic{SignGraphic::Kind::FillSign, {}};
  if (v->first == "Image" && v->second != nullptr) {
    if (auto bytes = base64_value(v->second)) return SignGraphic{SignGraphic::Kind::Image, std::move(*bytes)};
  }
  return std::nullopt;
}

std::optional<DigitalIdEntry> read_digital_id(const nlohmann::json& value) {
  const auto fields = record(value, {"path", "name", "issuer", "email", "expires", "unusable"}, {"unusable"});
  if (!fields) return std::nullopt;
  DigitalIdEntry out;
  std::string* slots[] = {&out.path, &out.name, &out.issuer, &out.email, &out.expires};
  for (size_t i = 0; i < 5; ++i) {
    auto t = text((*fields)[i]);
    if (!t) return std::nullopt;
    *slots[i] = std::move(*t);
  }
  if (const Json* unusable = (*fields)[5]; unusable != nullptr && !unusable->is_null()) {
    auto t = text(unusable);
    if (!t) return std::nullopt;
    out.unusable = std::move(*t);
  }
  return out;
}

namespace stamps_ui {

std::vector<CustomStamp> read_custom_stamps(const nlohmann::json& array) {
  std::vector<CustomStamp> out;
  if (!array.is_array()) return out;
  for (const Json& element : array) {
    const auto fields = record(element, {"category", "name", "file", "page", "data"});
    if (!fields) continue;
    auto category = text((*fields)[0]);
    auto name = text((*fields)[1]);
    auto file = text((*fields)[2]);
    const auto page = count((*fields)[3]);
    auto data = base64_value((*fields)[4]);
    if (!category || !name || !file || !page || !data) continue;
    out.push_back(CustomStamp{std::move(*category), std::move(*name), std::move(*file), *page, std::move(*data)});
  }
  return out;
}

}  // namespace stamps_ui

namespace actions_ui {

std::vector<SavedAction> load_saved_actions(const nlohmann::json& array) {
  std::vector<SavedAction> out;
  if (!array.is_array()) return out;
  for (const Json& element : array) {
    if (!element.is_object()) continue;
    auto name = text(member(element, "name"));
    const Json* steps = member(element, "steps");
    if (!name || steps == nullptr || !steps->is_array()) continue;
    SavedAction action;
    action.name = std::move(*name);
    action.description = text(member(element, "description")).value_or(std::string());
    for (const Json& step : *steps) {
      if (!step.is_array() || step.empty() || !step[0].is_string()) continue;
      const auto id = index_of(kActionStepIds, step[0].get_ref<const std::string&>());
      if (!id) continue;
      const auto step_id = static_cast<ActionStepId>(*id);
      std::string argument;
      if (action_step_takes_text(step_id) && step.size() > 1 && step[1].is_string()) argument = step[1].get<std::string>();
      action.steps.push_back(ActionStep{step_id, std::move(argument)});
    }
    out.push_back(std::move(action));
  }
  return out;
}

}  // namespace actions_ui

// ---- loading

std::optional<std::string> stored_settings(const window::Storage& storage) {
  if (auto text = storage.get(kSettingsKey)) return text;
  return storage.get(kOlderSettingsKey);
}

void App::load_settings(std::string_view settings) {
  // The depth is checked first: the JSON library tears its value tree down
  // recursively, and a deeply nested array would exhaust the stack.
  if (!window::json_depth_within(settings)) return;
  const Json parsed = Json::parse(settings, nullptr, false);
  if (parsed.is_discarded()) return;
  // A value that is not an object reads as one without members.
  static const Json kEmpty = Json::object();
  const Json& value = parsed.is_object() ? parsed : kEmpty;
  auto key = [&](std::string_view name) { return member(value, name); };

  const side_panels::ReadState panels = side_panels::read_state(parsed);
  side_panels.tools_width = panels.tools_width;
  side_panels.side_width = panels.side_width;
  side_panels.tools_side = panels.tools_side;
  if (panels.tools_open) side_panels.tools_open = *panels.tools_open;

  if (const Json* docked = key("docking_right")) {
    const auto panel = choice(*docked, kSidePanelNames);
    if (panel && !panels.no_inspector)
      side_panels.side_panel = std::string(kSidePanelNames[*panel]);
    else
      side_panels.side_panel.reset();
  }

  const Json* columns = key("combine_columns");
  combine_columns = read_column_order(columns ? member(*columns, "order") : nullptr);
  combine_widths = read_column_widths(columns ? member(*columns, "widths") : nullptr);
  if (auto view = text(key("combine_view"))) {
    if (auto index = index_of(kCombineViewNames, *view)) combine_view = static_cast<CombineView>(*index);
  }
  if (auto zoom = finite32(key("combine_zoom"))) combine_zoom = std::clamp(*zoom, kMinCombineZoom, kMaxCombineZoom);
  if (auto zoom = finite32(key("organize_zoom")))
    organize_zoom = std::clamp(*zoom, kMinOrganizeZoom, kMaxOrganizeZoom);

  if (auto files = whole_list<RecentFile>(key("recent"), read_recent_file)) {
    std::erase_if(*files, [](const RecentFile& f) { return !path_reachable(f.path); });
    recent = std::move(*files);
  }
  if (auto b = flag(key("reopen_last_session"))) reopen_last_session = *b;
  if (auto b = flag(key("restore_last_view"))) restore_last_view = *b;
  if (const Json* views = key("last_views"); views && views->is_array()) {
    const Json first(views->begin(), views->begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(views->size(), kMaxLastViews)));
    last_views = read_last_views(first);
  }

  last_session = LastSession{};
  if (const Json* session = key("last_session"); session && session->is_object()) {
    if (const Json* files = member(*session, "files"); files && files->is_array()) {
      const Json first(files->begin(), files->begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(files->size(), kMaxSessionFiles)));
      last_session.files = read_session_files(first);
    }
    last_session.active = text(member(*session, "active"));
  }

  if (auto b = flag(key("system_title_bar"))) system_title_bar = *b;
  if (auto b = flag(key("reload_changed_files"))) reload_changed_files = *b;
  if (auto b = flag(key("show_secured_notice"))) show_secured_notice = *b;
  if (const Json* folders = key("pinned_folders"); folders && folders->is_array()) {
    read_pinned_folders(*folders, pinned_folders);
  }

  if (const Json* theme_value = key("theme")) {
    if (auto index = choice(*theme_value, kThemePreferenceNames)) apply_theme(static_cast<ThemePreference>(*index));
  }
  if (const Json* v = key("scroll_speed")) {
    if (auto index = choice(*v, kScrollSpeedNames)) scroll_speed = static_cast<ScrollSpeed>(*index);
  }
  if (const Json* v = key("animation_effects")) {
    if (auto index = choice(*v, kAnimationEffectsNames)) animation_effects = static_cast<AnimationEffects>(*index);
  }
  if (const Json* v = key("default_mode")) {
    if (auto index = choice(*v, kWorkspaceModeNames)) default_mode = static_cast<WorkspaceMode>(*index);
  }
  if (auto layout = text(key("default_layout"))) {
    if (auto flags = parse_display(*layout)) std::tie(default_view.two_page, default_view.continuous) = *flags;
  }
  if (auto b = flag(key("default_page_gaps"))) default_view.page_gaps = *b;
  if (const Json* v = key("units")) {
    if (auto index = choice(*v, kPageUnitsNames)) units = static_cast<PageUnits>(*index);
  }
  if (auto b = flag(key("always_default_view"))) always_default_view = *b;
  if (auto paper = text(key("print_paper"))) {
    if (auto index = index_of(kPaperNames, *paper)) print_paper = *index;
  }
  if (auto b = flag(key("highlight_fields"))) highlight_fields = *b;
  if (auto b = flag(key("comments_panel_closed"))) comments_panel_closed = *b;
  if (auto b = flag(key("right_panel_closed"))) right_panel_closed = *b;
  if (auto zoom = text(key("default_zoom"))) {
    if (auto view = parse_zoom(default_view, *zoom)) {
      default_view.zoom = view->zoom;
      default_view.fit = view->fit;
    }
  }

  // Settings written before the language table changed are moved to
  // Vietnamese.
  if (flag(key("ketrel_language_v2")) != true) {
    language = "vi";
  } else if (auto code = text(key("language"))) {
    if (auto normalized = language_setting(*code)) language = *normalized == "auto" ? "vi" : *normalized;
  }

  if (auto b = flag(key("flatten_fill_sign"))) flatten_fill_sign = *b;
  if (auto size = number(key("fill_text_size")); size && *size >= kMinFillTextSize && *size <= kMaxFillTextSize) {
    fill_text_size = *size;
  }
  if (const Json* redaction = key("redact_prefs"); redaction && redaction->is_object()) {
    redact_prefs = settings_detail::dump(*redaction);
  }
  if (const Json* colours = key("reading_colors")) {
    const Json* params = nullptr;
    if (colours->is_object())
      params = member(*colours, "params");
    else if (colours->is_array() && colours->size() == 1)
      params = &(*colours)[0];
    if (params != nullptr) {
      if (params->is_null())
        reading_colors.reset();
      else if (auto read = read_reading_params(*params))
        reading_colors = *read;
    }
  }
  ui_scale = InterfaceScale{};
  if (auto scale = finite32(key("ui_scale")); scale && *scale >= kMinInterfaceScale && *scale <= kMaxInterfaceScale) {
    ui_scale.fixed = *scale;
  }
  // A refusal keeps the engine's value; it is not reported.
  if (auto pattern = text(key("date_format"))) (void)documents.set_date_format(*pattern);
  if (auto code = text(key("date_language"))) (void)documents.set_date_language(*code);
  if (auto name = text(key("author"))) {
    const std::string_view trimmed = trim(*name);
    if (!trimmed.empty()) {
      size_t characters = 0, end = 0;
      while (end < trimmed.size() && characters < kMaxAuthorLength) {
        if (!textutil::decode_utf8(trimmed, end)) ++end;  // JSON text is UTF-8; never taken
        ++characters;
      }
      author = std::string(trimmed.substr(0, end));
    }
  }
  if (auto b = flag(key("hide_empty_highlight_hover"))) hide_empty_highlight_hover = *b;
  if (auto b = flag(key("comment_tool_pinned"))) comment_tool_pinned = *b;
  if (const Json* styles = key("comment_styles"); styles && styles->is_array()) {
    read_comment_styles(*styles, comment_styles);
  }

  // The three signature keys fill one slot; a later one that reads wins.
  if (const Json* drawn = key("signature")) {
    if (auto s = strokes(*drawn)) signature = SavedSignature{SavedSignature::Kind::Drawn, std::move(*s), {}, {}};
  }
  if (auto typed = text(key("signature_text")); typed && !trim(*typed).empty()) {
    signature = SavedSignature{SavedSignature::Kind::Typed, {}, std::move(*typed), {}};
  }
  if (const Json* image = key("signature_image")) {
    if (auto s = read_saved_signature(*image); s && s->kind == SavedSignature::Kind::Image) signature = std::move(*s);
  }
  if (const Json* v = key("initials")) {
    if (auto s = read_saved_signature(*v)) initials = std::move(*s);
  }
  if (const Json* v = key("sign_graphic")) {
    if (auto g = read_sign_graphic(*v)) sign_graphic = std::move(*g);
  }
  if (auto ids = whole_list<DigitalIdEntry>(key("digital_ids"), read_digital_id)) digital_ids = std::move(*ids);

  const Json* stamps = key("custom_stamps");
  custom_stamps = stamps ? stamps_ui::read_custom_stamps(*stamps) : std::vector<CustomStamp>();
  const Json* actions = key("actions");
  saved_actions = actions ? actions_ui::load_saved_actions(*actions) : std::vector<SavedAction>();
  if (auto b = flag(key("javascript"))) documents.set_scripts_off(!*b);
  if (auto texts = whole_list<std::string>(key("trusted"), [](const Json& e) { return text(&e); })) {
    trusted = read_trusted_certificates(*texts);
  }
}

}  // namespace quillet::ui
