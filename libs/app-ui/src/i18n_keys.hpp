#pragma once
// Test builds check every looked-up text against the committed key list, so a
// text that the key extraction missed shows up in the log.

#include <string_view>

namespace quillet::ui::i18n::detail {

#ifdef QUILLET_I18N_KEY_CHECK
// Logs a warning, once per key, when (context, source) is not in the key list.
void check_key(std::string_view context, std::string_view source);
#else
inline void check_key(std::string_view, std::string_view) {}
#endif

}  // namespace quillet::ui::i18n::detail
