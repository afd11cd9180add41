// The settings text as the App writes it, and the text forms of zoom, page
// display and interface scale.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/core.h>

#include "app-ui/settings.hpp"
#include "settings_json.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::ui {
namespace {

using Json = nlohmann::json;
using settings_detail::equal_ascii_nocase;
using settings_detail::trim;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A 32-bit value widened, as the text stores it.
Json number(float value) { return Json(static_cast<double>(value)); }

Json rgb(const Rgb& c) { return Json::array({c[0], c[1], c[2]}); }

Json bytes3(const std::array<uint8_t, 3>& c) { return Json::array({c[0], c[1], c[2]}); }

Json strokes_value(const std::vector<Stroke>& strokes) {
  Json out = Json::array();
  for (const Stroke& stroke : strokes) {
    Json points = Json::array();
    for (const StrokePoint& p : stroke) points.push_back(Json::array({number(p[0]), number(p[1])}));
    out.push_back(std::move(points));
  }
  return out;
}

Json signature_value(const SavedSignature& s) {
  switch (s.kind) {
    case SavedSignature::Kind::Drawn:
      return Json{{"Drawn", strokes_value(s.strokes)}};
    case SavedSignature::Kind::Typed:
      return Json{{"Typed", s.text}};
    case SavedSignature::Kind::Image:
      break;
  }
  return Json{{"Image", settings_detail::base64_encode(s.image)}};
}

Json view_display(const ViewSetting& view) { return std::string(display_text(view.two_page, view.continuous)); }

Json session_value(const LastSession& session) {
  Json files = Json::array();
  for (size_t i = 0; i < session.files.size() && i < kMaxSessionFiles; ++i) {
    files.push_back(Json{{"path", session.files[i].path}, {"page", session.files[i].page}});
  }
  return Json{{"files", std::move(files)}, {"active", session.active ? Json(*session.active) : Json(nullptr)}};
}

}  // namespace

// ---- helpers

namespace settings_detail {

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                       (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    if (rest == 2) v |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const size_t pad = last ? (text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0) : 0;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      if (k >= 4 - pad) {
        v <<= 6;
        continue;
      }
      const int d = value(text[i + k]);
      if (d < 0) return std::nullopt;
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    // Bits past the last byte must be zero (the canonical form).
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

std::string_view trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t pos = begin;
    const auto cp = textutil::decode_utf8(text, pos);
    if (!cp || !textutil::is_white_space(*cp)) break;
    begin = pos;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    const auto cp = textutil::decode_utf8(text, pos);
    if (!cp || pos != end || !textutil::is_white_space(*cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string float_text(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back to the same value, then laid out as
  // Python's repr does: plain between 1e-4 and 1e16, else with an exponent.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, whole);
      out += '.';
      out += digits.substr(whole);
    }
  }
  return out;
}

namespace {

void dump_string(std::string& out, std::string_view text) {
  const std::string valid = textutil::lossy_utf8(text);
  out += '"';
  for (char c : valid) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        else
          out += c;
    }
  }
  out += '"';
}

void dump_into(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        dump_string(out, key);
        out += ':';
        dump_into(out, member);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        dump_into(out, value[i]);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      dump_string(out, value.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_unsigned:
      out += fmt::format("{}", value.get<uint64_t>());
      break;
    case Json::value_t::number_integer:
      out += fmt::format("{}", value.get<int64_t>());
      break;
    case Json::value_t::number_float:
      out += float_text(value.get<double>());
      break;
    default:
      out += "null";
      break;
  }
}

}  // namespace

std::string dump(const Json& value) {
  std::string out;
  dump_into(out, value);
  return out;
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace settings_detail

bool action_step_takes_text(ActionStepId id) {
  switch (id) {
    case ActionStepId::AddWatermark:
    case ActionStepId::AddFooter:
    case ActionStepId::AddHeader:
    case ActionStepId::SetTitle:
    case ActionStepId::RunJavascript:
      return true;
    default:
      return false;
  }
}

// ---- start values

std::string default_author() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string_view text = value;
    if (textutil::valid_utf8(text) && !trim(text).empty()) return std::string(text);
  }
  return "Guest";
}

