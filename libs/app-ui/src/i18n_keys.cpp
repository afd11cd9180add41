#include "i18n_keys.hpp"

#ifdef QUILLET_I18N_KEY_CHECK

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app-ui/i18n.hpp"
#include "log/log.hpp"
#include "textutil/quote.hpp"

namespace quillet::ui::i18n::detail {
namespace {
#include "i18n_keys.inc"

using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The key list's column escapes, as in the catalogs.
std::string unescape(std::string_view column) {
  std::string out;
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (column[i] == '\\' && i + 1 < column.size()) {
      const char next = column[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += column[i];
    }
  }
  return out;
}

const TextMap<TextSet>& key_list() {
  static const TextMap<TextSet> keys = [] {
    TextMap<TextSet> map;
    std::string_view text = kCatalog_i18n_keys;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      if (line.empty() || line.starts_with('#')) continue;
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      map[unescape(line.substr(0, tab))].insert(unescape(line.substr(tab + 1)));
    }
    return map;
  }();
  return keys;
}

}  // namespace

void check_key(std::string_view context, std::string_view source) {
  const auto& keys = key_list();
  if (auto group = keys.find(context); group != keys.end() && group->second.contains(source)) return;
  // Each missing key is reported once; a repeat costs a lookup, no allocation.
  static std::mutex mutex;
  static TextMap<TextSet> reported;
  const std::lock_guard lock(mutex);
  if (auto group = reported.find(context); group != reported.end()) {
    if (group->second.contains(source)) return;
    group->second.emplace(source);
  } else {
    reported[std::string(context)].emplace(source);
  }
  QLOG_WARN(kLogTarget, "interface text missing from the key list: {} / {}", textutil::quoted(context),
            textutil::quoted(source));
}

}  // namespace quillet::ui::i18n::detail

#endif
