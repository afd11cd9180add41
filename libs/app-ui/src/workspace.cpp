#include "app-ui/workspace.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app-ui/documents.hpp"
#include "app-ui/i18n.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::ui {
namespace {

// How many pages a tab remembers to go back to.
constexpr size_t kMaxPageHistory = 200;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_unicode(std::string_view text) {
  // The typed text is trimmed of white space at both ends, any kind.
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t pos = begin;
    auto cp = textutil::decode_utf8(text, pos);
    if (!cp || !textutil::is_white_space(*cp)) break;
    begin = pos;
  }
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    auto cp = textutil::decode_utf8(text, pos);
    if (!cp || pos != end || !textutil::is_white_space(*cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Full Unicode lower case of one character (up to three characters).
std::u32string lower_char(char32_t c) {
  if (c >= U'A' && c <= U'Z') return std::u32string(1, c + 32);
  if (c < 0xC0) return std::u32string(1, c);
  icu::UnicodeString text(static_cast<UChar32>(c));
  text.toLower(icu::Locale::getRoot());
  std::u32string out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 cp = text.char32At(i);
    out.push_back(static_cast<char32_t>(cp));
    i += U16_LENGTH(cp);
  }
  return out;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  textutil::for_each_code_point(text, [&](char32_t cp, bool) { out.push_back(cp); });
  return out;
}

std::string lower_text(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

std::variant<uint64_t, PageInputError> parse_page_number(std::string_view text, uint64_t page_count) {
  const std::string_view trimmed = trim_unicode(text);
  std::string_view digits = trimmed;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const auto not_a_number = PageInputError{PageInputError::NotANumber{std::string(text)}};
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ascii_digit)) return not_a_number;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return not_a_number;
  if (value == 0 || value > page_count) return PageInputError{PageInputError::OutOfRange{value, page_count}};
  return value - 1;
}

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  const std::u32string x = decode(a), y = decode(b);
  size_t i = 0, j = 0;
  auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      size_t ie = i, je = j;
      while (ie < x.size() && digit(x[ie])) ++ie;
      while (je < y.size() && digit(y[je])) ++je;
      size_t is = i, js = j;
      while (is < ie && x[is] == U'0') ++is;
      while (js < je && y[js] == U'0') ++js;
      const std::u32string_view run_x(x.data() + is, ie - is), run_y(y.data() + js, je - js);
      if (run_x.size() != run_y.size()) return run_x.size() <=> run_y.size();
      if (const auto order = run_x.compare(run_y); order != 0) return order <=> 0;
      i = ie;
      j = je;
      continue;
    }
    const std::u32string lx = lower_char(x[i]), ly = lower_char(y[j]);
    if (const auto order = lx.compare(ly); order != 0) return order <=> 0;
    ++i;
    ++j;
  }
  const bool x_done = i >= x.size(), y_done = j >= y.size();
  if (x_done && y_done) return std::strong_ordering::equal;
  return x_done ? std::strong_ordering::less : std::strong_ordering::greater;
}

bool name_precedes(const std::string& a, const std::string& b) {
  return natural_compare(textutil::lossy_utf8(a), textutil::lossy_utf8(b)) == std::strong_ordering::less;
}

std::optional<std::array<double, 3>> read_colour_setting(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  std::array<double, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    if (!value[i].is_number()) return std::nullopt;
    const double v = value[i].get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    out[i] = std::clamp(v, 0.0, 1.0);
  }
  return out;
}

bool tool_matches_query(std::string_view english, std::string_view translated, std::string_view query,
                        bool word_match) {
  const std::string en = lower_text(english), local = lower_text(translated);
  if (en.find(query) != std::string::npos || local.find(query) != std::string::npos) return true;
  if (!word_match) return false;
  // Split at Unicode white space; every piece must occur in the translated label.
  std::vector<std::string> pieces(1);
  bool spaced = false;
  textutil::for_each_code_point(query, [&](char32_t cp, bool) {
    if (textutil::is_white_space(cp)) {
      spaced = true;
      if (!pieces.back().empty()) pieces.emplace_back();
    } else {
      textutil::append_utf8(pieces.back(), cp);
    }
  });
  if (!spaced) return false;
  bool any = false;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    any = true;
    if (local.find(piece) == std::string::npos) return false;
  }
  return any;
}

