#include "fonts/standard.hpp"

#include <string>

namespace quillet::fonts {

const std::string_view STANDARD_FONT_NAMES[kStandardFontCount] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",
};

StandardClass classify_standard_font(std::string_view name) {
  // A subset tag is ignored.
  if (auto plus = name.rfind('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c >= 'A' && c <= 'Z')
      key.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      key.push_back(c);
  }
  auto has = [&](std::string_view w) { return key.find(w) != std::string::npos; };
  const uint8_t style = (has("bold") ? 1 : 0) + (has("italic") || has("oblique") ? 2 : 0);

  using M = StandardFontMatch;
  if (has("symbol")) return {kSymbol, M::Exact};
  if (has("zapf") || has("dingbat")) return {kZapfDingbats, M::Exact};
  if (has("courier")) return {static_cast<StandardFont>(kCourier + style), M::Exact};
  if (has("mono")) return {static_cast<StandardFont>(kCourier + style), M::Similar};
  if (has("times")) return {static_cast<StandardFont>(kTimesRoman + style), M::Exact};
  if ((has("serif") && !has("sans")) || has("roman"))
    return {static_cast<StandardFont>(kTimesRoman + style), M::Similar};
  if (has("helvetica") || has("arial")) return {static_cast<StandardFont>(kHelvetica + style), M::Exact};
  return {kHelvetica, M::None};
}

}  // namespace quillet::fonts