std::vector<CommentStyle> default_comment_styles() {
  const Rgb red{0.89, 0.13, 0.13}, blue{0, 0.47, 0.84}, ink{0, 0.4, 0.87}, black{0, 0, 0};
  using T = CommentTool;
  auto style = [](T tool, Rgb color, double width) { return CommentStyle{tool, color, 1.0, width, std::nullopt}; };
  return {style(T::Eraser, ink, 2),
          style(T::Replace, red, 1),
          style(T::Attach, blue, 1),
          style(T::Polygon, red, 2),
          style(T::PolyLine, red, 2),
          style(T::Cloud, red, 2),
          style(T::Callout, black, 1),
          style(T::Caret, blue, 1),
          style(T::Note, {1, 0.82, 0}, 1),
          style(T::FreeText, black, 0),
          style(T::Highlight, {1, 0.94, 0}, 1),
          style(T::Underline, blue, 1),
          style(T::StrikeOut, red, 1),
          style(T::Squiggly, {0.18, 0.62, 0.36}, 1),
          style(T::Ink, ink, 2),
          style(T::Line, red, 2),
          style(T::Arrow, red, 2),
          style(T::Square, red, 2),
          style(T::Circle, red, 2)};
}

std::string default_redact_prefs() {
  const Json value = {{"fill", Json::array({0.0, 0.0, 0.0})},
                      {"use_overlay", false},
                      {"overlay", ""},
                      {"use_code", false},
                      {"code_set", "foia"},
                      {"codes", Json::array()},
                      {"font", "Helv"},
                      {"size", 0.0},
                      {"color", Json::array({1.0, 0.0, 0.0})},
                      {"align", 1},
                      {"repeat", false},
                      {"outline", Json::array({0.89, 0.13, 0.13})},
                      {"hover_fill", Json::array({0.89, 0.13, 0.13})},
                      {"opacity", 1.0}};
  return settings_detail::dump(value);
}

// ---- text forms

std::string zoom_text(float zoom, ZoomKind kind) {
  switch (kind) {
    case ZoomKind::Page:
      return "fit-page";
    case ZoomKind::None: {
      const double percent = std::round(static_cast<double>(zoom) * 100.0);
      if (!std::isfinite(percent)) return "fit-width";
      return fmt::format("{:.0f}%", percent);
    }
    default:
      return "fit-width";
  }
}

std::optional<ViewSetting> parse_zoom(const ViewSetting& view, std::string_view text) {
  std::string_view t = trim(text);
  ViewSetting out = view;
  if (equal_ascii_nocase(t, "fit-page")) {
    out.fit = ZoomKind::Page;
    return out;
  }
  if (equal_ascii_nocase(t, "fit-width")) {
    out.fit = ZoomKind::Width;
    return out;
  }
  if (t.ends_with('%')) t.remove_suffix(1);
  t = trim(t);
  if (t.empty()) return std::nullopt;
  float value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (!(value >= kMinZoomPercent && value <= kMaxZoomPercent)) return std::nullopt;
  out.fit = ZoomKind::None;
  out.zoom = value / 100.0f;
  return out;
}

std::string_view display_text(bool two_page, bool continuous) {
  if (two_page) return continuous ? "two-up" : "two-page";
  return continuous ? "continuous" : "single";
}

std::optional<std::pair<bool, bool>> parse_display(std::string_view text) {
  const std::string_view t = trim(text);
  if (equal_ascii_nocase(t, "single")) return std::pair{false, false};
  if (equal_ascii_nocase(t, "two-page") || equal_ascii_nocase(t, "two-up-single")) return std::pair{true, false};
  if (equal_ascii_nocase(t, "continuous")) return std::pair{false, true};
  if (equal_ascii_nocase(t, "two-up")) return std::pair{true, true};
  return std::nullopt;
}

std::variant<InterfaceScale, std::string> parse_ui_scale(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (equal_ascii_nocase(trimmed, "auto")) return InterfaceScale{};
  std::string_view t = trimmed;
  while (t.ends_with('%')) t.remove_suffix(1);
  t = trim(t);
  double value = 0;
  const auto [end, error] = t.empty() ? std::from_chars_result{t.data(), std::errc::invalid_argument}
                                      : std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size()) {
    return fmt::format("ui-scale must be auto or a percentage, not {}", trimmed);
  }
  const float factor = static_cast<float>(value / 100.0);
  if (!(factor >= kMinInterfaceScale && factor <= kMaxInterfaceScale)) {
    return std::string("ui-scale must be between 50% and 300%");
  }
  return InterfaceScale{factor};
}

// ---- the App's part

