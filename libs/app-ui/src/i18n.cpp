#include "app-ui/i18n.hpp"

#include <algorithm>
#include <charconv>

#include "i18n_keys.hpp"
#include "textutil/utf8.hpp"
#include "textutil/white_space.hpp"

namespace quillet::ui::i18n {

// ---- plural rules ---------------------------------------------------------------

std::size_t plural_none(std::uint64_t) { return 0; }
std::size_t plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }
std::size_t plural_fr(std::uint64_t n) { return n <= 1 ? 0 : 1; }
std::size_t plural_pt(std::uint64_t n) { return n <= 1 ? 0 : 1; }

std::size_t plural_cs(std::uint64_t n) {
  if (n == 1) return 0;
  if (n >= 2 && n <= 4) return 1;
  return 2;
}

std::size_t plural_russian(std::uint64_t n) {
  const std::uint64_t h = n % 100, t = n % 10;
  if (h >= 11 && h <= 14) return 2;
  if (t == 1) return 0;
  if (t >= 2 && t <= 4) return 1;
  return 2;
}

std::size_t plural_pl(std::uint64_t n) {
  const std::uint64_t h = n % 100, t = n % 10;
  if (n == 1) return 0;
  if (h >= 12 && h <= 14) return 2;
  if (t >= 2 && t <= 4) return 1;
  return 2;
}

std::size_t plural_lt(std::uint64_t n) {
  const std::uint64_t h = n % 100, t = n % 10;
  if (t == 0) return 2;
  if (t == 1) return h == 11 ? 2 : 0;
  if (h >= 12 && h <= 19) return 2;
  return 1;
}

std::size_t plural_ro(std::uint64_t n) {
  const std::uint64_t h = n % 100;
  if (n == 1) return 0;
  if (n == 0 || (h >= 1 && h <= 19)) return 1;
  return 2;
}

std::size_t plural_sl(std::uint64_t n) {
  switch (n % 100) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
    case 4:
      return 2;
    default:
      return 3;
  }
}

std::size_t plural_ar(std::uint64_t n) {
  if (n <= 2) return static_cast<std::size_t>(n);
  const std::uint64_t h = n % 100;
  if (h >= 3 && h <= 10) return 3;
  if (h >= 11) return 4;
  return 5;
}

std::size_t plural_form_count(PluralRule rule) {
  std::size_t largest = 0;
  for (std::uint64_t n = 0; n <= kPluralProbeMax; ++n) largest = std::max(largest, rule(n));
  return largest + 1;
}

// ---- current language -----------------------------------------------------------

namespace {
thread_local const Language* t_current = &LANGUAGES[0];
}  // namespace

const Language& current_language() { return *t_current; }
void set_current_language(const Language& row) { t_current = &row; }

// ---- lookups --------------------------------------------------------------------

std::string_view tr(std::string_view english) {
  detail::check_key({}, english);
  if (auto found = current_language().translations().lookup(english)) return *found;
  return english;
}

std::string_view tr(const char* english) { return tr(std::string_view(english)); }

std::string_view tr_ctx(std::string_view context, std::string_view english) {
  detail::check_key(context, english);
  const TranslationCatalog& catalog = current_language().translations();
  if (auto found = catalog.lookup_ctx(context, english)) return *found;
  // A key name never borrows the plain translation: "Delete" the key is not
  // "Delete" the command.
  if (context == "key") return english;
  if (auto found = catalog.lookup(english)) return *found;
  return english;
}

std::string_view tr_ctx(std::string_view context, const char* english) {
  return tr_ctx(context, std::string_view(english));
}

std::string menu_label(std::string_view command_id, std::string_view english_label) {
  if (auto found = current_language().translations().lookup_id(command_id)) return std::string(*found);
  return std::string(tr(english_label));
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view other) {
  const Language& language = current_language();
  const std::size_t index = language.plural_rule(n);
  std::string key;
  key.reserve(one.size() + other.size() + 1);
  key.append(one).append("|").append(other);
  detail::check_key("@plural", key);
  std::string_view form = n == 1 ? one : other;
  if (const auto* forms = language.translations().lookup_plural(key); forms != nullptr && !forms->empty()) {
    form = (*forms)[std::min(index, forms->size() - 1)];
  }
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), n);
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"n", std::string_view(digits, static_cast<std::size_t>(written.ptr - digits))}};
  return substitute(form, pairs);
}

std::string substitute(std::string_view text, std::span<const std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto pair = std::find_if(values.begin(), values.end(), [&](const auto& p) { return p.first == name; });
    if (pair != values.end())
      out.append(pair->second);
    else
      out.append(text.substr(open, close - open + 1));
    i = close + 1;
  }
  return out;
}

std::string substitute(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return substitute(text,
                    std::span<const std::pair<std::string_view, std::string_view>>(values.begin(), values.size()));
}

std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t i = 0;
  while (true) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    names.push_back(text.substr(open + 1, close - open - 1));
    i = close + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string collapse_whitespace(std::string text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto cp = textutil::decode_utf8(text, pos);
    if (!cp) {
      // Not UTF-8 here: keep the byte as it is.
      ++pos;
    } else if (textutil::is_white_space(*cp)) {
      pending_space = true;
      continue;
    }
    if (pending_space && !out.empty()) out += ' ';
    pending_space = false;
    out.append(text, start, pos - start);
  }
  return out;
}

}  // namespace quillet::ui::i18n
