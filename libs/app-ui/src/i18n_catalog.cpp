// Reading a catalog text into the lookup maps. A bad line loses only its own
// entry: the rest of the catalog is used and the rejected text shows in English.

#include <fmt/core.h>

#include <algorithm>
#include <set>

#include "app-ui/i18n.hpp"
#include "log/log.hpp"
#include "textutil/quote.hpp"

namespace quillet::ui::i18n {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

struct Entry {
  std::string context;
  std::string source;
  std::string translation;
};

// Replaces \n, \t and \\; any other escape is the line's error.
std::optional<std::string> unescape(std::string_view column, std::string& error) {
  std::string out;
  out.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (column[i] != '\\') {
      out += column[i];
      continue;
    }
    if (i + 1 == column.size()) {
      error = "trailing backslash; use \\\\ for a literal backslash";
      return std::nullopt;
    }
    const char next = column[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 't') {
      out += '\t';
    } else if (next == '\\') {
      out += '\\';
    } else {
      // The whole character after the backslash, not just its first byte.
      std::size_t pos = i;
      std::size_t end = i + 1;
      if (textutil::decode_utf8(column, pos)) end = pos;
      error = fmt::format("unknown escape \\{}; use \\n, \\t or \\\\", column.substr(i, end - i));
      return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool ends_with_ellipsis(std::string_view text) { return text.ends_with(kEllipsis); }

// The message of a line that fails the checks, or empty when it passes.
std::string check_entry(std::string_view line, std::size_t forms, Entry& entry) {
  const std::vector<std::string_view> columns = split(line, '\t');
  if (columns.size() != 3) return "expected `context<TAB>source<TAB>translation`";
  std::string error;
  auto context = unescape(columns[0], error);
  if (!context) return error;
  auto source = unescape(columns[1], error);
  if (!source) return error;
  auto translation = unescape(columns[2], error);
  if (!translation) return error;
  if (source->empty() || translation->empty()) return "source and translation must be nonempty";

  if (*context == "@plural") {
    const auto english = split(*source, '|');
    if (english.size() != 2) return "plural source must be one|other";
    if (english[0].empty() || english[1].empty() || placeholder_names(english[0]) != placeholder_names(english[1]))
      return "English plural forms must be nonempty and have matching placeholders";
    const auto parts = split(*translation, '|');
    if (parts.size() != forms || std::any_of(parts.begin(), parts.end(), [](auto p) { return p.empty(); }))
      return fmt::format("expected {} nonempty plural forms", forms);
    const auto names = placeholder_names(english[1]);
    for (std::string_view part : parts) {
      if (placeholder_names(part) != names) return "plural placeholders differ from the English source";
    }
  } else if (*context == "@id") {
  } else if (context->starts_with('@')) {
    return fmt::format("unknown reserved context {}", textutil::quoted(*context));
  } else {
    if (placeholder_names(*source) != placeholder_names(*translation))
      return "placeholders differ from the English source";
    if (ends_with_ellipsis(*source) != ends_with_ellipsis(*translation))
      return "trailing ellipsis differs from the English source";
  }
  entry = Entry{std::move(*context), std::move(*source), std::move(*translation)};
  return {};
}

}  // namespace

TranslationCatalog TranslationCatalog::parse(std::string_view text, std::size_t forms,
                                             std::vector<std::string>* errors) {
  std::vector<Entry> accepted;
  std::vector<std::string> local_errors;
  std::vector<std::string>& report = errors != nullptr ? *errors : local_errors;
  std::set<std::pair<std::string, std::string>> keys;

  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = next;
    ++number;
    if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
    if (line.starts_with('#')) continue;
    if (line.find_first_not_of(" \t\r\v\f") == std::string_view::npos) continue;

    Entry entry;
    if (std::string message = check_entry(line, forms, entry); !message.empty()) {
      report.push_back(fmt::format("line {}: {}", number, message));
      continue;
    }
    if (!keys.emplace(entry.context, entry.source).second) {
      report.push_back(fmt::format("line {}: duplicate key {} / {}", number, textutil::quoted(entry.context),
                                   textutil::quoted(entry.source)));
      continue;
    }
    accepted.push_back(std::move(entry));
  }

  TranslationCatalog catalog;
  for (Entry& entry : accepted) {
    if (entry.context == "@plural") {
      std::vector<std::string> parts;
      for (std::string_view part : split(entry.translation, '|')) parts.emplace_back(part);
      catalog.plurals_.emplace(std::move(entry.source), std::move(parts));
    } else if (entry.context == "@id") {
      catalog.by_id_.emplace(std::move(entry.source), std::move(entry.translation));
    } else if (entry.context.empty()) {
      catalog.plain_.emplace(std::move(entry.source), std::move(entry.translation));
    } else {
      catalog.by_context_[std::move(entry.context)].emplace(std::move(entry.source), std::move(entry.translation));
    }
  }
  return catalog;
}

TranslationCatalog TranslationCatalog::load(const Language& row) {
  const std::size_t forms = plural_form_count(row.plural_rule);
  std::vector<std::string> errors;
  TranslationCatalog catalog = parse(row.catalog, forms, &errors);
  for (const std::string& error : errors) {
    QLOG_WARN(kLogTarget, "{} interface catalog: {}; that entry shows in English", row.code, error);
  }
  return catalog;
}

std::optional<std::string_view> TranslationCatalog::lookup(std::string_view text) const {
  if (auto it = plain_.find(text); it != plain_.end()) return std::string_view(it->second);
  return std::nullopt;
}

std::optional<std::string_view> TranslationCatalog::lookup_ctx(std::string_view context, std::string_view text) const {
  const auto group = by_context_.find(context);
  if (group == by_context_.end()) return std::nullopt;
  if (auto it = group->second.find(text); it != group->second.end()) return std::string_view(it->second);
  return std::nullopt;
}

std::optional<std::string_view> TranslationCatalog::lookup_id(std::string_view command_id) const {
  if (auto it = by_id_.find(command_id); it != by_id_.end()) return std::string_view(it->second);
  return std::nullopt;
}

const std::vector<std::string>* TranslationCatalog::lookup_plural(std::string_view one_other) const {
  if (auto it = plurals_.find(one_other); it != plurals_.end()) return &it->second;
  return nullptr;
}

std::size_t TranslationCatalog::entry_count() const {
  std::size_t count = plain_.size() + by_id_.size() + plurals_.size();
  for (const auto& [context, entries] : by_context_) count += entries.size();
  return count;
}

const TranslationCatalog& CatalogCell::get(const Language& row) const {
  if (const TranslationCatalog* built = catalog_.load(std::memory_order_acquire)) return *built;
  std::call_once(once_, [&] {
    // Kept until the process ends: views handed out by tr borrow from it.
    catalog_.store(new TranslationCatalog(TranslationCatalog::load(row)), std::memory_order_release);
  });
  return *catalog_.load(std::memory_order_acquire);
}

}  // namespace quillet::ui::i18n