std::string App::absolute_path_text(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

std::optional<LastView> App::tab_last_view(size_t index) const {
  if (index >= tabs.size()) return std::nullopt;
  const DocumentTab& tab = tabs[index];
  const auto info = documents.info(tab.id);
  if (!info || !info->path) return std::nullopt;
  ViewSetting view{tab.zoom, tab.fit, tab.layout == ViewLayout::TwoUp, tab.continuous, tab.page_gaps};
  if (tab.saved_view) view = *tab.saved_view;
  LastView out;
  out.path = absolute_path_text(*info->path);
  out.page = tab.current_page;
  // A remembered percentage keeps every digit of its 32-bit value.
  out.zoom = view.fit == ZoomKind::None ? fmt::format("{}%", view.zoom * 100.0f) : zoom_text(view.zoom, view.fit);
  out.display = std::string(display_text(view.two_page, view.continuous));
  out.cover = tab.cover;
  return out;
}

LastSession App::current_session() const {
  LastSession session;
  for (const DocumentTab& tab : tabs) {
    if (session.files.size() >= kMaxSessionFiles) break;
    const auto info = documents.info(tab.id);
    if (!info || !info->path) continue;
    session.files.push_back(SessionFile{absolute_path_text(*info->path), tab.current_page});
  }
  if (const DocumentTab* tab = active()) {
    if (const auto info = documents.info(tab->id); info && info->path) session.active = absolute_path_text(*info->path);
  }
  return session;
}

std::string App::settings_to_json() const {
  Json out = Json::object();
  out["side_panels"] = side_panels::state_value(side_panels, side_panels.tools_open);
  out["docking_right"] = side_panels.side_panel ? Json(*side_panels.side_panel) : Json(nullptr);

  Json recent_files = Json::array();
  for (size_t i = 0; i < recent.size() && i < kMaxRecentFiles; ++i) {
    const RecentFile& f = recent[i];
    recent_files.push_back(Json{{"name", f.name}, {"path", f.path}, {"pages", f.pages}, {"size", f.size}});
  }
  out["recent"] = std::move(recent_files);
  out["reopen_last_session"] = reopen_last_session;
  out["restore_last_view"] = restore_last_view;

  // The open tabs' views first, then the remembered ones of other files.
  std::vector<LastView> views;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (auto view = tab_last_view(i)) views.push_back(std::move(*view));
  }
  for (const LastView& view : last_views) {
    if (views.size() >= kMaxLastViews) break;
    const bool seen = std::any_of(views.begin(), views.end(), [&](const LastView& v) { return v.path == view.path; });
    if (!seen) views.push_back(view);
  }
  if (views.size() > kMaxLastViews) views.resize(kMaxLastViews);
  Json views_value = Json::array();
  for (const LastView& v : views) {
    views_value.push_back(
        Json{{"path", v.path}, {"page", v.page}, {"zoom", v.zoom}, {"display", v.display}, {"cover", v.cover}});
  }
  out["last_views"] = std::move(views_value);

  if (!reopen_last_session) {
    out["last_session"] = nullptr;
  } else if (closing_clean && exit_session) {
    out["last_session"] = session_value(*exit_session);
  } else {
    out["last_session"] = session_value(current_session());
  }
  out["reload_changed_files"] = reload_changed_files;
  out["system_title_bar"] = system_title_bar;
  out["pinned_folders"] = pinned_folders.folders;
  out["theme"] = kThemePreferenceNames[static_cast<size_t>(theme_preference)];
  out["scroll_speed"] = kScrollSpeedNames[static_cast<size_t>(scroll_speed)];
  out["animation_effects"] = kAnimationEffectsNames[static_cast<size_t>(animation_effects)];
  out["default_mode"] = kWorkspaceModeNames[static_cast<size_t>(default_mode)];
  out["default_layout"] = view_display(default_view);
  out["default_zoom"] = zoom_text(default_view.zoom, default_view.fit);
  out["always_default_view"] = always_default_view;
  out["highlight_fields"] = highlight_fields;
  out["units"] = kPageUnitsNames[static_cast<size_t>(units)];
  out["language"] = language;
  out["ketrel_language_v2"] = true;
  if (reading_colors) {
    out["reading_colors"] = Json{{"params", Json{{"text", bytes3(reading_colors->text)},
                                                 {"background", bytes3(reading_colors->background)},
                                                 {"only_black", reading_colors->only_black},
                                                 {"line_art", reading_colors->line_art}}}};
  } else {
    out["reading_colors"] = Json{{"params", nullptr}};
  }
  out["ui_scale"] = ui_scale.fixed ? number(*ui_scale.fixed) : Json(nullptr);
  out["flatten_fill_sign"] = flatten_fill_sign;
  out["fill_text_size"] = fill_text_size;
  out["date_format"] = documents.date_format().value_or(std::string(kDefaultDateFormatText));
  const auto date_language = documents.date_language();
  out["date_language"] = date_language ? Json(*date_language) : Json(nullptr);
  out["author"] = author;

  Json styles = Json::array();
  for (const CommentStyle& s : comment_styles) {
    styles.push_back(Json{{"tool", kCommentToolIds[static_cast<size_t>(s.tool)]},
                          {"color", rgb(s.color)},
                          {"opacity", s.opacity},
                          {"width", s.width},
                          {"fill", s.fill ? rgb(*s.fill) : Json(nullptr)}});
  }
  out["comment_styles"] = std::move(styles);

  // The main signature is spread over three keys, by its kind.
  const auto kind = signature ? std::optional(signature->kind) : std::nullopt;
  out["signature"] = kind == SavedSignature::Kind::Drawn ? strokes_value(signature->strokes) : Json(nullptr);
  out["signature_text"] = kind == SavedSignature::Kind::Typed ? Json(signature->text) : Json(nullptr);
  out["signature_image"] = kind == SavedSignature::Kind::Image ? signature_value(*signature) : Json(nullptr);
  out["initials"] = initials ? signature_value(*initials) : Json(nullptr);
  switch (sign_graphic.kind) {
    case SignGraphic::Kind::Name:
      out["sign_graphic"] = "Name";
      break;
    case SignGraphic::Kind::FillSign:
      out["sign_graphic"] = "FillSign";
      break;
    case SignGraphic::Kind::Image:
      out["sign_graphic"] = Json{{"Image", settings_detail::base64_encode(sign_graphic.image)}};
      break;
  }

  // IDs of a certificate store are listed afresh from the store.
  Json ids = Json::array();
  for (const DigitalIdEntry& id : digital_ids) {
    if (id.path.starts_with("windows:") || id.path.starts_with("keychain:")) continue;
    Json entry = {{"path", id.path},     {"name", id.name},      {"issuer", id.issuer},
                  {"email", id.email},   {"expires", id.expires}};
    if (id.unusable) entry["unusable"] = *id.unusable;
    ids.push_back(std::move(entry));
  }
  out["digital_ids"] = std::move(ids);
  out["trusted"] = trusted;

  Json stamps = Json::array();
  for (const CustomStamp& s : custom_stamps) {
    stamps.push_back(Json{{"category", s.category},
                          {"name", s.name},
                          {"file", s.file},
                          {"page", s.page},
                          {"data", settings_detail::base64_encode(s.data)}});
  }
  out["custom_stamps"] = std::move(stamps);
  out["javascript"] = !documents.scripts_off();

  Json actions = Json::array();
  for (const SavedAction& a : saved_actions) {
    Json steps = Json::array();
    for (const ActionStep& step : a.steps) {
      steps.push_back(Json::array({kActionStepIds[static_cast<size_t>(step.id)],
                                   action_step_takes_text(step.id) ? step.text : std::string()}));
    }
    actions.push_back(Json{{"name", a.name}, {"description", a.description}, {"steps", std::move(steps)}});
  }
  out["actions"] = std::move(actions);

  Json order = Json::array();
  for (CombineColumn c : combine_columns) order.push_back(kCombineColumnNames[static_cast<size_t>(c)]);
  Json widths = nullptr;
  if (combine_widths) {
    widths = Json::array();
    for (float w : *combine_widths) widths.push_back(number(w));
  }
  out["combine_columns"] = Json{{"order", std::move(order)}, {"widths", std::move(widths)}};
  out["combine_view"] = kCombineViewNames[static_cast<size_t>(combine_view)];
  out["combine_zoom"] = number(combine_zoom);
  out["comments_panel_closed"] = comments_panel_closed;
  out["right_panel_closed"] = right_panel_closed;
  out["default_page_gaps"] = default_view.page_gaps;
  Json redaction = Json::parse(redact_prefs, nullptr, false);
  out["redact_prefs"] = redaction.is_discarded() ? Json::parse(default_redact_prefs()) : std::move(redaction);
  out["hide_empty_highlight_hover"] = hide_empty_highlight_hover;
  out["comment_tool_pinned"] = comment_tool_pinned;
  out["show_secured_notice"] = show_secured_notice;
  out["organize_zoom"] = number(organize_zoom);
  out["print_paper"] = print_paper < kPaperNames.size() ? Json(kPaperNames[print_paper]) : Json(nullptr);
  return settings_detail::dump(out);
}

}  // namespace quillet::ui
