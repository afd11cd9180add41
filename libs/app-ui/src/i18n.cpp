#include "app-ui/i18n.hpp"

#include <array>
#include <cstdlib>

namespace quillet::ui::i18n {
namespace {

constexpr std::array<std::string_view, 35> kCodes = {"en", "ja", "zh-hans", "zh-hant", "cs", "pt-br", "de", "es", "fr",
                                                     "ru", "kk", "bg",      "te",      "hu", "uk",    "it", "ar", "ckb",
                                                     "fa", "pl", "sl",      "el",      "tr", "lt",    "id", "vi", "fi",
                                                     "sq", "th", "ca",      "ro",      "lo", "hi",    "ko", "nb"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const std::string_view> language_codes() { return kCodes; }

std::optional<std::string_view> find_language(std::string_view code) {
  for (std::string_view candidate : kCodes) {
    if (equal_ascii_nocase(candidate, code)) return candidate;
  }
  return std::nullopt;
}

std::string language_list() {
  std::string out = "auto";
  for (std::string_view code : kCodes) {
    out += ", ";
    out += code;
  }
  return out;
}

std::string tr(std::string_view english) { return std::string(english); }

std::string substitute(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const size_t close = text.find('}', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool replaced = false;
        for (const auto& [key, value] : values) {
          if (key == name) {
            out += value;
            replaced = true;
            break;
          }
        }
        if (replaced) {
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

MeasurementSystem measurement_system() {
  static const MeasurementSystem system = [] {
    for (const char* name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
      const char* value = std::getenv(name);
      if (value == nullptr || *value == '\0') continue;
      const std::string_view locale = value;
      return locale.find("_US") != std::string_view::npos || locale.find("_LR") != std::string_view::npos ||
                     locale.find("_MM") != std::string_view::npos
                 ? MeasurementSystem::Us
                 : MeasurementSystem::Metric;
    }
    return MeasurementSystem::Us;
  }();
  return system;
}

}  // namespace quillet::ui::i18n