void go_to_page(DocumentTab& tab, uint64_t page, uint64_t page_count) {
  const uint64_t target = std::min(page, page_count == 0 ? 0 : page_count - 1);
  if (target != tab.current_page &&
      (tab.page_history.empty() || tab.page_history.back() != tab.current_page)) {
    tab.page_history.push_back(tab.current_page);
    if (tab.page_history.size() > kMaxPageHistory) tab.page_history.erase(tab.page_history.begin());
  }
  tab.current_page = target;
}

float backstage_sidebar_width(float window_width) { return std::clamp(window_width - 190.0f, 130.0f, 202.0f); }

std::string doc_id_name(uint64_t id) { return fmt::format("DocId({})", id); }

std::string_view zoom_kind_name(ZoomKind kind) {
  switch (kind) {
    case ZoomKind::Width:
      return "Width";
    case ZoomKind::Page:
      return "Page";
    case ZoomKind::Height:
      return "Height";
    case ZoomKind::None:
      return "None";
  }
  return "None";
}

// ---- the App's workspace operations

void App::move_tab(size_t from, size_t to) {
  if (from >= tabs.size() || to >= tabs.size() || from == to) return;
  const std::optional<uint64_t> active_id = active() ? std::optional(active()->id) : std::nullopt;
  DocumentTab moved = std::move(tabs[from]);
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(from));
  tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  if (!active_id) return;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == *active_id) active_tab = i;
  }
}

void App::open_tool(std::string_view category) {
  all_tools_shown = false;
  tools_pane_tool = std::string(category);
  side_panels.tools_open = true;
  if (DocumentTab* tab = active()) {
    if (category == "organize") {
      tab->organize = true;
    } else {
      tab->organize = false;
    }
  }
}

void App::show_all_tools() {
  if (mode != WorkspaceMode::AllTools) {
    const bool was_read = mode == WorkspaceMode::Read;
    mode = WorkspaceMode::AllTools;
    if (was_read) {
      std::optional<std::string> remembered = std::exchange(read_mode_side_panel, std::nullopt);
      if (remembered && !side_panels.side_panel) side_panels.side_panel = std::move(remembered);
    }
  }
  all_tools_shown = true;
  all_tools_for = active() ? std::optional(active()->id) : std::nullopt;
  all_tools_for_combine = !active() && combine_open;
}

void App::set_page_gaps(bool gaps) {
  const DocumentTab* current = active();
  if (current == nullptr) return;
  const uint64_t id = current->id;
  for (DocumentTab& tab : tabs) {
    if (tab.id == id) tab.page_gaps = gaps;
  }
}

LastSession App::capture_session() const { return current_session(); }

void App::open_initial_files(const std::vector<std::string>& start_files) {
  // The stored session is used once, or dropped.
  const LastSession session = std::exchange(last_session, LastSession{});
  if (!reopen_last_session) return;
  // Files named on the command line open from there instead.
  std::vector<std::string> skip;
  for (const std::string& file : start_files) skip.push_back(absolute_path_text(file));
  // A prompt pending before stays in front of those the reopened files raise.
  std::optional<OpenPasswordPrompt> prompt_kept = std::exchange(password_prompt, std::nullopt);
  std::optional<uint64_t> front;
  for (const SessionFile& entry : session.files) {
    if (std::find(skip.begin(), skip.end(), entry.path) != skip.end()) continue;
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(entry.path, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status) ||
        std::filesystem::is_symlink(status)) {
      continue;
    }
    const bool shown = std::any_of(tabs.begin(), tabs.end(), [&](const DocumentTab& tab) {
      const auto info = documents.info(tab.id);
      return info && info->path && absolute_path_text(*info->path) == entry.path;
    });
    if (shown) continue;
    const size_t before = tabs.size();
    open_path(entry.path);
    if (auto raised = std::exchange(password_prompt, std::nullopt); raised && !prompt_kept) prompt_kept = std::move(raised);
    if (tabs.size() > before) {
      DocumentTab& tab = tabs.back();
      const auto info = documents.info(tab.id);
      go_to_page(tab, entry.page, info ? info->pages : 0);
      if (session.active == entry.path) front = tab.id;
    }
  }
  password_prompt = std::move(prompt_kept);
  if (front) {
    for (size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].id == *front) active_tab = i;
    }
  }
}

void App::create_pdf_from_images(std::vector<std::pair<std::string, std::string>> images, uint8_t, double) {
  if (images.empty()) return;
  // Making PDFs is not in this build: the request is refused, nothing opens.
  set_status("Creating a PDF from images is not available yet");
  images.clear();
}

}  // namespace quillet::ui
