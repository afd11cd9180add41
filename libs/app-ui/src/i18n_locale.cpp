// The system's language and units, read from the environment. Nothing here
// fails: an unset, empty or invalid variable is passed over.

#include <algorithm>
#include <cstdlib>

#include "app-ui/i18n.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::ui::i18n {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The non-empty pieces between separators, in order.
class TagParts {
 public:
  TagParts(std::string_view text, std::string_view separators) : text_(text), separators_(separators) {}
  std::optional<std::string_view> next() {
    while (!text_.empty()) {
      const std::size_t end = std::min(text_.find_first_of(separators_), text_.size());
      const std::string_view piece = text_.substr(0, end);
      text_.remove_prefix(std::min(end + 1, text_.size()));
      if (!piece.empty()) return piece;
    }
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::string_view separators_;
};

std::string_view cut_encoding(std::string_view locale) {
  return locale.substr(0, std::min(locale.find_first_of("@."), locale.size()));
}

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto cp = textutil::decode_utf8(text, pos);
    if (!cp) ++pos;
    if (cp && textutil::is_white_space(*cp)) continue;
    if (!seen) begin = start;
    seen = true;
    end = pos;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

std::optional<std::string> valid_value(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value || !textutil::valid_utf8(*value)) return std::nullopt;
  return value;
}

bool is_c_locale(std::string_view candidate) { return candidate == "c" || candidate == "posix"; }

}  // namespace

std::vector<std::string> locale_candidates(std::string_view locale) {
  std::string tag(cut_encoding(locale));
  for (char& c : tag) c = c == '_' ? '-' : lower(c);
  std::vector<std::string> parts;
  TagParts pieces(tag, "-");
  while (auto piece = pieces.next()) parts.emplace_back(*piece);
  std::vector<std::string> candidates;
  if (parts.empty()) return candidates;
  for (std::size_t k = parts.size(); k >= 1; --k) {
    std::string joined = parts[0];
    for (std::size_t i = 1; i < k; ++i) joined.append("-").append(parts[i]);
    candidates.push_back(std::move(joined));
  }
  auto has_part = [&](std::string_view p) { return std::ranges::find(parts, p) != parts.end(); };
  const std::string& first = parts[0];
  if (first == "zh" && !has_part("hans") && !has_part("hant")) {
    const bool traditional = has_part("tw") || has_part("hk") || has_part("mo");
    candidates.insert(candidates.end() - 1, traditional ? "zh-hant" : "zh-hans");
  }
  if (first == "pt" && std::ranges::find(candidates, "pt-br") == candidates.end()) {
    candidates.insert(candidates.end() - 1, "pt-br");
  }
  if (first == "no" || first == "nn") candidates.push_back("nb");
  return candidates;
}

const Language* language_for_locale(std::string_view locale) {
  const std::vector<std::string> candidates = locale_candidates(locale);
  if (candidates.empty()) return nullptr;
  if (is_c_locale(candidates.front())) return &LANGUAGES[0];
  for (const std::string& candidate : candidates) {
    if (const Language* row = language_by_code(candidate)) return row;
  }
  return nullptr;
}

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

const Language& detect_language_in(const EnvLookup& env) {
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = valid_value(env, name);
    if (!value) continue;
    const std::string_view trimmed = trim(*value);
    const auto candidates = locale_candidates(trimmed);
    if (candidates.empty() || is_c_locale(candidates.front())) continue;
    if (const Language* row = language_for_locale(trimmed)) return *row;
  }
  // LANGUAGE, a colon list in order of preference, stands in for the
  // preferred interface languages that Windows keeps.
  if (const auto preferred = valid_value(env, "LANGUAGE")) {
    TagParts names(*preferred, ":\n\",()");
    while (auto name = names.next()) {
      const std::string_view piece = trim(*name);
      if (piece.empty()) continue;
      if (const Language* row = language_for_locale(piece)) return *row;
    }
  }
  return LANGUAGES[0];
}

const Language& detect_language() {
  static const Language& detected = detect_language_in(process_env);
  return detected;
}

MeasurementSystem measurement_system_in(const EnvLookup& env) {
  for (std::string_view name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
    const auto value = valid_value(env, name);
    if (!value) continue;
    const std::string_view locale = cut_encoding(*value);
    const std::size_t first = locale.find_first_of("_-");
    if (first == std::string_view::npos) continue;
    TagParts segments(locale.substr(first + 1), "_-");
    while (auto segment = segments.next()) {
      if (segment->size() != 2 || !ascii_letter((*segment)[0]) || !ascii_letter((*segment)[1])) continue;
      const std::string region{upper((*segment)[0]), upper((*segment)[1])};
      return region == "US" || region == "LR" || region == "MM" ? MeasurementSystem::Us : MeasurementSystem::Metric;
    }
  }
  return MeasurementSystem::Us;
}

MeasurementSystem measurement_system() {
  static const MeasurementSystem system = measurement_system_in(process_env);
  return system;
}

}  // namespace quillet::ui::i18n
